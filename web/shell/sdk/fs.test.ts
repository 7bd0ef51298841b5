import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
// Loaded once up front, so that each test's fresh copy after resetModules is
// quick to load even on a busy machine.
import './fs';
import { installFakePage, type FakePage } from '../testing/memoryStorage';
import type { WriteOperation } from './fs';

const QUEUE_KEY = 'orlinde-workspace-feature-offline-queue';
const WRITES_KEY = 'orlinde-workspace-feature-server-file-writes';

type Server = 'ok' | 'offline' | 'refuses';

let page: FakePage;
let server: Server;
let requests: Array<{ url: string; method: string; body: unknown }>;
let nativeCalls: Array<[string, unknown]>;
let queued: WriteOperation[];

async function load(shell: { native: boolean; local: boolean } = { native: false, local: false }) {
  vi.doMock('../bridge/invoke', () => ({
    invoke: (command: string, args: unknown) => (nativeCalls.push([command, args]), Promise.resolve(null)),
  }));
  vi.doMock('../bridge', async (original) => ({
    ...(await original<typeof import('../bridge')>()),
    isNativeShell: () => shell.native,
    isLocalMode: () => shell.local,
  }));
  const sdk = await import('./fs');
  sdk.setOfflineWriteQueue({ enqueue: async (op) => void queued.push(op) });
  return sdk.fs;
}

beforeEach(() => {
  vi.resetModules();
  page = installFakePage();
  server = 'ok';
  requests = [];
  nativeCalls = [];
  queued = [];
  vi.stubGlobal('fetch', (url: string, init: RequestInit) => {
    requests.push({ url, method: init.method ?? 'GET', body: JSON.parse(String(init.body)) });
    if (server === 'offline') return Promise.reject(new TypeError('Failed to fetch'));
    if (server === 'refuses') return Promise.resolve(new Response(JSON.stringify({ errors: ['locked', 'by admin'] }), { status: 423 }));
    return Promise.resolve(new Response('{}'));
  });
});

afterEach(() => {
  vi.doUnmock('../bridge');
  vi.doUnmock('../bridge/invoke');
  vi.unstubAllGlobals();
});

describe('write routing', () => {
  it.each<[string, { queue?: 'true' | 'false'; writes?: 'false'; server?: Server }, 'sent' | 'queued' | string]>([
    ['the server takes it', {}, 'sent'],
    ['the network is down, the queue is on', { queue: 'true', server: 'offline' }, 'queued'],
    ['the network is down, the queue is off', { server: 'offline' }, 'Failed to fetch'],
    ['the server refuses, the queue is on', { queue: 'true', server: 'refuses' }, 'file service request failed: locked by admin'],
    ['server writes are off, the queue is on', { queue: 'true', writes: 'false' }, 'queued'],
    ['server writes are off, the queue is off', { queue: 'false', writes: 'false' }, 'writeFile is not implemented without Phase 3 file service: /home/user/a.txt'],
  ])('%s', async (_, setup, outcome) => {
    if (setup.queue) page.storage.setItem(QUEUE_KEY, setup.queue);
    if (setup.writes) page.storage.setItem(WRITES_KEY, setup.writes);
    server = setup.server ?? 'ok';
    const fs = await load();
    const write = fs.writeFile('/home/user/a.txt', 'hi', 'text-editor');
    if (outcome === 'sent' || outcome === 'queued') await write;
    else await expect(write).rejects.toThrow(outcome);
    expect(queued).toEqual(outcome === 'queued' ? [{ type: 'write', path: '/home/user/a.txt', content: 'hi', appId: 'text-editor' }] : []);
    expect(requests).toHaveLength(setup.writes === 'false' ? 0 : 1);
  });

  it('sends each operation to the file service with its method and body', async () => {
    const fs = await load();
    await fs.writeFile('/home/user/a b.txt', 'x', 'text-editor');
    await fs.mkdir('/home/user/new', 'text-editor');
    await fs.delete('/home/user/old', 'text-editor');
    await fs.rename('/home/user/x.txt', 'y.txt', 'text-editor');
    const base = { appId: 'text-editor', actor: 'text-editor', identity: null };
    expect(requests).toEqual([
      { url: 'http://127.0.0.1:5173/api/files/%2Fhome%2Fuser%2Fa%20b.txt', method: 'PUT', body: { ...base, content: 'x' } },
      { url: 'http://127.0.0.1:5173/api/files/%2Fhome%2Fuser%2Fnew', method: 'POST', body: base },
      { url: 'http://127.0.0.1:5173/api/files/%2Fhome%2Fuser%2Fold', method: 'DELETE', body: base },
      { url: 'http://127.0.0.1:5173/api/files/%2Fhome%2Fuser%2Fx.txt', method: 'PATCH', body: { ...base, newName: 'y.txt' } },
    ]);
  });

  it('checks fs.write first, and in local mode writes through the native commands', async () => {
    page.storage.setItem(QUEUE_KEY, 'true');
    const fs = await load({ native: true, local: true });
    await expect(fs.mkdir('/home/user/new', 'photos')).rejects.toThrow('Permission denied: "photos" lacks capability "fs.write"');
    await fs.rename('/home/user/x.txt', 'y.txt', 'files');
    expect(nativeCalls).toEqual([['native_rename_path', { path: '/home/user/x.txt', newName: 'y.txt' }]]);
    expect(requests).toEqual([]);
    expect(queued).toEqual([]);
  });

  // Apps that attach drive files read them through the SDK in the native shell.
  it.each([
    ['ai-chat', null],
    ['mail', null],
    ['calendar', 'Permission denied: "calendar" lacks capability "fs.read"'],
  ])('reads file bytes for %s only with fs.read', async (appId, refusal) => {
    const fs = await load({ native: true, local: true });
    const read = fs.readFileBytes('/home/user/notes.txt', appId);
    if (refusal) await expect(read).rejects.toThrow(refusal);
    else await read;
    expect(nativeCalls.length).toBe(refusal ? 0 : 1);
  });

  it('refuses a relative path before anything is sent', async () => {
    const fs = await load();
    await expect(fs.delete('home/user/a', 'files')).rejects.toThrow('Path must be absolute: home/user/a');
    expect(requests).toEqual([]);
  });
});

describe('ISO times of native listings', () => {
  it('match the platform text for edge and random times', async () => {
    const { isoTime } = await import('./fs');
    const DAY = 86_400_000;
    const times = [0, 1, 999, 1000, DAY - 1, DAY, 951_782_400_000 /* 2000-02-29 */, 1_766_000_000_123, 253_402_300_799_999, 253_402_300_800_000, -1, -DAY - 7, 1.5];
    for (let i = 0; i < 2000; i++) times.push(Math.floor(Math.random() * 4_102_444_800_000));
    for (const ms of times) expect(isoTime(ms)).toBe(new Date(ms).toISOString());
  });
});
