import { describe, expect, it, vi } from 'vitest';
import { dropFolderColors, renameFolderColors, setFolderColor } from './folderColors';
import { localPreferenceStore, serverPreferenceStore } from './mailPrefs';
import { autoInsertSignature, insertSignature, normaliseSignatureSettings, removeSignature, addSignature, signatureBlock } from './signatures';
import { canSaveVacation, clampDays, createMailServerApi, defaultVacation, MailRulesError, MailRulesNotSupportedError, MailVacationNotSupportedError } from './mailServerApi';

describe('signature settings', () => {
  const sig = (id: string, text = 't') => ({ id, name: id, text });
  it.each<[string, unknown, unknown, object]>([
    ['nothing stored', null, undefined, { signatures: [], defaultId: null, autoInsert: false }],
    [
      'drops malformed entries and mends the default',
      { signatures: [sig('a'), { id: 2, name: 'x', text: 'y' }, { id: 'b', name: 'b' }, sig('c')], defaultId: 'zz', autoInsert: 'yes' },
      undefined,
      { signatures: [sig('a'), sig('c')], defaultId: 'a', autoInsert: false },
    ],
    ['keeps a sound default', { signatures: [sig('a'), sig('c')], defaultId: 'c', autoInsert: true }, undefined, { defaultId: 'c', autoInsert: true }],
    ['a blank legacy text is ignored', { signatures: [] }, { text: '  \n', enabled: true }, { signatures: [], defaultId: null }],
    ['the list wins over the legacy form', { signatures: [sig('a')] }, { text: 'old', enabled: true }, { signatures: [sig('a')], autoInsert: false }],
  ])('%s', (_name, stored, legacy, expected) => {
    expect(normaliseSignatureSettings(stored, legacy)).toMatchObject(expected);
  });

  it('keeps the first 20 of 25', () => {
    const many = Array.from({ length: 25 }, (_, i) => sig(`s${i}`));
    const settings = normaliseSignatureSettings({ signatures: many, defaultId: 's24' });
    expect(settings.signatures.map((s) => s.id)).toEqual(many.slice(0, 20).map((s) => s.id));
    expect(settings.defaultId).toBe('s0');
  });

  it('reads the older single signature as the default one', () => {
    const settings = normaliseSignatureSettings(undefined, { text: 'Ann\nACME', enabled: true });
    expect(settings.signatures).toEqual([{ id: settings.defaultId, name: 'My signature', text: 'Ann\nACME' }]);
    expect(settings.autoInsert).toBe(true);
    expect(normaliseSignatureSettings({}, { text: 'x', enabled: 'no' }).autoInsert).toBe(false);
  });

  it('adds and removes with the default following', () => {
    let s = addSignature({ signatures: [], defaultId: null, autoInsert: false }, 'n1');
    expect(s).toMatchObject({ defaultId: 'n1', signatures: [{ id: 'n1', name: 'New signature', text: '' }] });
    s = addSignature(s, 'n2');
    expect(s.defaultId).toBe('n1');
    expect(removeSignature(s, 'n1').defaultId).toBe('n2');
    expect(removeSignature(removeSignature(s, 'n1'), 'n2').defaultId).toBeNull();
  });
});

describe('signature insertion', () => {
  it.each<[string, string, string]>([
    ['', 'Ann  \n', '-- \nAnn\n'],
    ['  \n', 'Ann', '-- \nAnn\n'],
    ['Hello\n\n\n', 'Ann', 'Hello\n\n-- \nAnn\n'],
    ['Hello\n\n-- \nAnn\n', 'Ann', 'Hello\n\n-- \nAnn\n'],
    ['Hello', '  ', 'Hello'],
  ])('%j + %j', (body, text, result) => {
    expect(insertSignature(body, text)).toBe(result);
  });

  it('puts the default block on top of a new message when asked', () => {
    const settings = { signatures: [{ id: 'a', name: 'a', text: 'Ann\n' }], defaultId: 'a', autoInsert: true };
    expect(signatureBlock('Ann \n')).toBe('-- \nAnn');
    expect(autoInsertSignature('', settings)).toBe('\n\n-- \nAnn');
    expect(autoInsertSignature('\n\nOn Monday, Bo wrote:', settings)).toBe('\n\n-- \nAnn\n\n\n\nOn Monday, Bo wrote:');
    expect(autoInsertSignature('x', { ...settings, autoInsert: false })).toBe('x');
  });
});

