import { afterEach, describe, expect, it, vi } from 'vitest';
import { MemoryStorage } from '../testing/memoryStorage';
import {
  BackendNotConnectedError,
  callCollection,
  deletionSucceeded,
  failureDetail,
  invalidPayload,
  jsonHeaders,
  pathSegment,
  requestFailed,
  resolveAppRegistryBaseUrl,
  resolveAuthBaseUrl,
  resolveFileBaseUrl,
  resolvePolicyBaseUrl,
  resolvePageRelativeBase,
  resolveSessionBaseUrl,
  sessionHeaders,
  setJoinedServerMode,
  tokenMayGoTo,
} from './serverClient';

function page(origin: string, settings: Record<string, string> = {}) {
  const storage = new MemoryStorage();
  for (const [k, v] of Object.entries(settings)) storage.setItem(k, v);
  vi.stubGlobal('localStorage', storage);
  vi.stubGlobal('window', { location: { origin, protocol: new URL(origin).protocol } });
}

afterEach(() => vi.unstubAllGlobals());

const AUTH = 'orlinde-workspace-server-auth-base-url';
const FILES = 'orlinde-workspace-server-file-base-url';

describe('base URLs', () => {
  it.each([
    ['empty setting: the page', 'https://ws.example', '', 'https://ws.example', 'https://ws.example'],
    ['blank setting: the page', 'https://ws.example', '   ', 'https://ws.example', 'https://ws.example'],
    ['trimmed, one slash removed', 'https://ws.example', ' https://api.example/base/ ', 'https://api.example/base', 'https://api.example/base'],
    ['only one slash removed', 'https://ws.example', 'https://api.example//', 'https://api.example/', 'https://api.example/'],
    // sign-in and session must never be split across two servers
    ['loopback both sides, other port: the page', 'http://localhost:5173', 'http://127.0.0.1:8080', 'http://localhost:5173', 'http://localhost:5173'],
    ['loopback both sides, same origin', 'http://127.0.0.1:8080', 'http://127.0.0.1:8080/', 'http://127.0.0.1:8080', 'http://127.0.0.1:8080'],
    ['loopback setting, remote page', 'https://ws.example', 'http://localhost:8080', 'http://localhost:8080', 'http://localhost:8080'],
    ['inside the shell (not http)', 'orlinde://localhost', 'http://localhost:8080', 'http://localhost:8080', 'http://localhost:8080'],
  ])('auth and session: %s', (_name, origin, setting, auth, session) => {
    page(origin, { [AUTH]: setting });
    expect(resolveAuthBaseUrl()).toBe(auth);
    expect(resolveSessionBaseUrl()).toBe(session);
  });

  it.each([
    // [name, page origin, file setting, joined server, file base]
    ['other port: the page', 'http://localhost:5173', 'http://localhost:9000', false, 'http://localhost:5173'],
    ['same port, other loopback name: kept', 'http://localhost:9000', 'http://127.0.0.1:9000', false, 'http://127.0.0.1:9000'],
    ['remote', 'http://localhost:5173', 'https://files.example/', false, 'https://files.example'],
    ['browser, no setting: the page', 'https://ws.example', '', false, 'https://ws.example'],
    // the program's own page answers any path: its writes would vanish there
    ['program joined, no setting: the joined server', 'orlinde://localhost', '', true, 'http://127.0.0.1:9100'],
    ['program joined, a setting: the setting', 'orlinde://localhost', 'https://files.example', true, 'https://files.example'],
  ])('files: %s', (_name, origin, setting, joined, expected) => {
    page(origin, { [FILES]: setting, [AUTH]: 'http://127.0.0.1:9100' });
    setJoinedServerMode(joined);
    try {
      expect(resolveFileBaseUrl()).toBe(expected);
    } finally {
      setJoinedServerMode(false);
    }
  });

  it.each([
    // [name, page origin, auth setting, joined server, page-relative base]
    ['browser: the page serves the server', 'https://ws.example', 'https://api.example', false, 'https://ws.example'],
    ['program joined to a server: that server', 'orlinde://localhost', 'http://127.0.0.1:9100/', true, 'http://127.0.0.1:9100'],
    ['program joined, no server configured: the page', 'orlinde://localhost', '', true, 'orlinde://localhost'],
  ])('page-relative calls: %s', (_name, origin, setting, joined, expected) => {
    page(origin, { [AUTH]: setting });
    setJoinedServerMode(joined);
    try {
      expect(resolvePageRelativeBase()).toBe(expected);
    } finally {
      setJoinedServerMode(false);
    }
  });

  it.each([
    // [name, page origin, auth setting, request URL, token may go]
    ['same origin as sign-in', 'https://ws.example', '', '/api/tasks', true],
    ['configured server', 'https://ws.example', 'https://api.example', 'https://api.example/api/session/state', true],
    ['the page while sign-in is elsewhere', 'https://ws.example', 'https://api.example', '/api/tasks', false],
    ['another server', 'https://ws.example', '', 'https://files.example/api/files/x', false],
    ['same host, other port', 'http://127.0.0.1:9000', 'http://127.0.0.1:9000', 'http://127.0.0.1:9001/api/x', false],
    ['loopback page wins: the setting is not the issuer', 'http://localhost:5173', 'http://127.0.0.1:8080', 'http://127.0.0.1:8080/api/x', false],
    ['not a URL', 'https://ws.example', '', 'http://[bad', false],
  ])('the token travels: %s', (_name, origin, setting, url, expected) => {
    page(origin, { [AUTH]: setting });
    expect(tokenMayGoTo(url)).toBe(expected);
  });

  it('registry and policy fall back to the page', () => {
    page('https://ws.example', { 'orlinde-workspace-server-policy-base-url': 'https://policy.example/' });
    expect(resolveAppRegistryBaseUrl()).toBe('https://ws.example');
    expect(resolvePolicyBaseUrl()).toBe('https://policy.example');
    // The program serves its own page: the registry is on the joined server.
    page('orlinde://localhost', { [AUTH]: 'http://127.0.0.1:9100' });
    setJoinedServerMode(true);
    try {
      expect(resolveAppRegistryBaseUrl()).toBe('http://127.0.0.1:9100');
    } finally {
      setJoinedServerMode(false);
    }
  });
});

