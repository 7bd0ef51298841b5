// One device at a time owns a user's desktop layout on the server. This
// device restores the layout at sign-in, writes each change back, polls to
// learn whether another device took the workspace over, keeps a change made
// offline until it can be sent, and can take the session over itself.
import { create } from 'zustand';
import { apiUrl, requestFailed, resolveSessionBaseUrl, sessionHeaders } from '../server/serverClient';
import { readString, STORAGE_KEYS, writeString } from '../storage';

export const WRITE_DELAY_MS = 400;
export const POLL_INTERVAL_MS = 2000;
export const ACTIVE_ELSEWHERE = 'This session is active on another device.';
export const OFFLINE_MESSAGE = 'Session sync offline. Changes will replay when connection returns.';
export const RESTORE_UNAVAILABLE = 'Session restore unavailable.';

export type ConnectionState = 'connected' | 'syncing' | 'offline';

export interface LayoutSnapshot {
  windows: unknown[];
  activeWindowId: number | null;
}

// ---- device id ----------------------------------------------------------------------------

function randomId(): string {
  const uuid = globalThis.crypto?.randomUUID?.();
  if (uuid) return uuid;
  const rest = Array.from({ length: 8 }, () => Math.floor(Math.random() * 36).toString(36)).join('');
  return `device-${Date.now().toString(36)}-${rest}`;
}

export function sessionDeviceId(): string {
  const stored = (readString(STORAGE_KEYS.sessionDeviceId) ?? '').trim();
  if (stored) return stored;
  const id = randomId();
  writeString(STORAGE_KEYS.sessionDeviceId, id);
  return id;
}

// ---- layouts ------------------------------------------------------------------------------

const isNum = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);

/**
 * The server's layout as this desktop can show it: windows missing a field
 * are dropped; a workspace number outside 1–6 becomes 1 and an unknown snap
 * side none, so a layout restores whole even when written by another version.
 */
export function restoredLayout(raw: unknown): LayoutSnapshot {
  const r = (typeof raw === 'object' && raw !== null ? raw : {}) as Record<string, unknown>;
  const windows = (Array.isArray(r.windows) ? r.windows : []).flatMap((w) => {
    if (typeof w !== 'object' || w === null) return [];
    const x = w as Record<string, unknown>;
    if (![x.id, x.x, x.y, x.width, x.height, x.zIndex].every(isNum)) return [];
    if (typeof x.appId !== 'string' || typeof x.title !== 'string') return [];
    if (typeof x.minimized !== 'boolean' || typeof x.maximized !== 'boolean') return [];
    const workspaceId = Number.isInteger(x.workspaceId) && (x.workspaceId as number) >= 1 && (x.workspaceId as number) <= 6 ? x.workspaceId : 1;
    const snapped = x.snapped === 'left' || x.snapped === 'right' ? x.snapped : null;
    return [{ ...x, workspaceId, snapped, preSnapGeometry: null }];
  });
  return { windows, activeWindowId: isNum(r.activeWindowId) ? r.activeWindowId : null };
}

/** Equal layouts whatever order their keys were written in (the server may reorder them). */
export function sameValue(a: unknown, b: unknown): boolean {
  if (a === b) return true;
  if (typeof a !== 'object' || typeof b !== 'object' || a === null || b === null) return false;
  if (Array.isArray(a) !== Array.isArray(b)) return false;
  if (Array.isArray(a)) {
    const bb = b as unknown[];
    return a.length === bb.length && a.every((v, i) => sameValue(v, bb[i]));
  }
  const ka = Object.keys(a).filter((k) => (a as Record<string, unknown>)[k] !== undefined);
  const kb = Object.keys(b).filter((k) => (b as Record<string, unknown>)[k] !== undefined);
  return ka.length === kb.length && ka.every((k) => sameValue((a as Record<string, unknown>)[k], (b as Record<string, unknown>)[k]));
}

// ---- server calls -------------------------------------------------------------------------

export class ActiveElsewhereError extends Error {
  readonly code = 'session_active_elsewhere';
  constructor(readonly activeDeviceId: string | null) {
    super(ACTIVE_ELSEWHERE);
  }
}

