import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakePage } from '../testing/memoryStorage';
import {
  ACTIVE_ELSEWHERE,
  ActiveElsewhereError,
  OFFLINE_MESSAGE,
  restoredLayout,
  sameValue,
  sessionDeviceId,
  startDeviceSession,
  takeOverSession,
  useDeviceSession,
  type LayoutSnapshot,
  type LayoutSource,
  type SessionApi,
} from './deviceSession';

const win = { id: 1, appId: 'files', title: 'Files', x: 10, y: 20, width: 400, height: 300, zIndex: 100, minimized: false, maximized: false };

describe('restored layout', () => {
  it.each<[string, Record<string, unknown>, Record<string, unknown> | null]>([
    ['a whole window', win, { ...win, workspaceId: 1, snapped: null, preSnapGeometry: null }],
    ['workspace and snap side kept', { ...win, workspaceId: 4, snapped: 'left', preSnapGeometry: { x: 1 } }, { workspaceId: 4, snapped: 'left', preSnapGeometry: null }],
    ['workspace out of range reads 1', { ...win, workspaceId: 7, snapped: 'top' }, { workspaceId: 1, snapped: null }],
    ['no boolean maximized: dropped', { ...win, maximized: 'no' }, null],
    ['no number zIndex: dropped', { ...win, zIndex: '3' }, null],
    ['no title: dropped', { ...win, title: undefined }, null],
  ])('%s', (_name, raw, expected) => {
    const layout = restoredLayout({ windows: [raw], activeWindowId: 1 });
    if (expected === null) expect(layout.windows).toEqual([]);
    else expect(layout.windows[0]).toMatchObject(expected);
  });

  it('keeps a numeric active window only, and survives junk', () => {
    expect(restoredLayout({ windows: [], activeWindowId: '1' }).activeWindowId).toBeNull();
    expect(restoredLayout('junk')).toEqual({ windows: [], activeWindowId: null });
  });

  it('compares by value, whatever the order of keys', () => {
    expect(sameValue({ windows: [{ a: 1, b: [1, 2] }], activeWindowId: 1 }, { activeWindowId: 1, windows: [{ b: [1, 2], a: 1 }] })).toBe(true);
    expect(sameValue({ windows: [1, 2] }, { windows: [2, 1] })).toBe(false);
    expect(sameValue({ a: null }, { a: undefined })).toBe(false);
    expect(sameValue({ a: 1, b: undefined }, { a: 1 })).toBe(true);
  });
});

// ---- the running session -----------------------------------------------------------------

function fakeServer(owner: { id: string }) {
  const puts: LayoutSnapshot[] = [];
  let failPuts = false;
  let failFetch = false;
  const api = (deviceId: string): SessionApi => ({
    fetch: async () => {
      if (failFetch) throw new TypeError('Failed to fetch');
      return { state: { windows: [win], activeWindowId: 1 }, activeDeviceId: owner.id, isActiveDevice: owner.id === deviceId };
    },
    put: async (state) => {
      if (failPuts) throw new TypeError('Failed to fetch');
      if (owner.id !== deviceId) throw new ActiveElsewhereError(owner.id);
      puts.push(state);
      return { state: JSON.parse(JSON.stringify(state)), activeDeviceId: owner.id };
    },
    takeOver: async () => {
      owner.id = deviceId;
      return { activeDeviceId: deviceId };
    },
  });
  return { api, puts, setFailPuts: (on: boolean) => (failPuts = on), setFailFetch: (on: boolean) => (failFetch = on) };
}

function fakeLayout() {
  let current: LayoutSnapshot = { windows: [], activeWindowId: null };
  const listeners = new Set<() => void>();
  const source: LayoutSource = {
    current: () => current,
    replace: (l) => {
      current = l;
      listeners.forEach((f) => f());
    },
    subscribe: (f) => {
      listeners.add(f);
      return () => listeners.delete(f);
    },
  };
  const change = (l: LayoutSnapshot) => source.replace(l);
  return { source, change };
}

