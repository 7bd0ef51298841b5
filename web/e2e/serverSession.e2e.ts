// A signed-in desktop against a workspace server on loopback: one device owns
// the session and another takes it over; file writes made offline are queued
// and replayed once; conflicts leave a copy.
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { serveFixture } from './buildFixture';
import { openDesktop, startHarness, type Desktop, type Harness } from './harness';
import type { StaticServer } from './staticServer';
import { startTestServer, type TestServer } from './testServer';

let h: Harness;
let fixture: StaticServer;
let server: TestServer;
let owner: string | null;
let layout: unknown;
let files: Map<string, string>;
let conflicts: Set<string>;

beforeAll(async () => {
  h = await startHarness();
  fixture = await serveFixture('desktop');
  h.server = fixture;
  server = await startTestServer();
  fixture.setBackend(server.origin);
});
afterAll(async () => {
  await server?.close();
  await fixture?.close();
  await h?.close();
});

const ann = { id: 'u-ann', username: 'ann', displayName: 'Ann Lee', roles: ['user'] };
const hours = (n: number) => new Date(Date.now() + n * 3_600_000).toISOString();
const session = { 'orlinde-workspace-auth-session': JSON.stringify({ token: 'tok-ann', user: ann, issuedAt: hours(0), expiresAt: hours(8), authProvider: 'password' }) };
const device = (req: { headers: Record<string, unknown> }) => String(req.headers['x-session-device-id'] ?? '');

let open: Desktop[] = [];
afterEach(async () => {
  for (const d of open) await d.close();
  open = [];
  server.requests.length = 0;
});

function routes(): void {
  owner = null;
  layout = null;
  files = new Map();
  conflicts = new Set();
  server.on('GET', '/api/auth/providers', { body: { password: { enabled: true }, authPolicy: { idleTimeoutMinutes: 0 } } });
  server.on('GET', '/api/auth/me', { body: { user: ann, issuedAt: hours(0), expiresAt: hours(8), authProvider: 'password' } });
  server.on('GET', '/api/session/state', (req) => {
    owner ??= device(req);
    return { body: { state: layout, activeDeviceId: owner, isActiveDevice: owner === device(req) } };
  });
  server.on('PUT', '/api/session/state', (req) => {
    if (owner && owner !== device(req)) return { status: 409, body: { error: 'session_active_elsewhere', activeDeviceId: owner } };
    owner = device(req);
    layout = (req.json() as { state: unknown }).state;
    return { body: { state: layout, activeDeviceId: owner } };
  });
  server.on('POST', '/api/session/takeover', (req) => {
    owner = (req.json() as { deviceId: string }).deviceId;
    return { body: { activeDeviceId: owner } };
  });
  server.on('GET', '/api/files/:path', () => ({ body: { entries: [] } }));
  server.on('PUT', '/api/files/:path', (req, { path }) => {
    if (conflicts.has(path!)) return { status: 409, body: { error: 'changed on the server' } };
    files.set(path!, (req.json() as { content: string }).content);
    return { body: { ok: true } };
  });
}

async function signedIn(): Promise<Desktop> {
  const d = await openDesktop(h, { browser: true, serverAuth: 'through', storage: session });
  open.push(d);
  return d;
}

const deviceIdOf = (d: Desktop) => d.storage('orlinde-workspace-session-device-id');

/** Waits for two more session polls of a device: over two seconds of its timers have run. */
async function twoPollsOf(id: string | null): Promise<void> {
  const polls = () => server.requests.filter((r) => r.method === 'GET' && r.path === '/api/session/state' && device(r) === id).length;
  const seen = polls();
  await expect.poll(polls, { timeout: 20_000 }).toBeGreaterThanOrEqual(seen + 2);
}

describe('one device owns the session', () => {
  it('the second device is blocked; taking over moves the block to the first within a poll', async () => {
    routes();
    const a = await signedIn();
    await expect.poll(() => a.page.getByTestId('connection-badge').textContent()).toBe('Session synced');
    const idA = await deviceIdOf(a);
    const b = await signedIn();
    const overlayB = b.page.getByTestId('session-overlay');
    await overlayB.waitFor();
    expect(await overlayB.textContent()).toContain('Another device owns this workspace');
    expect(await overlayB.textContent()).toContain(`Active device: ${idA}`);
    expect(await b.page.getByTestId('connection-badge').textContent()).toBe('Session inactive');
    await b.page.getByRole('button', { name: 'Take Over Session' }).click();
    await overlayB.waitFor({ state: 'detached' });
    await a.page.getByTestId('session-overlay').waitFor();
    expect(owner).toBe(await deviceIdOf(b));
    // The blocked device writes nothing: a window it opens stays its own.
    const putsBefore = server.requests.filter((r) => r.method === 'PUT' && r.path === '/api/session/state' && device(r) === idA).length;
    await a.page.evaluate(() => (window as unknown as { fixture: { useWindowStore: { getState(): { openApp(id: string): void } } } }).fixture.useWindowStore.getState().openApp('calculator'));
    await twoPollsOf(idA);
    const putsAfter = server.requests.filter((r) => r.method === 'PUT' && r.path === '/api/session/state' && device(r) === idA).length;
    expect(putsAfter).toBe(putsBefore);
  });
});

type FixturePage = { fixture: { fs: { writeFile(p: string, c: string, app: string): Promise<void> }; useOfflineSync: { getState(): { queueStats: { pending: number } } } } };

describe('offline writes', () => {
  it('are queued while the network is down and replayed once when it returns', async () => {
    routes();
    const d = await signedIn();
    await expect.poll(() => d.page.getByTestId('connection-badge').textContent()).toBe('Session synced');
    await d.context.setOffline(true);
    await d.page.evaluate(() => (window as unknown as FixturePage).fixture.fs.writeFile('/home/user/notes.txt', 'written offline', 'text-editor'));
    await expect.poll(() => d.page.getByTestId('queue-badge').textContent()).toMatch(/1 queued$/);
    await d.context.setOffline(false);
    await expect.poll(() => files.get('/home/user/notes.txt')).toBe('written offline');
    await expect.poll(() => d.page.getByTestId('queue-badge').count()).toBe(0);
    await twoPollsOf(await deviceIdOf(d));
    expect(server.requests.filter((r) => r.method === 'PUT' && r.path.startsWith('/api/files/'))).toHaveLength(1);
  });

  it('a conflict on replay keeps the content in a dated copy and says so', async () => {
    routes();
    conflicts.add('/home/user/plan.md');
    const d = await signedIn();
    await expect.poll(() => d.page.getByTestId('connection-badge').textContent()).toBe('Session synced');
    await d.context.setOffline(true);
    await d.page.evaluate(() => (window as unknown as FixturePage).fixture.fs.writeFile('/home/user/plan.md', 'my version', 'text-editor'));
    await d.context.setOffline(false);
    const today = new Date().toISOString().slice(0, 10);
    await expect.poll(() => files.get(`/home/user/plan (conflicted copy ${today}).md`)).toBe('my version');
    await d.page.getByText('Conflict detected for /home/user/plan.md. Conflict copy created.').first().waitFor();
    await expect.poll(() => d.page.evaluate(() => (window as unknown as FixturePage).fixture.useOfflineSync.getState().queueStats.pending)).toBe(0);
  });
});
