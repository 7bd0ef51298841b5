// The workspace server stand-in, driven over HTTP as the desktop and the
// tests drive it: sign-in and tokens, the session owner, files, tasks, the
// device action queue, and each kind of fault of its control API.
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { startWorkspaceProcess, workspaceClient, type Workspace, type WorkspaceProcess } from '../e2e/workspace';

let proc: WorkspaceProcess;
let ws: Workspace;

beforeAll(async () => {
  proc = await startWorkspaceProcess();
  ws = workspaceClient(proc.origin);
});
afterAll(async () => {
  await proc?.stop();
});
beforeEach(async () => {
  await ws.reset();
});

interface Answer {
  status: number;
  // eslint-disable-next-line @typescript-eslint/no-explicit-any -- each test reads the JSON answers of many routes field by field
  body: any;
  headers: Headers;
}

async function call(method: string, path: string, opts: { token?: string | null; body?: unknown; headers?: Record<string, string>; base?: string } = {}): Promise<Answer> {
  const headers: Record<string, string> = { ...opts.headers };
  if (opts.token) headers.authorization = `Bearer ${opts.token}`;
  if (opts.body !== undefined) headers['content-type'] = 'application/json';
  const res = await fetch(`${opts.base ?? proc.origin}${path}`, {
    method,
    headers,
    body: opts.body === undefined ? null : JSON.stringify(opts.body),
    redirect: 'manual',
  });
  const text = await res.text();
  let body: unknown = text;
  try {
    body = text ? JSON.parse(text) : null;
  } catch {
    /* not JSON */
  }
  return { status: res.status, body, headers: res.headers };
}

const login = async (username = 'ada', password = 'ada-password-12') => (await call('POST', '/api/auth/login', { body: { username, password } })).body;
const file = (p: string) => `/api/files/${encodeURIComponent(p)}`;

describe('the process', () => {
  it('prints its address, takes a seed file, and stops when its input closes', async () => {
    const { mkdtempSync, writeFileSync } = await import('node:fs');
    const { join } = await import('node:path');
    const { tmpdir } = await import('node:os');
    const dir = mkdtempSync(join(tmpdir(), 'standin-'));
    const config = join(dir, 'seed.json');
    writeFileSync(config, JSON.stringify({ config: { providers: { oidc: { enabled: true, providerName: 'Corp' } } } }));
    const other = await startWorkspaceProcess(['--config', config]);
    expect(other.origin).toMatch(/^http:\/\/127\.0\.0\.1:\d+$/);
    const providers = (await call('GET', '/api/auth/providers', { base: other.origin })).body;
    expect(providers.oidc).toMatchObject({ enabled: true, providerName: 'Corp' });
    expect(providers.password.enabled).toBe(true);
    const exit = new Promise<number | null>((r) => other.child.once('exit', (code) => r(code)));
    other.child.stdin!.end();
    expect(await exit).toBe(0);
  });
});