describe('folder colours', () => {
  const map = { Work: '#e5484d', 'Work/2026': '#30a46c', 'Work/2026/Q1': '#3478f6', Workshop: '#8b8d98', Home: '#ffc53d' };
  it.each<[string, string, string, Record<string, string>]>([
    ['Work', 'Jobs', '/', { Jobs: '#e5484d', 'Jobs/2026': '#30a46c', 'Jobs/2026/Q1': '#3478f6', Workshop: '#8b8d98', Home: '#ffc53d' }],
    ['Work/2026', 'Work/Year', '/', { Work: '#e5484d', 'Work/Year': '#30a46c', 'Work/Year/Q1': '#3478f6', Workshop: '#8b8d98', Home: '#ffc53d' }],
    ['Home', 'Work', '/', { Work: '#ffc53d', 'Work/2026': '#30a46c', 'Work/2026/Q1': '#3478f6', Workshop: '#8b8d98' }],
    ['Nope', 'X', '/', map],
  ])('rename %s to %s', (from, to, delimiter, expected) => {
    expect(renameFolderColors(map, from, to, delimiter)).toEqual(expected);
  });

  it('drops a deleted folder and those under it, and "No colour" removes one', () => {
    expect(dropFolderColors(map, 'Work', '/')).toEqual({ Workshop: '#8b8d98', Home: '#ffc53d' });
    expect(setFolderColor(map, 'Home', null)).not.toHaveProperty('Home');
    expect(setFolderColor({}, 'A', '#3478f6')).toEqual({ A: '#3478f6' });
  });
});

describe('preference store', () => {
  it('keeps JSON under "ow.settings." on this device and falls back on bad text', async () => {
    const data = new Map<string, string>([['ow.settings.broken', '{']]);
    const store = localPreferenceStore({ getItem: (k) => data.get(k) ?? null, setItem: (k, v) => void data.set(k, v) });
    await store.write('mailFolderColors', { A: '#fff' });
    expect(data.get('ow.settings.mailFolderColors')).toBe('{"A":"#fff"}');
    expect(await store.read('mailFolderColors', {})).toEqual({ A: '#fff' });
    expect(await store.read('broken', 'dflt')).toBe('dflt');
    expect(await store.read('missing', 7)).toBe(7);
  });

  it('reads one key of the server object, sends {key: value}, and reports a failed save', async () => {
    const fetch = vi.fn(async (_url: string, init?: RequestInit) =>
      init?.method === 'PUT' ? new Response('', { status: 503 }) : Response.json({ mailRules: [1] }),
    );
    const store = serverPreferenceStore({ baseUrl: () => 'http://s', token: () => 'tok', fetch: fetch as typeof globalThis.fetch });
    expect(await store.read('mailRules', [])).toEqual([1]);
    expect(await store.read('mailSignatures', 'none')).toBe('none');
    await expect(store.write('mailRules', [2])).rejects.toThrow('failed to save preferences (503)');
    expect(fetch.mock.calls[2]![1]).toMatchObject({ method: 'PUT', body: '{"mailRules":[2]}', headers: { authorization: 'Bearer tok' } });
    fetch.mockImplementation(async () => new Response('', { status: 500 }));
    expect(await store.read('mailRules', 'fallback')).toBe('fallback');
  });
});

describe('server rules and away reply', () => {
  const api = (status: number, body: unknown) =>
    createMailServerApi({ baseUrl: () => 'http://s', token: () => null, fetch: (async () => new Response(typeof body === 'string' ? body : JSON.stringify(body), { status })) as typeof fetch });
  it.each<[number, unknown, string, string]>([
    [404, '', 'MailRulesNotSupportedError', 'mail rules are not available on this server'],
    [500, { message: 'sieve down', error: 'x' }, 'MailRulesError', 'sieve down'],
    [502, { error: 'bad gateway' }, 'MailRulesError', 'bad gateway'],
    [503, 'oops', 'MailRulesError', 'HTTP 503'],
  ])('rules reply %i', async (status, body, name, text) => {
    const failure = await api(status, body).getRules().catch((e: Error) => e);
    expect([failure instanceof Error && failure.name, (failure as Error).message]).toEqual([name, text]);
    if (status === 404) expect(failure).toBeInstanceOf(MailRulesNotSupportedError);
    else expect((failure as MailRulesError).status).toBe(status);
  });

  it('keeps the sent values when the reply has none, and knows a missing away reply', async () => {
    expect(await api(200, {}).saveRules([])).toEqual([]);
    const v = { ...defaultVacation(), days: 3 };
    expect(await api(200, '').saveVacation(v)).toEqual(v);
    expect(await api(200, {}).getVacation()).toEqual(defaultVacation());
    await expect(api(404, '').getVacation()).rejects.toBeInstanceOf(MailVacationNotSupportedError);
  });

  it.each<[unknown, number]>([
    [0, 1],
    [400, 365],
    ['12', 12],
    ['abc', 1],
    [7.6, 8],
  ])('days %j', (value, days) => {
    expect(clampDays(value)).toBe(days);
  });

  it('saves only with a message in every enabled part', () => {
    const v = defaultVacation();
    expect(canSaveVacation(v)).toBe(true);
    expect(canSaveVacation({ ...v, external: { enabled: true, subject: 'Away', message: ' ' } })).toBe(false);
    expect(canSaveVacation({ ...v, external: { enabled: true, subject: '', message: 'Back Monday' } })).toBe(true);
  });
});
