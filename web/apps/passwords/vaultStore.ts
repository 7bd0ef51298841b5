// The vault store: one per page, over one back end. It holds the vault key
// while unlocked and the decrypted entries; everything it sends away is sealed.
import { compareByName, newEntryId, readEntry, type Entry } from './entries';
import { exportVaultKey, importVaultKey, openEntry, RecordOpenError, sealEntry, unwrapVaultKey, createVaultKey, type VaultKey } from './vaultCrypto';
import { checkHeader, fromBase64, toBase64, type VaultRecord } from './vaultFormat';
import type { VaultBackend } from './backends';

export const VAULT_EXISTS = 'A vault already exists on this device';
export const VAULT_LOCKED = 'The vault is locked';

let lastStamp = 0;

/** Strictly increasing per page, even when the clock stands still or steps back. */
export function nextStamp(now: number = Date.now()): number {
  lastStamp = Math.max(now, lastStamp + 1);
  return lastStamp;
}

/**
 * What "Remember on this device" keeps: the vault key, never the master
 * password (people reuse it elsewhere), beside the wrapped key of the vault it
 * belongs to, so that a key remembered for a vault since replaced is never
 * used to seal entries of the new one.
 */
interface RememberedKey {
  v: 1;
  vaultKey: string;
  wrappedKey: string;
}

function readRemembered(text: string | null): RememberedKey | null {
  if (!text) return null;
  try {
    const value = JSON.parse(text) as Partial<RememberedKey>;
    if (value.v === 1 && typeof value.vaultKey === 'string' && typeof value.wrappedKey === 'string') return value as RememberedKey;
  } catch {
    // not ours (an older form, or damaged): not usable
  }
  return null;
}

export interface OpenReport {
  /** Ids of records that did not decrypt; the rest of the vault is open. */
  corrupt: string[];
}

export interface VaultStore {
  readonly backend: VaultBackend;
  readonly canRemember: boolean;
  isUnlocked(): boolean;
  exists(): Promise<boolean>;
  /** Says where an unreadable vault file in the way was kept, if there was one. */
  create(password: string): Promise<{ setAside: string | null }>;
  unlock(password: string): Promise<OpenReport>;
  /** False when nothing usable is remembered for this vault. */
  tryUnlockRemembered(): Promise<false | OpenReport>;
  lock(): void;
  list(): Entry[];
  get(id: string): Entry | undefined;
  /** Records that did not decrypt at the last unlock or sync. */
  corrupt(): string[];
  /** The stored entry: the saved one, or the conflicted copy when the store kept another version. */
  save(entry: Entry): Promise<Entry>;
  remove(id: string): Promise<void>;
  sync(): Promise<OpenReport>;
  remember(): Promise<void>;
  forget(): Promise<void>;
  /** Called after every change of the entries or of the lock state. */
  subscribe(listener: () => void): () => void;
}

interface Session extends VaultKey {
  entries: Map<string, Entry>;
  corrupt: Set<string>;
  knownRev: number;
}