describe('sign-in and tokens', () => {
  it.each([
    ['right password', { username: 'ada', password: 'ada-password-12' }, 200],
    ['wrong password', { username: 'ada', password: 'admin-password-1' }, 401],
    ['unknown user', { username: 'nobody', password: 'x' }, 401],
    ['no password', { username: 'ada' }, 400],
  ])('login with %s answers %i', async (_, body, status) => {
    const r = await call('POST', '/api/auth/login', { body });
    expect(r.status).toBe(status);
    if (status === 200) {
      expect(r.body).toMatchObject({ user: { id: 'u-ada', username: 'ada', displayName: 'Ada Lovelace', roles: ['user'], groups: ['staff'] }, authProvider: 'password' });
      expect(r.body.user.password).toBeUndefined();
      expect(Date.parse(r.body.expiresAt) - Date.parse(r.body.issuedAt)).toBe(3600_000);
    } else {
      expect(r.body.token).toBeUndefined();
    }
  });

  it('refuses password sign-in when it is switched off', async () => {
    await ws.configure({ providers: { password: { enabled: false } } });
    expect((await call('POST', '/api/auth/login', { body: { username: 'ada', password: 'ada-password-12' } })).status).toBe(403);
  });

  it('answers 401 on every guarded route without a valid bearer token', async () => {
    const good = (await login()).token as string;
    const expired = (await ws.token('ada')).token;
    await ws.expireTokens({ token: expired });
    const routes: [string, string][] = [
      ['GET', '/api/auth/me'],
      ['POST', '/api/auth/refresh'],
      ['GET', '/api/session/state'],
      ['POST', '/api/session/takeover'],
      ['GET', file('/home/user')],
      ['PUT', file('/home/user/x.txt')],
      ['GET', '/api/files/list%2Fhome%2Fuser'],
      ['GET', '/api/tasks/lists'],
      ['POST', '/api/devices/enroll'],
      ['GET', '/api/devices/actions?deviceId=d1'],
      ['GET', '/api/devices'],
    ];
    const tokens: [string, Record<string, string>][] = [
      ['none', {}],
      ['unknown', { authorization: 'Bearer not-a-token' }],
      ['expired', { authorization: `Bearer ${expired}` }],
      ['not bearer', { authorization: `Basic ${good}` }],
    ];
    for (const [method, path] of routes) {
      for (const [kind, headers] of tokens) {
        const r = await call(method, path, { headers: { ...headers, 'x-session-device-id': 'd1' } });
        expect([method, path, kind, r.status]).toEqual([method, path, kind, 401]);
        expect(r.headers.get('www-authenticate')).toBe('Bearer');
      }
    }
    expect((await call('GET', '/api/auth/me', { token: good })).status).toBe(200);
  });

  it('refreshes into a new token, ends the old one, and follows the configured lifetime', async () => {
    await ws.configure({ tokenLifetimeSeconds: 120 });
    const first = await login();
    const me = await call('GET', '/api/auth/me', { token: first.token });
    expect(me.body).toMatchObject({ user: { username: 'ada' }, issuedAt: first.issuedAt, expiresAt: first.expiresAt, authProvider: 'password', mfaSatisfied: false });
    expect(me.body.token).toBeUndefined();

    const second = (await call('POST', '/api/auth/refresh', { token: first.token })).body;
    expect(second.token).not.toBe(first.token);
    expect(Date.parse(second.expiresAt) - Date.parse(second.issuedAt)).toBe(120_000);
    expect((await call('GET', '/api/auth/me', { token: first.token })).status).toBe(401);
    expect((await call('GET', '/api/auth/me', { token: second.token })).status).toBe(200);

    // An expired token can neither be used nor refreshed.
    expect(await ws.expireTokens({ username: 'ada' })).toBe(1);
    expect((await call('GET', '/api/auth/me', { token: second.token })).status).toBe(401);
    expect((await call('POST', '/api/auth/refresh', { token: second.token })).status).toBe(401);
  });

  it('signs out by ending the token, or hands back the configured redirect', async () => {
    const { token } = await login();
    const out = await call('POST', '/api/auth/logout', { token });
    expect(out.status).toBe(204);
    expect((await call('GET', '/api/auth/me', { token })).status).toBe(401);
    expect((await call('POST', '/api/auth/logout')).status).toBe(401);

    await ws.configure({ logoutRedirectUrl: 'https://idp.example/logged-out' });
    const again = await call('POST', '/api/auth/logout', { token: (await login()).token });
    expect(again).toMatchObject({ status: 200, body: { redirectUrl: 'https://idp.example/logged-out' } });
  });

  it('serves the provider status (GET and HEAD) and lets an admin change the policy', async () => {
    await ws.configure({ providers: { saml: { enabled: true, mfaRequired: true }, authPolicy: { idleTimeoutMinutes: 3 } } });
    const p = await call('GET', '/api/auth/providers');
    expect(p.body).toMatchObject({ password: { enabled: true }, oidc: { enabled: false }, saml: { enabled: true, mfaRequired: true }, deployment: { hiddenAppIds: [] }, authPolicy: { idleTimeoutMinutes: 3 } });
    const head = await fetch(`${proc.origin}/api/auth/providers`, { method: 'HEAD' });
    expect(head.status).toBe(200);

    const patch = { quarantine: { requireMfa: true }, idleTimeoutMinutes: 7.9 };
    expect((await call('POST', '/api/auth/policy', { token: (await login()).token, body: patch })).status).toBe(403);
    const admin = (await login('admin', 'admin-password-1')).token;
    const changed = await call('POST', '/api/auth/policy', { token: admin, body: patch });
    expect(changed.body.authPolicy).toMatchObject({ quarantine: { requireMfa: true, requireSmartcard: false }, idleTimeoutMinutes: 7 });
    expect((await call('GET', '/api/auth/providers')).body.authPolicy.idleTimeoutMinutes).toBe(7);
    expect((await call('POST', '/api/auth/policy', { token: admin, body: { idleTimeoutMinutes: -1 } })).status).toBe(400);
  });
});

