// Where the vault lives: a configuration file through the shell in local
// mode, the workspace server otherwise. Both answer the same snapshot and
// push shapes; only ciphertext ever reaches either.
import { readConfigFile, secretDelete, secretGet, secretSet, writeConfigFile } from '../../shell/accounts';
import { requestJson, storedSessionToken } from '../../shell/server/serverClient';
import { readPushResult, readSnapshot, type PushResult, type VaultChange, type VaultHeader, type VaultRecord, type VaultSnapshot } from './vaultFormat';

/** The credential-store entry of a remembered vault (local mode only). */
export interface SecretSlot {
  get(): Promise<string | null>;
  set(secret: string): Promise<void>;
  delete(): Promise<void>;
}

export interface VaultBackend {
  kind: 'local' | 'server';
  /** The whole vault, or only the records written after revision `since`. */
  load(since?: number): Promise<VaultSnapshot>;
  /** Applies the changes in order; a header is given only when a vault is created. */
  push(changes: VaultChange[], header?: VaultHeader, headerUpdatedAt?: number): Promise<PushResult>;
  /** Whether the store holds something that is not a vault (a damaged file): it reads as no vault, but it is there. */
  unreadable?(): Promise<boolean>;
  secrets?: SecretSlot;
}

// ---- local mode: the configuration file -----------------------------------------

export const VAULT_FILE = 'passwords-vault.json';
export const MASTER_ACCOUNT = 'passwords:master';
const LOCK_NAME = 'orlinde-passwords-vault-file';

let pageChain: Promise<unknown> = Promise.resolve();

/**
 * Every push reads the whole file and writes it back, so two windows (or two
 * pages) pushing at once would each write over the other's change. A named
 * Web Lock makes them take turns across all pages of the origin; where the
 * page has none, a queue serialises at least this page.
 */
export function withVaultFileLock<T>(work: () => Promise<T>): Promise<T> {
  const locks = typeof navigator === 'undefined' ? undefined : navigator.locks;
  if (locks && typeof locks.request === 'function') return locks.request(LOCK_NAME, work);
  const next = pageChain.then(work, work);
  pageChain = next.catch(() => undefined);
  return next;
}

interface FileRead {
  snapshot: VaultSnapshot;
  /** The file's text when it exists but is not a vault: kept aside before it is replaced. */
  unreadable: string | null;
}

function parseVaultFile(text: string | null): FileRead {
  if (text === null) return { snapshot: readSnapshot(null), unreadable: null };
  try {
    const value: unknown = JSON.parse(text);
    if (typeof value === 'object' && value !== null && !Array.isArray(value)) return { snapshot: readSnapshot(value), unreadable: null };
  } catch {
    // falls through: an unparsable file reads as no vault
  }
  return { snapshot: readSnapshot(null), unreadable: text };
}

async function readVaultFile(): Promise<FileRead> {
  const text = await readConfigFile(VAULT_FILE);
  return parseVaultFile(typeof text === 'string' ? text : null);
}

function storedRecord(change: VaultChange, rev: number): VaultRecord {
  const deleted = change.deleted === true;
  return { id: change.id, ciphertext: deleted ? null : (change.ciphertext ?? null), rev, updatedAt: change.updatedAt, deleted };
}

export function createLocalBackend(): VaultBackend {
  return {
    kind: 'local',
    async load(since) {
      const { snapshot } = await readVaultFile();
      if (since === undefined) return snapshot;
      return { ...snapshot, records: snapshot.records.filter((r) => r.rev > since) };
    },
    push(changes, header) {
      return withVaultFileLock(async () => {
        const { snapshot, unreadable } = await readVaultFile();
        let setAside: string | undefined;
        if (unreadable !== null) {
          // A damaged file may still be recoverable by hand: whatever is
          // written in its place must not destroy it.
          setAside = `passwords-vault-unreadable-${Date.now()}.json`;
          await writeConfigFile(setAside, unreadable);
        }
        const file = { header: header ?? snapshot.header, records: [...snapshot.records], rev: snapshot.rev };
        const results: PushResult['results'] = [];
        for (const change of changes) {
          file.rev += 1;
          const record = storedRecord(change, file.rev);
          const at = file.records.findIndex((r) => r.id === change.id);
          if (at >= 0) file.records[at] = record;
          else file.records.push(record);
          results.push({ id: change.id, accepted: true, record });
        }
        await writeConfigFile(VAULT_FILE, JSON.stringify(file, null, 2));
        return setAside === undefined ? { rev: file.rev, results } : { rev: file.rev, results, setAside };
      });
    },
    async unreadable() {
      return (await readVaultFile()).unreadable !== null;
    },
    secrets: {
      async get() {
        return secretGet(MASTER_ACCOUNT);
      },
      async set(secret) {
        await secretSet(MASTER_ACCOUNT, secret);
      },
      async delete() {
        await secretDelete(MASTER_ACCOUNT);
      },
    },
  };
}

// ---- server mode ----------------------------------------------------------------

export const PASSWORDS_PATH = '/api/passwords';

function sessionToken(): string | null {
  return storedSessionToken();
}

export function createServerBackend(base = ''): VaultBackend {
  return {
    kind: 'server',
    async load(since = 0) {
      const url = `${base}${PASSWORDS_PATH}?since=${since}`;
      return readSnapshot(await requestJson({ operation: url, url, token: sessionToken() }));
    },
    async push(changes, header, headerUpdatedAt) {
      const url = `${base}${PASSWORDS_PATH}`;
      const body = header ? { changes, header, headerUpdatedAt: headerUpdatedAt ?? Date.now() } : { changes };
      return readPushResult(await requestJson({ operation: url, method: 'PUT', url, token: sessionToken(), body }));
    },
  };
}