export interface SessionApi {
  fetch(): Promise<{ state: unknown; activeDeviceId: string | null; isActiveDevice: boolean }>;
  put(state: LayoutSnapshot): Promise<{ state: unknown; activeDeviceId: string | null }>;
  takeOver(): Promise<{ activeDeviceId: string | null }>;
}

async function call(method: string, path: string, token: string, deviceId: string, body?: unknown): Promise<{ status: number; json: Record<string, unknown> }> {
  const response = await fetch(apiUrl(resolveSessionBaseUrl(), path), {
    method,
    headers: sessionHeaders(token, deviceId),
    body: body === undefined ? null : JSON.stringify(body),
  });
  const json = (await response.json().catch(() => null)) as Record<string, unknown> | null;
  return { status: response.status, json: json && typeof json === 'object' ? json : {} };
}

const textOrNull = (v: unknown) => (typeof v === 'string' && v ? v : null);

export function serverSessionApi(token: string, deviceId: string): SessionApi {
  return {
    async fetch() {
      const { status, json } = await call('GET', '/api/session/state', token, deviceId);
      if (status < 200 || status >= 300) throw requestFailed('session state fetch', status);
      return { state: json.state, activeDeviceId: textOrNull(json.activeDeviceId), isActiveDevice: json.isActiveDevice !== false };
    },
    async put(state) {
      const { status, json } = await call('PUT', '/api/session/state', token, deviceId, { deviceId, state });
      if (status === 409) throw new ActiveElsewhereError(textOrNull(json.activeDeviceId));
      if (status < 200 || status >= 300) throw requestFailed('session state persist', status);
      return { state: json.state ?? state, activeDeviceId: textOrNull(json.activeDeviceId) };
    },
    async takeOver() {
      const { status, json } = await call('POST', '/api/session/takeover', token, deviceId, { deviceId });
      if (status < 200 || status >= 300) throw requestFailed('session takeover', status);
      return { activeDeviceId: textOrNull(json.activeDeviceId) };
    },
  };
}

// ---- the session's state ------------------------------------------------------------------

export interface DeviceSessionState {
  active: boolean;
  ready: boolean;
  deviceId: string;
  activeDeviceId: string | null;
  isSessionBlocked: boolean;
  isTakingOver: boolean;
  connectionState: ConnectionState;
  pendingReplay: boolean;
  statusMessage: string | null;
}

const IDLE: Omit<DeviceSessionState, 'deviceId'> = {
  active: false,
  ready: false,
  activeDeviceId: null,
  isSessionBlocked: false,
  isTakingOver: false,
  connectionState: 'connected',
  pendingReplay: false,
  statusMessage: null,
};

export const useDeviceSession = create<DeviceSessionState>(() => ({ ...IDLE, deviceId: '' }));

export interface LayoutSource {
  current(): LayoutSnapshot;
  replace(layout: LayoutSnapshot): void;
  subscribe(listener: () => void): () => void;
}

/**
 * Runs the session for one signed-in user until the returned stop is called
 * (sign-out). Nothing of it outlives stop: no timer fires, no answer lands.
 */
