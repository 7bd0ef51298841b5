// Calls against a real loopback server: headers, bodies and failure texts.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startTestServer, type TestServer } from '../../e2e/testServer';
import { apiUrl, pathSegment, requestJson, requireField } from './serverClient';

let server: TestServer;
beforeAll(async () => {
  server = await startTestServer();
  server.on('GET', '/api/devices', { body: { devices: [{ id: 'd1' }] } });
  server.on('POST', '/api/devices', (req) => ({ status: 201, body: { echo: req.json(), auth: req.headers.authorization ?? null, type: req.headers['content-type'] } }));
  server.on('DELETE', '/api/devices/:id', (_req, params) => (params.id === 'gone' ? { status: 404, body: { error: 'not found' } } : { status: 204 }));
  server.on('GET', '/api/broken', { body: '{not json' });
  server.on('GET', '/api/denied', { status: 403, body: { error: 'admin role required' } });
  server.on('GET', '/api/invalid', { status: 422, body: { errors: ['name is taken', 'size too large'] } });
  server.on('GET', '/api/crash', { status: 500, body: 'x'.repeat(400) });
  server.on('GET', '/api/files/:name', (_req, params) => ({ body: { name: params.name } }));
});
afterAll(async () => {
  await server.close();
});

describe('requestJson', () => {
  it('sends the bearer token and JSON body, and reads the answer', async () => {
    const answer = await requestJson<{ echo: unknown; auth: string; type: string }>({
      operation: 'Register device', method: 'POST', url: apiUrl(server.origin, '/api/devices'), token: 'tok-1', body: { name: 'laptop' },
    });
    expect(answer).toEqual({ echo: { name: 'laptop' }, auth: 'Bearer tok-1', type: 'application/json' });
  });

  it('sends no authorization before sign-in', async () => {
    await requestJson({ operation: 'List devices', url: apiUrl(server.origin, 'api/devices') });
    expect(server.requests.at(-1)!.headers.authorization).toBeUndefined();
  });

  it('percent-encodes segments taken from data', async () => {
    const name = 'a b/../c?.txt';
    const answer = await requestJson<{ name: string }>({ operation: 'Read file', url: apiUrl(server.origin, `/api/files/${pathSegment(name)}`) });
    expect(answer).toEqual({ name });
    expect(server.requests.at(-1)!.path).toBe('/api/files/a%20b%2F..%2Fc%3F.txt');
  });

  it.each([
    ['status only', '/api/denied', false, 'Load admin failed (403)'],
    ['the error field', '/api/denied', true, 'Load admin failed (403): admin role required'],
    ['the joined errors', '/api/invalid', true, 'Load admin failed (422): name is taken, size too large'],
    ['the cut body text', '/api/crash', true, `Load admin failed (500): ${'x'.repeat(300)}...`],
    ['an unknown endpoint', '/api/nothing', false, 'Load admin failed (404)'],
  ])('fails with %s', async (_name, path, withDetail, message) => {
    await expect(requestJson({ operation: 'Load admin', url: server.origin + path, withDetail })).rejects.toThrow(message);
  });

  it('treats 404 as success only where asked, and 204 as no value', async () => {
    await expect(requestJson({ operation: 'Delete device', method: 'DELETE', url: `${server.origin}/api/devices/d1` })).resolves.toBeNull();
    await expect(requestJson({ operation: 'Delete device', method: 'DELETE', url: `${server.origin}/api/devices/gone`, accept: [404] })).resolves.toEqual({ error: 'not found' });
    await expect(requestJson({ operation: 'Delete device', method: 'DELETE', url: `${server.origin}/api/devices/gone` })).rejects.toThrow('Delete device failed (404)');
  });

  it('reports a 2xx answer that is not JSON, or lacks the needed field, as invalid payload', async () => {
    await expect(requestJson({ operation: 'List things', url: `${server.origin}/api/broken` })).rejects.toThrow('List things returned invalid payload');
    const body = await requestJson({ operation: 'List devices', url: `${server.origin}/api/devices` });
    expect(requireField('List devices', body, 'devices', Array.isArray)).toEqual([{ id: 'd1' }]);
    expect(() => requireField('List devices', body, 'apps', Array.isArray)).toThrow('List devices returned invalid payload');
  });

  it('lets a network failure surface as the fetch error', async () => {
    const closed = await startTestServer();
    const url = `${closed.origin}/api/x`;
    await closed.close();
    await expect(requestJson({ operation: 'Ping', url })).rejects.toThrow(/fetch failed/);
  });
});
