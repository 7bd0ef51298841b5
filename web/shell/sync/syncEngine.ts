// Replays the offline queue against the file service: in order, with a
// back-off while it fails, turning the service's conflicts into conflict
// copies; and polls the home folder for changes other devices made.
import { FileServiceError, isNetworkFailure, type FileOperation } from '../server/fileClient';
import type { QueuedOperation } from './offlineQueue';

export type SyncStatus = 'idle' | 'syncing' | 'error' | 'offline';

export const FIRST_BACKOFF_MS = 1000;
export const MAX_BACKOFF_MS = 30_000;
export const REMOTE_POLL_MS = 30_000;
export const WATCHED_DIRECTORY = '/home/user';

export interface QueueStore {
  listPending(userId: string): Promise<QueuedOperation[]>;
  remove(op: QueuedOperation): Promise<void>;
  recordFailure(op: QueuedOperation, error: string): Promise<void>;
}

export interface RemoteEntry {
  name: string;
  modified: string;
}

export interface SyncIo {
  queue: QueueStore;
  userId: string;
  send(op: FileOperation): Promise<void>;
  /** The listing of a directory, or null when there is none to be had. */
  list(directory: string): Promise<RemoteEntry[] | null>;
  report(notice: { title: string; body: string; variant: 'error' | 'info' }): void;
  onStatus(status: SyncStatus): void;
  today(): string;
  now(): string;
}

/** Where a conflicting write's content is kept: beside it, named with the day. */
export function conflictCopyPath(path: string, date: string): string {
  const slash = path.lastIndexOf('/');
  const dot = path.lastIndexOf('.');
  if (dot > slash + 1 && dot < path.length - 1) {
    return `${path.slice(0, dot)} (conflicted copy ${date})${path.slice(dot)}`;
  }
  return `${path} (conflicted copy ${date})`;
}

export function isConflict(error: unknown): boolean {
  return error instanceof FileServiceError && error.status === 409;
}

export function nextBackoff(current: number, status: SyncStatus): number {
  return status === 'error' ? Math.min(current * 2, MAX_BACKOFF_MS) : current;
}

export interface RemoteChange {
  path: string;
  kind: 'created' | 'modified' | 'deleted';
  at: string;
}

/** Changes between two listings of a directory (nothing is "created" on the first). */
export function remoteChanges(directory: string, before: Map<string, string> | null, entries: readonly RemoteEntry[], now: string): { changes: RemoteChange[]; listing: Map<string, string> } {
  const listing = new Map<string, string>();
  for (const e of entries) listing.set(`${directory}/${e.name}`, e.modified);
  const changes: RemoteChange[] = [];
  for (const [path, modified] of listing) {
    const old = before?.get(path);
    if (old === undefined) {
      if (before) changes.push({ path, kind: 'created', at: modified });
    } else if (old !== modified) changes.push({ path, kind: 'modified', at: modified });
  }
  if (before) for (const path of before.keys()) if (path.startsWith(`${directory}/`) && !listing.has(path)) changes.push({ path, kind: 'deleted', at: now });
  return { changes, listing };
}

export interface RunResult {
  replayed: number;
  status: SyncStatus;
}

/**
 * One pass over the user's queue. A network failure ends the pass and counts
 * as no attempt; an operation whose path has an earlier operation that failed
 * in this pass waits for it, so writes never land out of order.
 */
export async function replayOnce(io: SyncIo): Promise<RunResult> {
  const pending = await io.queue.listPending(io.userId);
  if (pending.length === 0) return { replayed: 0, status: 'idle' };
  io.onStatus('syncing');
  let replayed = 0;
  let failed = false;
  const stuck = new Set<string>();
  for (const op of pending) {
    if (stuck.has(op.path)) continue;
    try {
      await io.send(op);
      await io.queue.remove(op);
      replayed++;
    } catch (error) {
      if (isNetworkFailure(error)) return { replayed, status: 'offline' };
      if (isConflict(error)) {
        if (await resolveConflict(io, op)) {
          await io.queue.remove(op);
          continue;
        }
      } else {
        await io.queue.recordFailure(op, `Replay failed for ${op.type} ${op.path}`);
      }
      stuck.add(op.path);
      failed = true;
    }
  }
  return { replayed, status: failed ? 'error' : 'idle' };
}