export function startDeviceSession(api: SessionApi, layout: LayoutSource, deviceId: string, onlineEvents: EventTarget | null): () => void {
  const set = (patch: Partial<DeviceSessionState>) => {
    if (!stopped) useDeviceSession.setState(patch);
  };
  const get = useDeviceSession.getState;
  let stopped = false;
  let lastKnown: unknown = null;
  let pending: LayoutSnapshot | null = null;
  let writeTimer: ReturnType<typeof setTimeout> | null = null;
  let pollTimer: ReturnType<typeof setTimeout> | null = null;
  let writing = false;

  useDeviceSession.setState({ ...IDLE, active: true, deviceId });

  const block = (activeDeviceId: string | null) =>
    set({ isSessionBlocked: true, activeDeviceId: activeDeviceId ?? 'unknown-device', connectionState: 'connected', statusMessage: ACTIVE_ELSEWHERE });

  async function write(snapshot: LayoutSnapshot): Promise<void> {
    if (stopped || get().isSessionBlocked || get().isTakingOver) return;
    if (sameValue(snapshot, lastKnown)) {
      pending = null;
      set({ pendingReplay: false });
      return;
    }
    writing = true;
    set({ connectionState: 'syncing' });
    try {
      const answer = await api.put(snapshot);
      if (stopped) return;
      lastKnown = answer.state;
      pending = null;
      set({ pendingReplay: false, activeDeviceId: answer.activeDeviceId, connectionState: 'connected', statusMessage: null });
    } catch (e) {
      if (stopped) return;
      if (e instanceof ActiveElsewhereError) {
        block(e.activeDeviceId);
      } else {
        pending = snapshot;
        set({ pendingReplay: true, connectionState: 'offline', statusMessage: OFFLINE_MESSAGE });
      }
    } finally {
      writing = false;
    }
  }

  const onLayoutChange = () => {
    const s = get();
    if (!s.ready || s.isSessionBlocked || s.isTakingOver) return;
    if (writeTimer !== null) clearTimeout(writeTimer);
    writeTimer = setTimeout(() => {
      writeTimer = null;
      void write(layout.current());
    }, WRITE_DELAY_MS);
  };

  async function poll(): Promise<void> {
    pollTimer = null;
    if (stopped) return;
    if (!get().isTakingOver) {
      try {
        const answer = await api.fetch();
        if (stopped) return;
        set({ connectionState: writing ? 'syncing' : 'connected', activeDeviceId: answer.activeDeviceId });
        if (answer.isActiveDevice) {
          set({ isSessionBlocked: false, statusMessage: pending ? get().statusMessage : null });
          if (pending && !writing) await write(pending);
        } else {
          block(answer.activeDeviceId);
        }
      } catch {
        set({ connectionState: 'offline' });
      }
    }
    if (!stopped) pollTimer = setTimeout(() => void poll(), POLL_INTERVAL_MS);
  }

  const onOnline = () => {
    if (pending && !get().isSessionBlocked && !writing) void write(pending);
  };

  const unsubscribe = layout.subscribe(onLayoutChange);
  onlineEvents?.addEventListener('online', onOnline);

  void (async () => {
    try {
      const answer = await api.fetch();
      if (stopped) return;
      const restored = restoredLayout(answer.state);
      layout.replace(restored);
      lastKnown = layout.current();
      set({ activeDeviceId: answer.activeDeviceId });
      if (!answer.isActiveDevice) block(answer.activeDeviceId);
    } catch {
      if (stopped) return;
      lastKnown = null;
      set({ isSessionBlocked: false, connectionState: 'offline', statusMessage: RESTORE_UNAVAILABLE });
    }
    set({ ready: true });
    if (!stopped) pollTimer = setTimeout(() => void poll(), POLL_INTERVAL_MS);
  })();

  takeOverImpl = async () => {
    if (stopped || get().isTakingOver) return;
    set({ isTakingOver: true });
    try {
      const answer = await api.takeOver();
      if (stopped) return;
      set({ isSessionBlocked: false, activeDeviceId: answer.activeDeviceId, statusMessage: null });
      const snapshot = layout.current();
      const saved = await api.put(snapshot);
      if (stopped) return;
      lastKnown = saved.state;
      pending = null;
      set({ pendingReplay: false, connectionState: 'connected' });
    } catch (e) {
      if (stopped) return;
      set({ statusMessage: e instanceof Error && e.message ? e.message : 'Session takeover failed.' });
    } finally {
      set({ isTakingOver: false });
    }
  };

  return () => {
    stopped = true;
    takeOverImpl = null;
    if (writeTimer !== null) clearTimeout(writeTimer);
    if (pollTimer !== null) clearTimeout(pollTimer);
    unsubscribe();
    onlineEvents?.removeEventListener('online', onOnline);
    useDeviceSession.setState({ ...IDLE, deviceId });
  };
}

let takeOverImpl: (() => Promise<void>) | null = null;

export function takeOverSession(): Promise<void> {
  return takeOverImpl ? takeOverImpl() : Promise.resolve();
}
