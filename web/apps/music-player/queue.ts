// The play queue's moves: Next, Previous and the end of an item.

export interface QueueItem {
  id: string;
  title: string;
  subtitle: string;
  kind: 'file' | 'stream';
  path?: string;
  source?: 'local' | 'workspace';
  url?: string;
}

export interface QueueState {
  length: number;
  index: number;
  shuffle: boolean;
  repeat: boolean;
}

/** The index to play after the current one; null stops playback. */
export function nextIndex(q: QueueState, random: () => number = Math.random): number | null {
  if (q.length === 0) return null;
  if (q.shuffle && q.length > 1) {
    // A random index other than the current one.
    const pick = Math.floor(random() * (q.length - 1));
    return pick >= q.index ? pick + 1 : pick;
  }
  if (q.index + 1 < q.length) return q.index + 1;
  return q.repeat ? 0 : null;
}

export const RESTART_AFTER_S = 3;

/** What Previous does: restart the current item after 3 s of play, else step back. */
export function previousMove(q: QueueState, playedSeconds: number): { restart: true } | { index: number } {
  if (playedSeconds > RESTART_AFTER_S) return { restart: true };
  if (q.index > 0) return { index: q.index - 1 };
  return { index: q.repeat ? Math.max(0, q.length - 1) : 0 };
}

export function formatTime(seconds: number): string {
  if (!Number.isFinite(seconds) || seconds < 0) return '0:00';
  const s = Math.floor(seconds);
  return `${Math.floor(s / 60)}:${String(s % 60).padStart(2, '0')}`;
}
