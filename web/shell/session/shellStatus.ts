// What the top bar shows about the session and the offline queue. The session
// and sync services fill this in; until then the device owns its session and
// nothing is queued, and the browser's own online flag is followed.
import { create } from 'zustand';

export interface ShellStatus {
  /** Signed in to a workspace server: only then has the session a state to show. */
  serverMode: boolean;
  /** Whether this device holds the user's active session. */
  sessionOwned: boolean;
  online: boolean;
  /** The session is being synchronised with the server. */
  sessionSyncing: boolean;
  /** Changes made offline that wait to be sent. */
  offlineChangesWaiting: boolean;
  queue: { pending: number; failed: number; syncing: boolean; error: boolean };
}

export const useShellStatus = create<ShellStatus>(() => ({
  serverMode: false,
  sessionOwned: true,
  online: typeof navigator === 'undefined' ? true : navigator.onLine !== false,
  sessionSyncing: false,
  offlineChangesWaiting: false,
  queue: { pending: 0, failed: 0, syncing: false, error: false },
}));

export function followOnlineState(): () => void {
  const update = () => useShellStatus.setState({ online: navigator.onLine !== false });
  window.addEventListener('online', update);
  window.addEventListener('offline', update);
  return () => {
    window.removeEventListener('online', update);
    window.removeEventListener('offline', update);
  };
}

export type BadgeTone = 'amber' | 'red' | 'blue' | 'green';

export interface Badge {
  text: string;
  tone: BadgeTone;
  title?: string;
}

export function connectionBadge(s: ShellStatus): Badge | null {
  if (!s.serverMode) return null;
  if (!s.sessionOwned) return { text: 'Session inactive', tone: 'amber' };
  if (!s.online) return { text: s.offlineChangesWaiting ? 'Offline sync queued' : 'Offline', tone: 'red' };
  if (s.sessionSyncing) return { text: 'Syncing session', tone: 'blue' };
  return { text: 'Session synced', tone: 'green' };
}

/** The queue badge, shown only while file operations wait. */
export function queueBadge(q: ShellStatus['queue']): Badge | null {
  if (q.pending <= 0) return null;
  const tone: BadgeTone = q.error ? 'red' : q.syncing ? 'blue' : 'amber';
  const failed = q.failed > 0 ? `, ${q.failed} failed` : '';
  return {
    text: `${q.syncing ? '⟳' : '⏳'} ${q.pending} queued`,
    tone,
    title: `${q.pending} file operation(s) queued${failed}`,
  };
}
