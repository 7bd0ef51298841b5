// The server side of a signed-in desktop: the device session that owns the
// layout, and the offline queue with its sync engine. Both run only while a
// user is signed in to a server, and stop with everything they started when
// the user signs out (this component then unmounts).
import { useEffect } from 'react';
import { notifications } from '../notifications/notifications';
import { setOfflineWriteQueue } from '../sdk/fs';
import { sendFileOperation } from '../server/fileClient';
import { bearerFor, resolveFileBaseUrl } from '../server/serverClient';
import { readString, STORAGE_KEYS, writeString } from '../storage';
import { OfflineQueue, type QueueStats } from '../sync/offlineQueue';
import { startSyncEngine, type RemoteEntry, type SyncStatus } from '../sync/syncEngine';
import { useWindowStore } from '../windows/windowStore';
import { DESKTOP_OVERLAY } from '../ui/desktopOverlay';
import '../auth/auth.css';
import { serverSessionApi, sessionDeviceId, startDeviceSession, takeOverSession, useDeviceSession, type LayoutSource } from './deviceSession';
import { useShellStatus } from './shellStatus';
import { create } from 'zustand';

export interface SyncState {
  syncStatus: SyncStatus;
  queueStats: QueueStats;
  isActive: boolean;
  syncNow(): Promise<void>;
  clearOfflineQueue(): Promise<void>;
}

const NO_STATS: QueueStats = { pending: 0, failed: 0, oldestQueuedAt: null };

export const useOfflineSync = create<SyncState>(() => ({
  syncStatus: 'idle',
  queueStats: NO_STATS,
  isActive: false,
  syncNow: async () => undefined,
  clearOfflineQueue: async () => undefined,
}));

const windowLayout: LayoutSource = {
  current: () => {
    const s = useWindowStore.getState();
    return { windows: s.windows, activeWindowId: s.activeWindowId };
  },
  replace: (layout) => useWindowStore.getState().replaceDesktopState(layout),
  subscribe: (listener) =>
    useWindowStore.subscribe((s, prev) => {
      if (s.windows !== prev.windows || s.activeWindowId !== prev.activeWindowId) listener();
    }),
};

let queue: OfflineQueue | null = null;

function startOfflineSync(token: string, userId: string, identity: string | null): () => void {
  writeString(STORAGE_KEYS.featureOfflineQueue, 'true');
  queue ??= new OfflineQueue();
  const q = queue;
  const publishStats = (stats: QueueStats) => useOfflineSync.setState({ queueStats: stats });
  const unsubscribe = q.subscribe((event) => publishStats(event.stats));
  void q.stats(userId).then(publishStats);

  let engine: ReturnType<typeof startSyncEngine> | null = null;
  // Replay goes where the writes go, so that it starts exactly when they do.
  if (readString(STORAGE_KEYS.featureServerFileWrites) !== 'false') {
    const baseUrl = resolveFileBaseUrl();
    engine = startSyncEngine(
      {
        queue: q,
        userId,
        send: (op) => sendFileOperation(op, { token, identity, baseUrl }),
        list: async (directory): Promise<RemoteEntry[] | null> => {
          const url = `${baseUrl}/api/files/list${encodeURIComponent(directory)}`;
          const response = await fetch(url, { headers: bearerFor(url, token) });
          if (!response.ok) return null;
          const body = (await response.json()) as { entries?: unknown };
          if (!Array.isArray(body.entries)) return null;
          return body.entries.filter((e): e is RemoteEntry => typeof e?.name === 'string' && typeof e?.modified === 'string');
        },
        report: (n) => notifications.showFromDesktop({ title: n.title, body: n.body, variant: n.variant }),
        onStatus: (syncStatus) => useOfflineSync.setState({ syncStatus }),
        today: () => new Date().toISOString().slice(0, 10),
        now: () => new Date().toISOString(),
      },
      window,
    );
  }
  const syncNow = async () => {
    await engine?.syncNow();
  };
  setOfflineWriteQueue({
    enqueue: async (op) => {
      await q.enqueue(op, userId);
      void syncNow();
    },
  });
  useOfflineSync.setState({
    isActive: engine !== null,
    syncNow,
    clearOfflineQueue: async () => {
      await q.clear(userId);
      publishStats(NO_STATS);
    },
  });
  return () => {
    engine?.stop();
    unsubscribe();
    setOfflineWriteQueue(null);
    writeString(STORAGE_KEYS.featureOfflineQueue, 'false');
    useOfflineSync.setState({ syncStatus: 'idle', queueStats: NO_STATS, isActive: false, syncNow: async () => undefined, clearOfflineQueue: async () => undefined });
  };
}

/** Feeds the top bar from the session and the queue. */
function useTopBarStatus(): void {
  useEffect(() => {
    const push = () => {
      const d = useDeviceSession.getState();
      const o = useOfflineSync.getState();
      useShellStatus.setState({
        serverMode: true,
        sessionOwned: !d.isSessionBlocked,
        online: d.connectionState !== 'offline',
        sessionSyncing: d.connectionState === 'syncing',
        offlineChangesWaiting: d.pendingReplay,
        queue: { pending: o.queueStats.pending, failed: o.queueStats.failed, syncing: o.syncStatus === 'syncing', error: o.syncStatus === 'error' },
      });
    };
    push();
    const a = useDeviceSession.subscribe(push);
    const b = useOfflineSync.subscribe(push);
    return () => {
      a();
      b();
      useShellStatus.setState({ serverMode: false });
    };
  }, []);
}

export default function ServerRuntime({ token, userId, username }: { token: string; userId: string | null; username: string | null }) {
  useTopBarStatus();

  useEffect(() => {
    const deviceId = sessionDeviceId();
    return startDeviceSession(serverSessionApi(token, deviceId), windowLayout, deviceId, window);
    // A renewed token keeps the session running: only sign-in and sign-out restart it.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [userId]);

  useEffect(() => {
    if (!userId) return;
    return startOfflineSync(token, userId, username);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [userId]);

  return <SessionOverlay />;
}

function SessionOverlay() {
  const s = useDeviceSession();
  if (!s.isSessionBlocked) return null;
  return (
    <div className="ow-session-overlay" {...DESKTOP_OVERLAY} data-testid="session-overlay" role="dialog" aria-modal="true" aria-labelledby="ow-session-heading">
      <div className="ow-idle__card">
        <span className="ow-session-overlay__caption">Session Inactive</span>
        <h2 id="ow-session-heading" className="ow-auth__title">Another device owns this workspace</h2>
        <p className="ow-auth__subtitle">This device is read-only until you explicitly take over the active session.</p>
        <p className="ow-auth__note">{`Current device: ${s.deviceId}`}</p>
        <p className="ow-auth__note">{`Active device: ${s.activeDeviceId ?? 'unknown'}`}</p>
        {s.statusMessage && <p className="ow-auth__note">{s.statusMessage}</p>}
        <button type="button" className="ow-auth__button" disabled={s.isTakingOver} onClick={() => void takeOverSession()}>
          {s.isTakingOver ? 'Taking over…' : 'Take Over Session'}
        </button>
      </div>
    </div>
  );
}