describe('identity-provider start routes', () => {
  const returnTo = 'http://127.0.0.1:4999/done';
  const start = (kind: string, params: Record<string, string>) => call('GET', `/api/auth/${kind}/start?${new URLSearchParams(params)}`);

  it.each([
    ['oidc', 'query'],
    ['saml', 'query'],
    ['oidc', 'fragment'],
  ])('%s sends a working token back in the %s with the caller\'s state', async (kind, deliver) => {
    await ws.configure({ providers: { [kind]: { enabled: true, mfaRequired: true } }, idp: { [kind]: { deliver } } });
    const r = await start(kind, { returnTo: `${returnTo}?keep=1`, state: 'n0nce/+=', prompt: 'login' });
    expect(r.status).toBe(302);
    const to = new URL(r.headers.get('location')!);
    expect(`${to.origin}${to.pathname}`).toBe(returnTo);
    expect(to.searchParams.get('keep')).toBe('1');
    const carried = deliver === 'fragment' ? new URLSearchParams(to.hash.slice(1)) : to.searchParams;
    expect(carried.get('state')).toBe('n0nce/+=');
    const token = carried.get('auth_token')!;
    const me = await call('GET', '/api/auth/me', { token });
    expect(me.body).toMatchObject({ user: { username: 'ada' }, authProvider: kind, mfaSatisfied: true });
    // The factors survive a refresh.
    expect((await call('POST', '/api/auth/refresh', { token })).body).toMatchObject({ authProvider: kind, mfaSatisfied: true });
  });

  it.each([
    ['the provider is off', {}, { returnTo }, 'OIDC sign-in is not enabled'],
    ['the provider refuses', { providers: { oidc: { enabled: true } }, idp: { oidc: { error: 'access_denied' } } }, { returnTo }, 'access_denied'],
  ])('answers auth_error when %s', async (_, config, params, error) => {
    await ws.configure(config);
    const to = new URL((await start('oidc', params)).headers.get('location')!);
    expect(to.searchParams.get('auth_error')).toBe(error);
    expect(to.searchParams.get('auth_token')).toBeNull();
    expect(to.searchParams.get('state')).toBeNull();
  });

  it('signs in the hinted user when there is one', async () => {
    await ws.configure({ providers: { oidc: { enabled: true } } });
    const to = new URL((await start('oidc', { returnTo, login_hint: 'admin' })).headers.get('location')!);
    expect((await call('GET', '/api/auth/me', { token: to.searchParams.get('auth_token') })).body.user.username).toBe('admin');
  });

  it.each([
    ['another host', 'http://evil.example/done'],
    ['a script address', 'javascript:alert(1)'],
    ['no address', ''],
  ])('sends no token to %s', async (_, target) => {
    await ws.configure({ providers: { oidc: { enabled: true } } });
    const r = await start('oidc', { returnTo: target });
    expect(r.status).toBe(400);
    expect(r.headers.get('location')).toBeNull();
  });

  it('answers the identity-provider sign-out without a token, only when the provider is on', async () => {
    expect((await call('POST', '/api/auth/oidc/logout', { body: { returnTo } })).status).toBe(404);
    await ws.configure({ providers: { oidc: { enabled: true } } });
    expect((await call('POST', '/api/auth/oidc/logout', { body: { returnTo } })).body).toEqual({ redirectUrl: returnTo });
  });

  it('validates and accepts an invitation once', async () => {
    await ws.control('POST', '/invites', { token: 'inv-1', username: 'grace', displayName: 'Grace Hopper' });
    expect((await call('POST', '/api/invite/validate', { body: { token: 'inv-1' } })).body).toEqual({ valid: true, displayName: 'Grace Hopper' });
    expect((await call('POST', '/api/invite/validate', { body: { token: 'inv-2' } })).body.valid).toBe(false);
    expect((await call('POST', '/api/invite/accept', { body: { token: 'inv-1', password: 'short' } })).status).toBe(400);
    expect((await call('POST', '/api/invite/accept', { body: { token: 'inv-1', password: 'long-enough-pw' } })).status).toBe(204);
    expect((await call('POST', '/api/invite/validate', { body: { token: 'inv-1' } })).body.valid).toBe(false);
    expect((await login('grace', 'long-enough-pw')).user.displayName).toBe('Grace Hopper');
  });
});

describe('the single active session', () => {
  const get = (token: string, device: string) => call('GET', '/api/session/state', { token, headers: { 'x-session-device-id': device } });
  const put = (token: string, device: string, windows: unknown[]) =>
    call('PUT', '/api/session/state', { token, headers: { 'x-session-device-id': device }, body: { deviceId: device, state: { windows, activeWindowId: null } } });
  const takeover = (token: string, device: string) => call('POST', '/api/session/takeover', { token, headers: { 'x-session-device-id': device }, body: { deviceId: device } });

  it('gives the workspace to the first writer, refuses the other with 409, and moves it on take-over', async () => {
    const a = (await login()).token;
    const b = (await login()).token;
    expect((await get(b, 'dev-b')).body).toEqual({ state: { windows: [], activeWindowId: null }, activeDeviceId: null, isActiveDevice: true });

    const w = [{ id: 1, appId: 'files' }];
    expect((await put(a, 'dev-a', w)).body).toEqual({ state: { windows: w, activeWindowId: null }, activeDeviceId: 'dev-a' });
    expect((await get(b, 'dev-b')).body).toMatchObject({ state: { windows: w }, activeDeviceId: 'dev-a', isActiveDevice: false });
    const refused = await put(b, 'dev-b', []);
    expect(refused.status).toBe(409);
    expect(refused.body.activeDeviceId).toBe('dev-a');
    expect((await get(a, 'dev-a')).body.state.windows).toEqual(w);

    expect((await takeover(b, 'dev-b')).body).toEqual({ activeDeviceId: 'dev-b' });
    expect((await get(a, 'dev-a')).body).toMatchObject({ activeDeviceId: 'dev-b', isActiveDevice: false });
    expect((await put(a, 'dev-a', [])).status).toBe(409);
    expect((await put(b, 'dev-b', [])).status).toBe(200);

    // Another user's workspace is separate.
    const admin = (await login('admin', 'admin-password-1')).token;
    expect((await get(admin, 'dev-a')).body).toMatchObject({ activeDeviceId: null, isActiveDevice: true });
  });

  it('refuses calls without a device id and layouts without windows', async () => {
    const t = (await login()).token;
    expect((await call('GET', '/api/session/state', { token: t })).status).toBe(400);
    expect((await call('PUT', '/api/session/state', { token: t, body: { deviceId: 'd', state: { activeWindowId: 1 } } })).status).toBe(400);
  });
});