export function createVaultStore(backend: VaultBackend, stamp: () => number = nextStamp): VaultStore {
  let session: Session | null = null;
  const listeners = new Set<() => void>();
  let queue: Promise<unknown> = Promise.resolve();

  const notify = () => listeners.forEach((l) => l());

  /** Changes of the entries take turns, so a slow sync never undoes a later save. */
  function serial<T>(work: () => Promise<T>): Promise<T> {
    const next = queue.then(work, work);
    queue = next.catch(() => undefined);
    return next;
  }

  function current(): Session {
    if (!session) throw new Error(VAULT_LOCKED);
    return session;
  }

  /** Opens records into the session; a record that does not decrypt is reported, not fatal. */
  async function adopt(s: Session, records: VaultRecord[]): Promise<void> {
    for (const record of records) {
      if (record.deleted || !record.ciphertext) {
        s.entries.delete(record.id);
        s.corrupt.delete(record.id);
        continue;
      }
      try {
        const entry = readEntry(record.id, await openEntry(s.key, record.id, record.ciphertext));
        if (!entry) throw new RecordOpenError(record.id);
        s.entries.set(record.id, entry);
        s.corrupt.delete(record.id);
      } catch {
        s.entries.delete(record.id);
        s.corrupt.add(record.id);
      }
    }
  }

  async function openSession(key: VaultKey, records: VaultRecord[], rev: number): Promise<OpenReport> {
    const s: Session = { ...key, entries: new Map(), corrupt: new Set(), knownRev: rev };
    await adopt(s, records);
    session = s;
    notify();
    return { corrupt: [...s.corrupt] };
  }

  async function saveIn(s: Session, entry: Entry): Promise<Entry> {
    const stamped: Entry = { ...entry, updatedAt: stamp() };
    const ciphertext = await sealEntry(s.key, stamped.id, stamped);
    const pushed = await backend.push([{ id: stamped.id, ciphertext, updatedAt: stamped.updatedAt }]);
    if (session !== s) throw new Error(VAULT_LOCKED);
    const result = pushed.results.find((r) => r.id === stamped.id);
    if (!result || result.accepted) {
      s.entries.set(stamped.id, stamped);
      s.corrupt.delete(stamped.id);
      notify();
      return stamped;
    }
    // The store kept another version: take it, and keep this one beside it.
    if (result.record) await adopt(s, [result.record]);
    const at = stamp();
    return saveIn(s, { ...stamped, id: newEntryId(), name: `${stamped.name} (conflicted copy)`, createdAt: at });
  }

  return {
    backend,
    canRemember: backend.secrets !== undefined,
    isUnlocked: () => session !== null,

    async exists() {
      const snapshot = await backend.load();
      return snapshot.header !== null;
    },

    async create(password) {
      if (await this.exists()) throw new Error(VAULT_EXISTS);
      const key = await createVaultKey(password);
      // The derivation took a while: another window may have created one meanwhile.
      if (await this.exists()) throw new Error(VAULT_EXISTS);
      const pushed = await backend.push([], key.header, stamp());
      await openSession(key, [], 0);
      return { setAside: pushed.setAside ?? null };
    },

    async unlock(password) {
      const snapshot = await backend.load();
      const key = await unwrapVaultKey(password, snapshot.header);
      return openSession(key, snapshot.records, snapshot.rev);
    },

    async tryUnlockRemembered() {
      if (!backend.secrets) return false;
      const remembered = readRemembered(await backend.secrets.get());
      if (!remembered) return false;
      const snapshot = await backend.load();
      const { header } = checkHeader(snapshot.header);
      const raw = fromBase64(remembered.vaultKey);
      if (!raw || header.wrappedKey.ct !== remembered.wrappedKey) return false;
      try {
        return await openSession(await importVaultKey(raw, header), snapshot.records, snapshot.rev);
      } finally {
        raw.fill(0);
      }
    },

    lock() {
      session = null;
      notify();
    },

    list: () => (session ? [...session.entries.values()].sort(compareByName) : []),
    get: (id) => session?.entries.get(id),
    corrupt: () => (session ? [...session.corrupt] : []),

    async save(entry) {
      const s = current();
      return serial(() => saveIn(s, entry));
    },

    async remove(id) {
      const s = current();
      return serial(async () => {
        const pushed = await backend.push([{ id, updatedAt: stamp(), deleted: true }]);
        if (session !== s) throw new Error(VAULT_LOCKED);
        const result = pushed.results.find((r) => r.id === id);
        if (result && !result.accepted && result.record) await adopt(s, [result.record]);
        else {
          s.entries.delete(id);
          s.corrupt.delete(id);
        }
        notify();
      });
    },

    async sync() {
      const s = current();
      return serial(async () => {
        const snapshot = await backend.load(s.knownRev);
        if (session !== s) throw new Error(VAULT_LOCKED);
        await adopt(s, snapshot.records);
        s.knownRev = Math.max(s.knownRev, snapshot.rev);
        notify();
        return { corrupt: [...s.corrupt] };
      });
    },

    async remember() {
      const s = current();
      if (!backend.secrets) return;
      const raw = await exportVaultKey(s.key);
      const secret: RememberedKey = { v: 1, vaultKey: toBase64(raw), wrappedKey: s.header.wrappedKey.ct };
      raw.fill(0);
      await backend.secrets.set(JSON.stringify(secret));
    },

    async forget() {
      await backend.secrets?.delete();
    },

    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}