/** Keeps the user's content of a conflicting write; false when that copy could not be written. */
async function resolveConflict(io: SyncIo, op: QueuedOperation): Promise<boolean> {
  let outcome = 'Operation skipped.';
  if (op.type === 'write') {
    const copy = conflictCopyPath(op.path, io.today());
    try {
      await io.send({ type: 'write', path: copy, content: op.content, appId: op.appId });
    } catch (error) {
      await io.queue.recordFailure(op, `Conflict copy failed for ${op.path}: ${error instanceof Error ? error.message : String(error)}`);
      return false;
    }
    outcome = 'Conflict copy created.';
  }
  io.report({ title: 'Sync Conflict', body: `Conflict detected for ${op.path}. ${outcome}`, variant: 'error' });
  return true;
}

export interface SyncEngine {
  syncNow(): Promise<void>;
  stop(): void;
}

/** Starts replay, its schedule and the remote poll; stop() ends all of it. */
export function startSyncEngine(io: SyncIo, events: EventTarget | null): SyncEngine {
  let stopped = false;
  let backoff = FIRST_BACKOFF_MS;
  let runTimer: ReturnType<typeof setTimeout> | null = null;
  let pollTimer: ReturnType<typeof setTimeout> | null = null;
  let running: Promise<void> | null = null;
  let listing: Map<string, string> | null = null;

  const status = (s: SyncStatus) => {
    if (!stopped) io.onStatus(s);
  };
  const guarded: SyncIo = { ...io, onStatus: status, report: (n) => !stopped && io.report(n) };

  const arm = () => {
    if (stopped) return;
    if (runTimer !== null) clearTimeout(runTimer);
    runTimer = setTimeout(() => void run(), backoff);
  };

  async function run(): Promise<void> {
    if (stopped) return;
    if (running) return running;
    running = (async () => {
      let result: RunResult;
      try {
        result = await replayOnce(guarded);
      } catch {
        result = { replayed: 0, status: 'error' };
      }
      if (stopped) return;
      if (result.replayed > 0) backoff = FIRST_BACKOFF_MS;
      status(result.status);
      backoff = nextBackoff(backoff, result.status);
    })().finally(() => {
      running = null;
      arm();
    });
    return running;
  }

  async function poll(): Promise<void> {
    pollTimer = null;
    try {
      const entries = await io.list(WATCHED_DIRECTORY);
      if (!stopped && entries) {
        const next = remoteChanges(WATCHED_DIRECTORY, listing, entries, io.now());
        listing = next.listing;
        if (next.changes.length) io.report({ title: 'Files Changed', body: `${next.changes.length} file(s) changed remotely.`, variant: 'info' });
      }
    } catch {
      // a failed poll yields nothing; the next one tries again
    }
    if (!stopped) pollTimer = setTimeout(() => void poll(), REMOTE_POLL_MS);
  }

  const onOnline = () => {
    backoff = FIRST_BACKOFF_MS;
    void run();
  };
  const onOffline = () => status('offline');
  events?.addEventListener('online', onOnline);
  events?.addEventListener('offline', onOffline);

  void run();
  void poll();

  return {
    syncNow: () => {
      backoff = FIRST_BACKOFF_MS;
      return run();
    },
    stop: () => {
      stopped = true;
      if (runTimer !== null) clearTimeout(runTimer);
      if (pollTimer !== null) clearTimeout(pollTimer);
      events?.removeEventListener('online', onOnline);
      events?.removeEventListener('offline', onOffline);
    },
  };
}