describe('files', () => {
  it('writes, reads, lists, renames and deletes, each user in a tree of their own', async () => {
    const t = (await login()).token;
    const write = (p: string, content: string) => call('PUT', file(p), { token: t, body: { appId: 'notes', actor: 'notes', identity: null, content } });
    expect((await write('/home/user/notes/today.md', '# Hi')).status).toBe(200);
    expect((await call('GET', file('/home/user/notes/today.md'), { token: t })).body).toMatchObject({ kind: 'file', content: '# Hi' });
    const folder = (await call('GET', file('/home/user'), { token: t })).body;
    expect(folder.kind).toBe('folder');
    expect(folder.entries.map((e: { name: string; kind: string }) => [e.name, e.kind])).toEqual([['Documents', 'folder'], ['notes', 'folder']]);

    const before = (await call('GET', '/api/files/list' + encodeURIComponent('/home/user/notes'), { token: t })).body.entries;
    await write('/home/user/notes/today.md', '# Hi again');
    const after = (await call('GET', '/api/files/list' + encodeURIComponent('/home/user/notes'), { token: t })).body.entries;
    expect(after[0].name).toBe('today.md');
    expect(after[0].modified > before[0].modified).toBe(true);

    expect((await call('PATCH', file('/home/user/notes'), { token: t, body: { newName: 'journal', appId: 'files', actor: 'files' } })).body).toEqual({ path: '/home/user/journal' });
    expect((await call('GET', file('/home/user/journal/today.md'), { token: t })).body.content).toBe('# Hi again');
    expect((await call('GET', file('/home/user/notes/today.md'), { token: t })).status).toBe(404);

    expect((await call('POST', file('/home/user/empty'), { token: t, body: { appId: 'files', actor: 'files' } })).status).toBe(201);
    expect((await call('DELETE', file('/home/user/journal'), { token: t, body: { appId: 'files', actor: 'files' } })).status).toBe(204);
    expect((await call('GET', file('/home/user/journal/today.md'), { token: t })).status).toBe(404);
    expect((await call('DELETE', file('/home/user/journal'), { token: t })).status).toBe(404);

    const other = (await login('admin', 'admin-password-1')).token;
    expect((await call('GET', file('/home/user/empty'), { token: other })).status).toBe(404);
    expect((await call('GET', file('/home/user/Documents/welcome.txt'), { token: other })).body.content).toBe('Welcome to the workspace.\n');
  });

  it.each([
    ['a relative path', 'PUT', 'home/x.txt', { content: 'x' }, 400],
    ['a ".." segment', 'PUT', '/home/user/../../etc/x', { content: 'x' }, 400],
    ['content that is not text', 'PUT', '/home/user/x.txt', { content: 5 }, 400],
    ['a file written over a folder', 'PUT', '/home/user/Documents', { content: 'x' }, 409],
    ['a file inside a file', 'PUT', '/home/user/Documents/welcome.txt/inner', { content: 'x' }, 409],
    ['a folder made over a file', 'POST', '/home/user/Documents/welcome.txt', {}, 409],
    ['a rename to ".."', 'PATCH', '/home/user/Documents/welcome.txt', { newName: '..' }, 400],
    ['a rename to a path', 'PATCH', '/home/user/Documents/welcome.txt', { newName: 'a/b' }, 400],
  ])('refuses %s', async (_, method, path, body, status) => {
    const t = (await login()).token;
    expect((await call(method, file(path), { token: t, body })).status).toBe(status);
    expect((await call('GET', file('/home/user/Documents/welcome.txt'), { token: t })).body.content).toBe('Welcome to the workspace.\n');
  });

  it('answers 409 for a rename onto a name that exists, and keeps both files', async () => {
    const t = (await login()).token;
    await ws.seedFiles({ '/home/user/Documents/other.txt': 'other' }, 'ada');
    const r = await call('PATCH', file('/home/user/Documents/other.txt'), { token: t, body: { newName: 'welcome.txt' } });
    expect(r.status).toBe(409);
    expect((await call('GET', file('/home/user/Documents/other.txt'), { token: t })).body.content).toBe('other');
  });

  it('saves text and binary content and downloads the bytes', async () => {
    const t = (await login()).token;
    await call('POST', '/api/files/binary/save', { token: t, body: { path: '/home/user/b.bin', contentBase64: Buffer.from([0, 255, 7]).toString('base64'), appId: 'x' } });
    const res = await fetch(`${proc.origin}/api/files/download?path=${encodeURIComponent('/home/user/b.bin')}`, { headers: { authorization: `Bearer ${t}` } });
    expect([...new Uint8Array(await res.arrayBuffer())]).toEqual([0, 255, 7]);
    expect((await call('POST', '/api/files/text/save', { token: t, body: { path: '/home/user/t.txt', content: 'é', appId: 'x' } })).body).toEqual({ path: '/home/user/t.txt' });
    expect((await call('GET', file('/home/user/t.txt'), { token: t })).body.content).toBe('é');
  });
});