describe('device session', () => {
  beforeEach(() => {
    vi.useFakeTimers();
    installFakePage();
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.unstubAllGlobals();
  });

  it('keeps one device id', () => {
    const id = sessionDeviceId();
    expect(id).toBeTruthy();
    expect(sessionDeviceId()).toBe(id);
  });

  it('restores, writes a change once after 400 ms, and sends nothing unchanged', async () => {
    const server = fakeServer({ id: 'me' });
    const layout = fakeLayout();
    const events = new EventTarget();
    const stop = startDeviceSession(server.api('me'), layout.source, 'me', events);
    await vi.advanceTimersByTimeAsync(0);
    expect(useDeviceSession.getState()).toMatchObject({ ready: true, isSessionBlocked: false });
    expect(layout.source.current().windows).toHaveLength(1);
    // The same layout with its keys in another order is no change.
    const reordered = { activeWindowId: 1, windows: layout.source.current().windows.map((w) => ({ ...(w as object) })) };
    layout.change(reordered);
    await vi.advanceTimersByTimeAsync(500);
    expect(server.puts).toHaveLength(0);
    layout.change({ windows: [], activeWindowId: null });
    await vi.advanceTimersByTimeAsync(300);
    layout.change({ windows: [], activeWindowId: null });
    await vi.advanceTimersByTimeAsync(399);
    expect(server.puts).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(server.puts).toEqual([{ windows: [], activeWindowId: null }]);
    stop();
  });

  it('a write offline waits and is sent once the browser is online', async () => {
    const server = fakeServer({ id: 'me' });
    const layout = fakeLayout();
    const events = new EventTarget();
    const stop = startDeviceSession(server.api('me'), layout.source, 'me', events);
    await vi.advanceTimersByTimeAsync(0);
    server.setFailPuts(true);
    layout.change({ windows: [], activeWindowId: null });
    await vi.advanceTimersByTimeAsync(400);
    expect(useDeviceSession.getState()).toMatchObject({ connectionState: 'offline', pendingReplay: true, statusMessage: OFFLINE_MESSAGE });
    server.setFailPuts(false);
    events.dispatchEvent(new Event('online'));
    await vi.advanceTimersByTimeAsync(0);
    expect(server.puts).toHaveLength(1);
    expect(useDeviceSession.getState()).toMatchObject({ connectionState: 'connected', pendingReplay: false, statusMessage: null });
    stop();
  });

  it('two devices: the second is blocked at its first write, takes over, and the first is blocked at its next poll', async () => {
    const owner = { id: 'A' };
    const server = fakeServer(owner);
    const a = fakeLayout();
    const stopA = startDeviceSession(server.api('A'), a.source, 'A', null);
    await vi.advanceTimersByTimeAsync(0);
    stopA(); // one store per page: run B after A, then A again

    const b = fakeLayout();
    const stopB = startDeviceSession(server.api('B'), b.source, 'B', null);
    await vi.advanceTimersByTimeAsync(0);
    expect(useDeviceSession.getState()).toMatchObject({ isSessionBlocked: true, activeDeviceId: 'A', statusMessage: ACTIVE_ELSEWHERE });
    b.change({ windows: [], activeWindowId: null });
    await vi.advanceTimersByTimeAsync(500);
    expect(server.puts).toHaveLength(0); // a blocked device never writes
    await takeOverSession();
    expect(owner.id).toBe('B');
    expect(useDeviceSession.getState()).toMatchObject({ isSessionBlocked: false, activeDeviceId: 'B', isTakingOver: false });
    expect(server.puts).toEqual([{ windows: [], activeWindowId: null }]);
    stopB();

    const a2 = fakeLayout();
    const stopA2 = startDeviceSession(server.api('A'), a2.source, 'A', null);
    await vi.advanceTimersByTimeAsync(0);
    expect(useDeviceSession.getState().isSessionBlocked).toBe(true);
    owner.id = 'A';
    await vi.advanceTimersByTimeAsync(2000);
    expect(useDeviceSession.getState()).toMatchObject({ isSessionBlocked: false, activeDeviceId: 'A' });
    stopA2();
  });

  it('stop ends every timer: no poll after sign-out', async () => {
    const server = fakeServer({ id: 'me' });
    const fetches = vi.fn(server.api('me').fetch);
    const stop = startDeviceSession({ ...server.api('me'), fetch: fetches }, fakeLayout().source, 'me', null);
    await vi.advanceTimersByTimeAsync(4100);
    const seen = fetches.mock.calls.length;
    expect(seen).toBe(3);
    stop();
    await vi.advanceTimersByTimeAsync(10_000);
    expect(fetches.mock.calls.length).toBe(seen);
    expect(useDeviceSession.getState()).toMatchObject({ ready: false, active: false, isSessionBlocked: false });
  });

  it('a failed restore goes offline but the session becomes ready', async () => {
    const server = fakeServer({ id: 'me' });
    server.setFailFetch(true);
    const stop = startDeviceSession(server.api('me'), fakeLayout().source, 'me', null);
    await vi.advanceTimersByTimeAsync(0);
    expect(useDeviceSession.getState()).toMatchObject({ ready: true, connectionState: 'offline', statusMessage: 'Session restore unavailable.' });
    stop();
  });
});
