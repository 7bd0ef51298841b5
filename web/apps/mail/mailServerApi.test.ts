// The server calls of mail preferences, tags, rules and the away reply
// against the loopback workspace-server stand-in.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startTestServer, type TestServer } from '../../e2e/testServer';
import { serverPreferenceStore } from './mailPrefs';
import { createMailServerApi, defaultVacation, MailRulesError, MailRulesNotSupportedError, MailVacationNotSupportedError } from './mailServerApi';
import type { MailRule } from './rules';

let server: TestServer;
beforeAll(async () => {
  server = await startTestServer();
});
afterAll(async () => {
  await server.close();
});

const deps = () => ({ baseUrl: () => server.origin, token: () => 'tok-1' });
const rule: MailRule = {
  id: 'rule-abcdefgh',
  name: 'Lists',
  enabled: true,
  order: 1,
  match: 'all',
  conditions: [{ field: 'from', op: 'contains', value: '@lists' }],
  actions: [{ type: 'moveTo', value: 'Lists' }],
};

describe('against the workspace server stand-in', () => {
  it('keeps preferences with the bearer token, and falls back on a failed read', async () => {
    server.on('GET', '/api/preferences', { body: { mailFolderColors: { Work: '#30a46c' }, other: 1 } });
    server.on('PUT', '/api/preferences', { status: 204 });
    const prefs = serverPreferenceStore(deps());
    expect(await prefs.read('mailFolderColors', {})).toEqual({ Work: '#30a46c' });
    expect(await prefs.read('mailSavedSearches', [])).toEqual([]);
    await prefs.write('mailSavedSearches', [{ id: 's', name: 'Bo', query: 'from:bo', createdAt: '2026-01-01T00:00:00.000Z' }]);
    const put = server.requests.filter((r) => r.method === 'PUT').at(-1)!;
    expect([put.headers.authorization, put.json()]).toEqual([
      'Bearer tok-1',
      { mailSavedSearches: [{ id: 's', name: 'Bo', query: 'from:bo', createdAt: '2026-01-01T00:00:00.000Z' }] },
    ]);
    server.on('GET', '/api/preferences', { status: 500, body: 'down' });
    server.on('PUT', '/api/preferences', { status: 503, body: 'down' });
    expect(await prefs.read('mailFolderColors', 'default')).toBe('default');
    await expect(prefs.write('mailFolderColors', {})).rejects.toThrow('failed to save preferences (503)');
  });

  it('lists, creates, edits and deletes tags', async () => {
    const tags = [{ id: 't1', keyword: 'work', displayName: 'Work', color: '#3478f6' }];
    server.on('GET', '/api/mail/tags', { body: tags });
    server.on('POST', '/api/mail/tags', (req) => ({ status: 201, body: { id: 't2', ...(req.json() as object) } }));
    server.on('PATCH', '/api/mail/tags/:id', (req, p) => ({ body: { id: p.id, keyword: 'work', ...(req.json() as object) } }));
    server.on('DELETE', '/api/mail/tags/:id', { status: 204 });
    const api = createMailServerApi(deps());
    expect(await api.listTags()).toEqual(tags);
    expect(await api.createTag({ keyword: 'late', displayName: 'Late', color: 'var(--color-error)' })).toMatchObject({ id: 't2', keyword: 'late' });
    expect(await api.updateTag('t 1/x', { displayName: 'Job', color: '#fff' })).toMatchObject({ id: 't 1/x', displayName: 'Job' });
    await api.deleteTag('t1');
    expect(server.requests.filter((r) => r.path.startsWith('/api/mail/tags')).map((r) => `${r.method} ${r.path}`)).toEqual([
      'GET /api/mail/tags',
      'POST /api/mail/tags',
      'PATCH /api/mail/tags/t%201%2Fx',
      'DELETE /api/mail/tags/t1',
    ]);
    server.on('GET', '/api/mail/tags', { status: 500, body: { error: 'imap down' } });
    await expect(api.listTags()).rejects.toThrow('list mail tags failed (500): imap down');
  });

  it('loads and saves rules, and tells a server without them', async () => {
    server.on('GET', '/api/mail/rules', { body: { rules: [rule] } });
    server.on('PUT', '/api/mail/rules', { body: {} });
    const api = createMailServerApi(deps());
    expect(await api.getRules()).toEqual([rule]);
    expect(await api.saveRules([{ ...rule, name: 'Renamed' }])).toEqual([{ ...rule, name: 'Renamed' }]);
    expect(server.requests.filter((r) => r.path === '/api/mail/rules').at(-1)!.json()).toEqual({ rules: [{ ...rule, name: 'Renamed' }] });
    server.on('PUT', '/api/mail/rules', { status: 422, body: { message: 'bad folder' } });
    await expect(api.saveRules([rule])).rejects.toEqual(expect.objectContaining({ name: 'MailRulesError', status: 422, message: 'bad folder' }));
    await expect(api.saveRules([rule])).rejects.toBeInstanceOf(MailRulesError);
    server.on('GET', '/api/mail/rules', { status: 404, body: '' });
    await expect(api.getRules()).rejects.toBeInstanceOf(MailRulesNotSupportedError);
  });

  it('loads and saves the away reply, and tells a server without it', async () => {
    const away = { days: 400, internal: { enabled: true, subject: 'Out', message: 'Back Monday' }, external: { enabled: false, subject: '', message: '' } };
    server.on('GET', '/api/mail/vacation', { body: { vacation: away } });
    server.on('PUT', '/api/mail/vacation', (req) => ({ body: req.json() }));
    const api = createMailServerApi(deps());
    expect(await api.getVacation()).toEqual({ ...away, days: 365 });
    const saved = await api.saveVacation({ ...defaultVacation(), days: 3 });
    expect(saved).toEqual({ ...defaultVacation(), days: 3 });
    server.on('GET', '/api/mail/vacation', { status: 404, body: '' });
    await expect(api.getVacation()).rejects.toBeInstanceOf(MailVacationNotSupportedError);
    server.on('PUT', '/api/mail/vacation', { status: 500, body: { error: 'sieve down' } });
    await expect(api.saveVacation(defaultVacation())).rejects.toThrow('sieve down');
  });
});
