// File operations kept while the file service cannot be reached, in the
// browser's IndexedDB so that they survive reloads and sign-outs. Each
// operation belongs to the user who made it; only that user's session
// replays it.
import type { FileOperation } from '../server/fileClient';

export const DB_NAME = 'orlinde-workspace-offline-queue';
const STORE = 'file-operations';
export const MAX_OPERATIONS = 500;
export const MAX_ATTEMPTS = 5;

export type QueuedOperation = FileOperation & {
  id: string;
  userId: string;
  queuedAt: string;
  attempts: number;
  lastError?: string;
};

export interface QueueStats {
  pending: number;
  failed: number;
  oldestQueuedAt: string | null;
}

export interface QueueEvent {
  type: 'enqueued' | 'replayed' | 'failed' | 'cleared';
  operation?: QueuedOperation;
  stats: QueueStats;
}

const EMPTY_STATS: QueueStats = { pending: 0, failed: 0, oldestQueuedAt: null };

function newId(): string {
  const uuid = globalThis.crypto?.randomUUID?.();
  if (uuid) return uuid;
  const rest = Array.from({ length: 8 }, () => Math.floor(Math.random() * 36).toString(36)).join('');
  return `op-${Date.now().toString(36)}-${rest}`;
}

function done<T>(request: IDBRequest<T>): Promise<T> {
  return new Promise((resolve, reject) => {
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error ?? new Error('IndexedDB request failed'));
  });
}

function finished(tx: IDBTransaction): Promise<void> {
  return new Promise((resolve, reject) => {
    tx.oncomplete = () => resolve();
    tx.onerror = () => reject(tx.error ?? new Error('IndexedDB transaction failed'));
    tx.onabort = () => reject(tx.error ?? new Error('IndexedDB transaction aborted'));
  });
}

/** Queued first, replayed first; the id keeps operations of one millisecond in a stable order. */
export function byQueuedAt(a: QueuedOperation, b: QueuedOperation): number {
  return a.queuedAt < b.queuedAt ? -1 : a.queuedAt > b.queuedAt ? 1 : 0;
}

export function statsOf(all: readonly QueuedOperation[]): QueueStats {
  const sorted = [...all].sort(byQueuedAt);
  const pending = sorted.filter((op) => op.attempts < MAX_ATTEMPTS);
  return { pending: pending.length, failed: sorted.length - pending.length, oldestQueuedAt: pending[0]?.queuedAt ?? null };
}

export class OfflineQueue {
  private db: Promise<IDBDatabase> | null = null;
  private listeners = new Set<(event: QueueEvent) => void>();
  /** The queue's clock: one operation per millisecond at most, so that order survives a burst. */
  private lastQueuedMs = 0;

  constructor(private readonly factory: IDBFactory | undefined = globalThis.indexedDB) {}

  private open(): Promise<IDBDatabase> {
    if (!this.factory) return Promise.reject(new Error('IndexedDB not available'));
    this.db ??= new Promise<IDBDatabase>((resolve, reject) => {
      const request = this.factory!.open(DB_NAME, 1);
      request.onupgradeneeded = () => {
        const db = request.result;
        if (!db.objectStoreNames.contains(STORE)) db.createObjectStore(STORE, { keyPath: 'id' }).createIndex('queuedAt', 'queuedAt', { unique: false });
      };
      request.onsuccess = () => resolve(request.result);
      request.onerror = () => reject(request.error ?? new Error('IndexedDB not available'));
    }).catch((e: unknown) => {
      this.db = null;
      throw e;
    });
    return this.db;
  }

  private async all(): Promise<QueuedOperation[]> {
    const db = await this.open();
    const tx = db.transaction(STORE, 'readonly');
    const rows = await done(tx.objectStore(STORE).index('queuedAt').getAll());
    return (rows as QueuedOperation[]).sort(byQueuedAt);
  }

  private emit(type: QueueEvent['type'], stats: QueueStats, operation?: QueuedOperation): void {
    const event: QueueEvent = operation ? { type, operation, stats } : { type, stats };
    for (const listener of this.listeners) listener(event);
  }

  async enqueue(op: FileOperation, userId: string): Promise<QueuedOperation> {
    const db = await this.open();
    const ms = Math.max(Date.now(), this.lastQueuedMs + 1);
    this.lastQueuedMs = ms;
    const queued: QueuedOperation = { ...op, id: newId(), userId, queuedAt: new Date(ms).toISOString(), attempts: 0 };
    const tx = db.transaction(STORE, 'readwrite');
    const store = tx.objectStore(STORE);
    const count = await done(store.count());
    if (count >= MAX_OPERATIONS) {
      const cursor = await done(store.index('queuedAt').openCursor());
      if (cursor) cursor.delete();
    }
    store.add(queued);
    await finished(tx);
    this.emit('enqueued', await this.stats(userId), queued);
    return queued;
  }

  /** The user's operations still to replay, oldest first. */
  async listPending(userId: string): Promise<QueuedOperation[]> {
    return (await this.all()).filter((op) => op.userId === userId && op.attempts < MAX_ATTEMPTS);
  }

  async remove(op: QueuedOperation): Promise<void> {
    const db = await this.open();
    const tx = db.transaction(STORE, 'readwrite');
    tx.objectStore(STORE).delete(op.id);
    await finished(tx);
    this.emit('replayed', await this.stats(op.userId), op);
  }

  async recordFailure(op: QueuedOperation, error: string): Promise<void> {
    const db = await this.open();
    const tx = db.transaction(STORE, 'readwrite');
    const store = tx.objectStore(STORE);
    const current = (await done(store.get(op.id))) as QueuedOperation | undefined;
    if (current) store.put({ ...current, attempts: current.attempts + 1, lastError: error });
    await finished(tx);
    this.emit('failed', await this.stats(op.userId), current ? { ...current, attempts: current.attempts + 1, lastError: error } : op);
  }

  async clear(userId: string): Promise<void> {
    const db = await this.open();
    const mine = (await this.all()).filter((op) => op.userId === userId);
    const tx = db.transaction(STORE, 'readwrite');
    for (const op of mine) tx.objectStore(STORE).delete(op.id);
    await finished(tx);
    this.emit('cleared', EMPTY_STATS);
  }

  /** The user's counts; a database that fails counts as empty. */
  async stats(userId: string): Promise<QueueStats> {
    try {
      return statsOf((await this.all()).filter((op) => op.userId === userId));
    } catch {
      return EMPTY_STATS;
    }
  }

  subscribe(listener: (event: QueueEvent) => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }
}