describe('requests', () => {
  it('headers', () => {
    expect(jsonHeaders('tok')).toEqual({ 'content-type': 'application/json', authorization: 'Bearer tok' });
    expect(jsonHeaders(null)).toEqual({ 'content-type': 'application/json' });
    expect(sessionHeaders('t', 'dev-1')).toMatchObject({ 'x-session-device-id': 'dev-1', authorization: 'Bearer t' });
  });

  it.each([['a/b c', 'a%2Fb%20c'], ['..', '..'], ['ä?#', '%C3%A4%3F%23']])('path segment %j → %s', (v, expected) => {
    expect(pathSegment(v)).toBe(expected);
  });

  it.each([
    ['error field', '{"error":"quota exceeded","errors":["a"]}', 'quota exceeded'],
    ['errors array', '{"errors":["bad name","bad size",3]}', 'bad name, bad size'],
    ['plain text', 'gateway down', 'gateway down'],
    ['long text', 'x'.repeat(301), `${'x'.repeat(300)}...`],
    ['exactly 300', 'y'.repeat(300), 'y'.repeat(300)],
    ['empty', '', ''],
  ])('detail from %s', (_name, body, expected) => {
    expect(failureDetail(body)).toBe(expected);
  });

  it('failure texts', () => {
    expect(requestFailed('Create device', 409).message).toBe('Create device failed (409)');
    expect(requestFailed('Create device', 409, 'exists').message).toBe('Create device failed (409): exists');
    expect(invalidPayload('List devices').message).toBe('List devices returned invalid payload');
  });

  it.each([[200, true], [204, true], [404, true], [401, false], [500, false]])('deletion with %i succeeded: %s', (status, ok) => {
    expect(deletionSucceeded(status)).toBe(ok);
  });
});

describe('collection calls', () => {
  it.each([
    ['a JSON answer', 200, '[{"id":1}]', [{ id: 1 }]],
    ['an empty answer', 200, '  ', null],
    ['no content', 204, '', null],
  ])('%s', async (_name, status, body, expected) => {
    vi.stubGlobal('fetch', vi.fn(async () => new Response(status === 204 ? null : body, { status })));
    await expect(callCollection('GET', '/api/tasks/lists', undefined, 'tasks request failed', null)).resolves.toEqual(expected);
  });

  it.each([
    ['the start page in place of the server', 200, '<!doctype html><html></html>', 'tasks request failed (200): the answer is not JSON'],
    ['a failure', 500, 'down', 'tasks request failed (500): down'],
  ])('%s', async (_name, status, body, message) => {
    vi.stubGlobal('fetch', vi.fn(async () => new Response(body, { status })));
    await expect(callCollection('GET', '/api/tasks/lists', undefined, 'tasks request failed', 't')).rejects.toThrow(message);
  });

  it('an unconnected back end', async () => {
    vi.stubGlobal('fetch', vi.fn(async () => new Response('{"error":"backend_not_connected"}', { status: 401 })));
    await expect(callCollection('GET', '/api/tasks/lists', undefined, 'tasks request failed', null)).rejects.toBeInstanceOf(BackendNotConnectedError);
  });
});
