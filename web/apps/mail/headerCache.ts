// The last unfiltered listing of each server mailbox, kept in IndexedDB so
// that a mailbox shows its rows at once while the fresh listing loads. A
// record made under another UID validity value is of no use and is ignored.
import type { MessageSummary } from './mailModel';

const DB_NAME = 'orlinde-workspace-mail-headers';
const STORE = 'headers';

interface CacheRecord {
  key: string;
  uidValidity: number;
  headers: MessageSummary[];
  savedAt: string;
}

export function cacheKey(userId: string, mailboxId: string): string {
  return `${userId}:${mailboxId}`;
}

let opening: Promise<IDBDatabase> | null = null;

function database(): Promise<IDBDatabase> {
  opening ??= new Promise<IDBDatabase>((resolve, reject) => {
    const request = indexedDB.open(DB_NAME, 1);
    request.onupgradeneeded = () => {
      if (!request.result.objectStoreNames.contains(STORE)) request.result.createObjectStore(STORE, { keyPath: 'key' });
    };
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error ?? new Error('mail header cache unavailable'));
  }).catch((e: unknown) => {
    opening = null;
    throw e;
  });
  return opening;
}

/** The cached rows, or null when there are none for this UID validity (or no cache at all). */
export async function readCachedHeaders(key: string, uidValidity: number): Promise<MessageSummary[] | null> {
  try {
    const db = await database();
    const record = await new Promise<CacheRecord | undefined>((resolve, reject) => {
      const request = db.transaction(STORE, 'readonly').objectStore(STORE).get(key);
      request.onsuccess = () => resolve(request.result as CacheRecord | undefined);
      request.onerror = () => reject(request.error ?? new Error('read failed'));
    });
    return record && record.uidValidity === uidValidity && Array.isArray(record.headers) ? record.headers : null;
  } catch {
    return null;
  }
}

export async function writeCachedHeaders(key: string, uidValidity: number, headers: MessageSummary[]): Promise<void> {
  try {
    const db = await database();
    const record: CacheRecord = { key, uidValidity, headers, savedAt: new Date().toISOString() };
    await new Promise<void>((resolve, reject) => {
      const tx = db.transaction(STORE, 'readwrite');
      tx.objectStore(STORE).put(record);
      tx.oncomplete = () => resolve();
      tx.onerror = () => reject(tx.error ?? new Error('write failed'));
    });
  } catch (e) {
    console.warn('mail: saving the header cache failed', e);
  }
}