describe('tasks', () => {
  it('creates, lists, updates by entity tag and deletes', async () => {
    const t = (await login()).token;
    const lists = (await call('GET', '/api/tasks/lists', { token: t })).body;
    expect(lists.map((l: { id: string; readOnly: boolean }) => [l.id, l.readOnly])).toEqual([['personal', false], ['team', true]]);

    const created = await call('POST', '/api/tasks/lists/personal/tasks', { token: t, body: { summary: 'Ship', priority: 1, due: { date: '2026-12-18' } } });
    expect(created.status).toBe(201);
    const task = created.body;
    expect(task).toMatchObject({ taskListId: 'personal', summary: 'Ship', status: 'needs-action', priority: 1 });
    expect(typeof task.uid).toBe('string');

    const done = (await call('PUT', `/api/tasks/lists/personal/tasks/${task.uid}`, { token: t, body: { ...task, status: 'completed', completedAt: '2026-12-18T10:00:00Z', percentComplete: 100 } })).body;
    expect(done.etag).not.toBe(task.etag);
    // The first tag is stale now.
    const stale = await call('PUT', `/api/tasks/lists/personal/tasks/${task.uid}`, { token: t, body: { ...task, summary: 'Lost' } });
    expect(stale.status).toBe(409);
    // Re-opening leaves the completion out, and it is gone.
    const { completedAt: _c, percentComplete: _p, ...reopened } = done;
    const back = (await call('PUT', `/api/tasks/lists/personal/tasks/${task.uid}`, { token: t, body: { ...reopened, status: 'needs-action' } })).body;
    expect(back.completedAt).toBeUndefined();
    expect(back.percentComplete).toBeUndefined();
    expect((await call('GET', '/api/tasks/lists/personal/tasks', { token: t })).body).toEqual([back]);

    expect((await call('DELETE', `/api/tasks/lists/personal/tasks/${task.uid}`, { token: t })).status).toBe(204);
    expect((await call('DELETE', `/api/tasks/lists/personal/tasks/${task.uid}`, { token: t })).status).toBe(404);
  });

  it.each([
    ['a read-only list', 'team', { summary: 'x' }, 403],
    ['an unknown list', 'nope', { summary: 'x' }, 404],
    ['no summary', 'personal', {}, 400],
    ['priority 0', 'personal', { summary: 'x', priority: 0 }, 400],
    ['a malformed due time', 'personal', { summary: 'x', due: { dateTime: '2026-12-18 10:00' } }, 400],
    ['an unknown status', 'personal', { summary: 'x', status: 'done' }, 400],
  ])('refuses a task in %s', async (_, list, body, status) => {
    const t = (await login()).token;
    expect((await call('POST', `/api/tasks/lists/${list}/tasks`, { token: t, body })).status).toBe(status);
  });
});

describe('devices and remote actions', () => {
  it('enrols, takes heartbeats and hands each queued action out once until acknowledged', async () => {
    const t = (await login()).token;
    const admin = (await login('admin', 'admin-password-1')).token;
    const q = '?deviceId=dev-1';
    expect((await call('POST', '/api/devices/heartbeat', { token: t, body: { deviceId: 'dev-1', health: {} } })).status).toBe(404);
    const enrolled = await call('POST', '/api/devices/enroll', { token: t, body: { deviceId: 'dev-1', runtime: 'native-shell', platform: 'linux', hostname: 'box', appVersion: '0.0.0' } });
    expect(enrolled.body).toMatchObject({ device: { deviceId: 'dev-1', userId: 'u-ada', hostname: 'box' }, policy: { heartbeatIntervalMs: 15000, shellCapabilities: { nativeFileDrop: true } } });
    expect((await call('POST', '/api/devices/heartbeat', { token: t, body: { deviceId: 'dev-1', health: { runtime: 'native-shell' } } })).body.device.health).toEqual({ runtime: 'native-shell' });

    await call('POST', '/api/devices/policy/u-ada/dev-1', { token: admin, body: { heartbeatIntervalMs: 60000 } });
    expect((await call('GET', `/api/devices/policy${q}`, { token: t })).body.policy.heartbeatIntervalMs).toBe(60000);

    // Only an administrator queues.
    expect((await call('POST', '/api/devices/actions/u-ada/dev-1', { token: t, body: { type: 'notify_user' } })).status).toBe(403);
    const a1 = (await call('POST', '/api/devices/actions/u-ada/dev-1', { token: admin, body: { type: 'notify_user', payload: { title: 'Hi' } } })).body.action;
    const a2 = (await ws.control<{ action: { id: string } }>('POST', '/devices/actions', { username: 'ada', deviceId: 'dev-1', type: 'force_sign_out' })).action;

    expect((await call('GET', `/api/devices/actions${q}`, { token: t })).body.actions).toEqual([
      { id: a1.id, type: 'notify_user', payload: { title: 'Hi' } },
      { id: a2.id, type: 'force_sign_out', payload: {} },
    ]);
    expect((await call('GET', `/api/devices/actions${q}`, { token: t })).body.actions).toEqual([]);

    const ack = (id: string, body: unknown) => call('POST', `/api/devices/actions/ack${q}&actionId=${id}`, { token: t, body });
    expect((await ack(a1.id, { status: 'acknowledged', message: 'Action executed successfully.' })).body.action).toMatchObject({ status: 'acknowledged', message: 'Action executed successfully.' });
    expect((await ack(a1.id, { status: 'acknowledged' })).status).toBe(409);
    expect((await ack(a2.id, { status: 'maybe' })).status).toBe(400);
    expect((await ack(a2.id, { status: 'failed', message: 'boom' })).body.action.status).toBe('failed');
    expect((await ack('act-999', { status: 'failed' })).status).toBe(404);
    // Another user's device of the same id is not this one.
    const other = await call('GET', `/api/devices/actions${q}`, { token: admin });
    expect(other.status).toBe(404);

    const listed = (await call('GET', '/api/devices/actions/u-ada/dev-1', { token: admin })).body.actions;
    expect(listed.map((a: { id: string; status: string }) => [a.id, a.status])).toEqual([[a2.id, 'failed'], [a1.id, 'acknowledged']]);
    for (const [limit, ids] of [['1', [a2.id]], ['0', []], ['9', [a2.id, a1.id]]] as const) {
      const page = (await call('GET', `/api/devices/actions/u-ada/dev-1?limit=${limit}`, { token: admin })).body.actions;
      expect(page.map((a: { id: string }) => a.id)).toEqual(ids);
    }
    await call('POST', '/api/devices/audit', { token: t, body: { deviceId: 'dev-1', events: [{ type: 'native_client_enrolled', at: '2026-12-18T00:00:00Z', details: { platform: 'linux' } }] } });
    expect((await call('GET', '/api/devices/audit/u-ada/dev-1', { token: admin })).body.events).toEqual([{ type: 'native_client_enrolled', at: '2026-12-18T00:00:00Z', details: { platform: 'linux' } }]);
  });

  it('gives a device enrolled after a configuration change the configured policy, and leaves enrolled ones alone', async () => {
    const t = (await login()).token;
    const enrol = (deviceId: string) => call('POST', '/api/devices/enroll', { token: t, body: { deviceId, runtime: 'native-shell', platform: 'linux', hostname: 'box', appVersion: '0.0.0' } });
    await enrol('before');
    await ws.control('PATCH', '/config', { devicePolicy: { heartbeatIntervalMs: 500, shellCapabilities: { nativeAutostart: true } } });
    expect((await enrol('after')).body.policy).toMatchObject({ heartbeatIntervalMs: 500, policyRefreshIntervalMs: 30000, shellCapabilities: { nativeAutostart: true, nativeFileDrop: true } });
    expect((await call('GET', '/api/devices/policy?deviceId=before', { token: t })).body.policy.heartbeatIntervalMs).toBe(15000);
  });
});

describe('the Nextcloud status', () => {
  it('answers the linked account of the signed-in user only, and nothing when the integration is off', async () => {
    const connection = { provider: 'nextcloud', baseUrl: 'https://cloud.example', accountId: 'ada', accountDisplayName: 'Ada Lovelace', connectedAt: '2026-12-18T00:00:00Z', expiresAt: null };
    await ws.control('PATCH', '/config', { nextcloud: { connections: { ada: connection } } });
    const ada = (await login()).token;
    const admin = (await login('admin', 'admin-password-1')).token;
    expect((await call('GET', '/api/auth/nextcloud/status')).status).toBe(401);
    expect((await call('GET', '/api/auth/nextcloud/status', { token: ada })).body).toEqual({ enabled: true, connected: true, connection });
    expect((await call('GET', '/api/auth/nextcloud/status', { token: admin })).body).toEqual({ enabled: true, connected: false, connection: null });
    await ws.control('PATCH', '/config', { nextcloud: { enabled: false } });
    expect((await call('GET', '/api/auth/nextcloud/status', { token: ada })).body).toEqual({ enabled: false, connected: false, connection: null });
  });
});

describe('AI keys and preferences', () => {
  it('keeps a personal key per provider and answers only its last four characters', async () => {
    const t = (await login()).token;
    expect((await call('GET', '/api/ai/keys', { token: t })).body).toEqual({ enabled: true, keys: [] });
    expect((await call('POST', '/api/ai/keys', { token: t, body: { provider: 'custom', apiKey: 'sk-short' } })).body.errors).toEqual(['baseUrl must be an http(s) address']);
    expect((await call('POST', '/api/ai/keys', { token: t, body: { provider: 'openai', apiKey: 'sk-live-0123456789abcd', label: 'Work' } })).status).toBe(201);
    const listed = await call('GET', '/api/ai/keys', { token: t });
    expect(listed.body.keys).toEqual([{ provider: 'openai', label: 'Work', last4: 'abcd', baseUrl: '' }]);
    expect(JSON.stringify(listed.body)).not.toContain('0123456789');
    expect((await call('DELETE', '/api/ai/keys/openai', { token: t })).status).toBe(204);
    expect((await call('DELETE', '/api/ai/keys/openai', { token: t })).status).toBe(404);
  });

  it('checks and stores the preferences per user', async () => {
    const t = (await login()).token;
    expect((await call('GET', '/api/ai/prefs', { token: t })).body).toEqual({ personalMonthlyUsdCap: null, defaultSource: null });
    expect((await call('PUT', '/api/ai/prefs', { token: t, body: { personalMonthlyUsdCap: -1, defaultSource: null } })).status).toBe(400);
    expect((await call('PUT', '/api/ai/prefs', { token: t, body: { personalMonthlyUsdCap: 20, defaultSource: 'local' } })).status).toBe(200);
    expect((await call('GET', '/api/ai/prefs', { token: t })).body).toEqual({ personalMonthlyUsdCap: 20, defaultSource: 'local' });
    const admin = (await login('admin', 'admin-password-1')).token;
    expect((await call('GET', '/api/ai/prefs', { token: admin })).body.personalMonthlyUsdCap).toBeNull();
  });
});

describe('faults and the request log', () => {
  it.each([
    ['a status and body', { status: 503, body: { error: 'down' } }, { status: 503, body: { error: 'down' } }],
    ['a text body', { status: 500, body: 'plain failure' }, { status: 500, body: 'plain failure' }],
    ['a 409 for one path only', { status: 409, body: { error: 'conflict' }, path: '/api/files/*welcome.txt' }, { status: 409, body: { error: 'conflict' } }],
  ])('answers with %s instead of the route', async (_, spec, expected) => {
    const t = (await login()).token;
    await ws.fault({ path: '/api/files/*', method: 'GET', ...spec });
    const r = await call('GET', file('/home/user/Documents/welcome.txt'), { token: t });
    expect({ status: r.status, body: r.body }).toEqual(expected);
    // Other methods are untouched.
    expect((await call('PUT', file('/home/user/Documents/welcome.txt'), { token: t, body: { content: 'x' } })).status).toBe(200);
  });

  it('faults only as many times as asked, then answers normally', async () => {
    await ws.fault({ path: '/api/auth/providers', status: 502, times: 2 });
    const statuses = [];
    for (let i = 0; i < 3; i++) statuses.push((await call('GET', '/api/auth/providers')).status);
    expect(statuses).toEqual([502, 502, 200]);
  });

  it('delays an answer behind later ones', async () => {
    await ws.fault({ path: '/api/auth/providers', delayMs: 400 });
    const order: string[] = [];
    const slow = call('GET', '/api/auth/providers').then((r) => order.push(`slow ${r.status}`));
    await new Promise((r) => setTimeout(r, 50));
    await call('POST', '/api/auth/login', { body: { username: 'ada', password: 'ada-password-12' } }).then((r) => order.push(`fast ${r.status}`));
    await slow;
    expect(order).toEqual(['fast 200', 'slow 200']);
  });

  it('holds an answer open until reset, and destroys a connection', async () => {
    await ws.fault({ path: '/api/auth/me', hang: true });
    await ws.fault({ path: '/api/auth/refresh', destroy: true });
    let settled = false;
    const held = fetch(`${proc.origin}/api/auth/me`).then(
      () => 'answered',
      () => 'failed',
    );
    void held.then(() => (settled = true));
    await expect(fetch(`${proc.origin}/api/auth/refresh`, { method: 'POST' })).rejects.toThrow(TypeError);
    // Both requests were received; the held one is still open.
    await expect.poll(async () => (await ws.requests({ path: '/api/auth/me' })).length).toBe(1);
    expect(settled).toBe(false);
    await ws.reset();
    expect(await held).toBe('failed');
  });

  it('records method, path, query, headers and body, but not its own control calls', async () => {
    const t = (await login()).token;
    await call('PUT', file('/home/user/a.txt') + '?x=1', { token: t, body: { content: 'a', appId: 'notes' } });
    const log = await ws.requests({ method: 'PUT' });
    expect(log).toHaveLength(1);
    expect(log[0]).toMatchObject({ method: 'PUT', path: '/api/files/%2Fhome%2Fuser%2Fa.txt', query: { x: '1' }, body: { content: 'a', appId: 'notes' } });
    expect(log[0]!.headers.authorization).toBe(`Bearer ${t}`);
    expect((await ws.requests()).map((r) => r.method)).toEqual(['POST', 'PUT']);
    await ws.clearRequests();
    expect(await ws.requests()).toEqual([]);
  });

  it('answers the page\'s preflight from another origin', async () => {
    const r = await fetch(`${proc.origin}/api/session/state`, {
      method: 'OPTIONS',
      headers: { origin: 'http://127.0.0.1:1234', 'access-control-request-method': 'PUT', 'access-control-request-headers': 'authorization, content-type, x-session-device-id' },
    });
    expect(r.status).toBe(204);
    expect(r.headers.get('access-control-allow-origin')).toBe('http://127.0.0.1:1234');
    expect(r.headers.get('access-control-allow-methods')).toContain('PUT');
    expect(r.headers.get('access-control-allow-headers')).toContain('x-session-device-id');
  });
});

describe('instances', () => {
  it('keep state of their own, and a suspended one refuses connections until it resumes with its state', async () => {
    const inst = await ws.instance({ config: { providers: { oidc: { enabled: true } } } });
    try {
      expect((await call('GET', '/api/auth/providers', { base: inst.origin })).body.oidc.enabled).toBe(true);
      expect((await call('GET', '/api/auth/providers')).body.oidc.enabled).toBe(false);
      const t = (await call('POST', '/api/auth/login', { base: inst.origin, body: { username: 'ada', password: 'ada-password-12' } })).body.token;
      expect((await call('GET', '/api/auth/me', { token: t })).status).toBe(401);

      await inst.suspend();
      await expect(fetch(`${inst.origin}/api/auth/me`)).rejects.toThrow(TypeError);
      await inst.resume();
      expect((await call('GET', '/api/auth/me', { base: inst.origin, token: t })).status).toBe(200);
      // A reset goes back to the instance's own seed.
      await inst.reset();
      expect((await call('GET', '/api/auth/providers', { base: inst.origin })).body.oidc.enabled).toBe(true);
    } finally {
      await inst.close();
    }
    await expect(fetch(`${inst.origin}/api/auth/providers`)).rejects.toThrow(TypeError);
  });
});

describe('the app registry and catalog', () => {
  it('replaces, upserts and deletes the registry list that GET serves', async () => {
    const { token } = await login();
    const a = { id: 'pwa-a', title: 'A', startUrl: 'https://a.test/' };
    expect((await call('PUT', '/api/app-registry/apps', { token, body: { apps: [a] } })).status).toBe(200);
    expect((await call('PUT', '/api/app-registry/apps/pwa-b', { token, body: { ...a, id: 'pwa-a' } })).status).toBe(400);
    await call('PUT', '/api/app-registry/apps/pwa-b', { token, body: { ...a, id: 'pwa-b' } });
    expect((await call('DELETE', '/api/app-registry/apps/pwa-a', { token })).status).toBe(204);
    expect((await call('DELETE', '/api/app-registry/apps/pwa-a', { token })).status).toBe(404);
    expect((await call('GET', '/api/app-registry/apps', { token })).body.apps.map((x: { id: string }) => x.id)).toEqual(['pwa-b']);
    expect((await call('GET', '/api/app-registry/apps')).status).toBe(401);
  });

  it('lets only catalog administrators edit the catalog, which anyone may read', async () => {
    const { token } = await login();
    const entry = { id: 'notes', title: 'Notes', appType: 'web-app' };
    expect((await call('PUT', '/api/app-registry/catalog/notes', { token, body: entry })).status).toBe(403);
    await ws.control('POST', '/users', { username: 'cat', password: 'cat-password-123', roles: ['user', 'app_registry_admin'] });
    const admin = (await login('cat', 'cat-password-123')).token;
    expect((await call('PUT', '/api/app-registry/catalog/notes', { token: admin, body: { ...entry, title: ' ' } })).status).toBe(400);
    expect((await call('PUT', '/api/app-registry/catalog/notes', { token: admin, body: entry })).status).toBe(200);
    expect((await call('GET', '/api/app-registry/catalog')).body.entries).toEqual([entry]);
    expect((await call('DELETE', '/api/app-registry/catalog/notes', { token: admin })).status).toBe(204);
    expect((await call('DELETE', '/api/app-registry/catalog/notes', { token: admin })).status).toBe(404);
  });

  it('plays a site: the page, the manifest at the named path only, and headers that refuse framing', async () => {
    await ws.control('POST', '/site', { manifest: { name: 'Fixture' }, manifestPath: '/site.webmanifest', frameBlocked: true });
    expect((await call('GET', '/manifest.json')).status).toBe(404);
    expect((await call('GET', '/site.webmanifest')).body).toEqual({ name: 'Fixture' });
    const page = await call('GET', '/');
    expect([page.status, page.headers.get('x-frame-options')]).toEqual([200, 'DENY']);
    await ws.control('POST', '/catalog', { embeddability: { 'blocked.test': 'external' } });
    expect((await call('GET', `/api/pwa/embeddability?url=${encodeURIComponent('https://blocked.test/x')}`)).body.policy).toBe('external');
    expect((await call('GET', `/api/pwa/embeddability?url=${encodeURIComponent('https://ok.test/')}`)).body.policy).toBe('iframe');
  });
});
