import { argon2id as referenceArgon2id } from '@noble/hashes/argon2.js';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakePage, type FakePage } from '../../shell/testing/memoryStorage';
import { servePasswords, type PasswordsVault } from '../../e2e/passwordsServer';
import { startTestServer, type TestServer } from '../../e2e/testServer';
import { createLocalBackend, createServerBackend, MASTER_ACCOUNT, VAULT_FILE } from './backends';
import { newEntry, type Entry, type LoginEntry } from './entries';
import { WrongMasterPasswordError } from './vaultCrypto';
import type { VaultHeader, VaultRecord } from './vaultFormat';
import { createVaultStore, nextStamp, VAULT_EXISTS } from './vaultStore';

vi.setConfig({ testTimeout: 60_000 });

// The shell's configuration-file and credential-store commands over in-memory maps.
interface FakeShell extends FakePage {
  files: Map<string, string>;
  secrets: Map<string, string>;
  calls: Array<{ command: string; args: Record<string, unknown> }>;
  /** Milliseconds each configuration-file read waits before answering. */
  readDelayMs: number;
}

const tick = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

function installFakeShell(): FakeShell {
  const files = new Map<string, string>();
  const secrets = new Map<string, string>();
  const calls: FakeShell['calls'] = [];
  const shell = { files, secrets, calls, readDelayMs: 0 } as FakeShell;
  const bridge = {
    async invoke(command: string, args: Record<string, unknown> = {}) {
      calls.push({ command, args });
      const name = String(args.name);
      const account = String(args.account);
      switch (command) {
        case 'native_read_config_file': {
          const text = files.get(name) ?? null;
          if (shell.readDelayMs) await tick(shell.readDelayMs);
          return text;
        }
        case 'native_write_config_file':
          files.set(name, String(args.content));
          return null;
        case 'native_secret_get':
          return secrets.get(account) ?? null;
        case 'native_secret_set':
          secrets.set(account, String(args.secret));
          return null;
        case 'native_secret_delete':
          secrets.delete(account);
          return null;
        default:
          throw `Command ${command} not found`;
      }
    },
    listen: async () => () => {},
    convertFileSrc: (path: string) => path,
  };
  Object.assign(shell, installFakePage({ __ORLINDE__: bridge }));
  return shell;
}

const MASTER = 'tr0ub4dor & 3 — ünïcode';

function login(fields: Partial<LoginEntry> = {}): LoginEntry {
  return { ...(newEntry('login', Date.now()) as LoginEntry), ...fields };
}

interface StoredVault {
  header: VaultHeader;
  records: VaultRecord[];
  rev: number;
}

function vaultFile(shell: FakeShell): StoredVault {
  return JSON.parse(shell.files.get(VAULT_FILE)!);
}

function writeVaultFile(shell: FakeShell, value: unknown): void {
  shell.files.set(VAULT_FILE, JSON.stringify(value, null, 2));
}

const localStore = () => createVaultStore(createLocalBackend());

let shell: FakeShell;
beforeEach(() => {
  shell = installFakeShell();
});
afterEach(() => {
  vi.unstubAllGlobals();
});

describe('local vault', () => {
  it('creates, saves, locks, unlocks and removes, keeping only ciphertext in the file', async () => {
    const store = localStore();
    expect(await store.exists()).toBe(false);
    await expect(store.unlock(MASTER)).rejects.toThrow('No vault exists yet — create one first');
    await store.create(MASTER);
    expect(store.isUnlocked()).toBe(true);
    expect(store.list()).toEqual([]);
    expect(vaultFile(shell)).toMatchObject({ header: { version: 1, kdf: { algo: 'argon2id', memoryKiB: 19456, iterations: 2, parallelism: 1 } }, records: [], rev: 0 });
    await expect(store.create(MASTER)).rejects.toThrow(VAULT_EXISTS);

    const bank = await store.save(login({ name: 'Bank', username: 'me@example.org', password: 'p4ss-W0rd!', url: 'bank.example' }));
    const note = await store.save({ ...newEntry('note', Date.now()), name: 'alarm code', notes: '4711' });
    await store.save({ ...bank, name: 'Äpfelbank' });
    expect(store.list().map((e) => e.name)).toEqual(['alarm code', 'Äpfelbank']);

    const text = shell.files.get(VAULT_FILE)!;
    expect(text).toBe(JSON.stringify(JSON.parse(text), null, 2));
    for (const secret of [MASTER, 'p4ss-W0rd!', 'me@example.org', 'alarm code', '4711', 'Bank']) expect(text).not.toContain(secret);
    expect(vaultFile(shell)).toMatchObject({ rev: 3, records: [{ id: bank.id, rev: 3, deleted: false }, { id: note.id, rev: 2 }] });

    store.lock();
    expect(store.isUnlocked()).toBe(false);
    expect(store.list()).toEqual([]);
    await expect(store.save(note)).rejects.toThrow('The vault is locked');

    const report = await store.unlock(MASTER);
    expect(report.corrupt).toEqual([]);
    expect(store.get(bank.id)).toMatchObject({ name: 'Äpfelbank', username: 'me@example.org', password: 'p4ss-W0rd!', type: 'login' });

    await store.remove(note.id);
    expect(store.get(note.id)).toBeUndefined();
    const tombstone = vaultFile(shell).records.find((r) => r.id === note.id);
    expect(tombstone).toMatchObject({ ciphertext: null, deleted: true, rev: 4 });
    expect(Object.keys(tombstone!)).toEqual(['id', 'ciphertext', 'rev', 'updatedAt', 'deleted']);
  });

  it('a wrong master password leaves the vault locked and its file byte for byte unchanged', async () => {
    const store = localStore();
    await store.create(MASTER);
    await store.save(login({ name: 'x' }));
    store.lock();
    const before = shell.files.get(VAULT_FILE);
    const writes = shell.calls.filter((c) => c.command === 'native_write_config_file').length;
    const failure = store.unlock(MASTER + ' ');
    await expect(failure).rejects.toBeInstanceOf(WrongMasterPasswordError);
    await expect(failure).rejects.toThrow('Incorrect master password');
    expect(store.isUnlocked()).toBe(false);
    expect(shell.files.get(VAULT_FILE)).toBe(before);
    expect(shell.calls.filter((c) => c.command === 'native_write_config_file')).toHaveLength(writes);
  });

  it('a saved vault opens with an independent Argon2id, raw Web Crypto and the documented associated data', async () => {
    const store = localStore();
    await store.create(MASTER);
    const saved = await store.save(login({ name: 'Mail', username: 'ada', password: 'analytical', totpSecret: 'JBSWY3DPEHPK3PXP', folder: 'Work' }));
    const file = vaultFile(shell);
    const b64 = (s: string) => Uint8Array.from(Buffer.from(s, 'base64'));
    const { kdf, wrappedKey } = file.header;
    // A second Argon2id implementation (pure JavaScript; the app's is WebAssembly).
    const kekBytes = referenceArgon2id(new TextEncoder().encode(MASTER), b64(kdf.salt), {
      t: kdf.iterations, m: kdf.memoryKiB, p: kdf.parallelism, dkLen: 32,
    });
    const kek = await crypto.subtle.importKey('raw', new Uint8Array(kekBytes), 'AES-GCM', false, ['decrypt']);
    const wrapAd = `passwords vault key;version=1;algo=argon2id;memoryKiB=19456;iterations=2;parallelism=1;salt=${kdf.salt}`;
    const vaultKeyBytes = await crypto.subtle.decrypt(
      { name: 'AES-GCM', iv: b64(wrappedKey.iv), additionalData: new TextEncoder().encode(wrapAd), tagLength: 128 }, kek, b64(wrappedKey.ct));
    expect(vaultKeyBytes.byteLength).toBe(32);
    const vaultKey = await crypto.subtle.importKey('raw', vaultKeyBytes, 'AES-GCM', false, ['decrypt']);
    const record = file.records[0]!;
    const box = record.ciphertext!;
    const plain = await crypto.subtle.decrypt(
      { name: 'AES-GCM', iv: b64(box.iv), additionalData: new TextEncoder().encode(record.id), tagLength: 128 }, vaultKey, b64(box.ct));
    expect(JSON.parse(new TextDecoder().decode(plain))).toEqual(saved);
    expect(Object.keys(saved)).toEqual(expect.arrayContaining(['id', 'type', 'name', 'username', 'password', 'url', 'notes', 'createdAt', 'updatedAt']));
  });

  it('opens the vault when records are damaged or swapped, and reports them', async () => {
    const store = localStore();
    await store.create(MASTER);
    const a = await store.save(login({ name: 'A' }));
    const b = await store.save(login({ name: 'B' }));
    const c = await store.save(login({ name: 'C' }));
    const d = await store.save(login({ name: 'D' }));
    store.lock();
    const file = vaultFile(shell);
    const byId = (id: string) => file.records.find((r) => r.id === id)!;
    // A and B trade ciphertexts; C's ciphertext is cut short.
    [byId(a.id).ciphertext, byId(b.id).ciphertext] = [byId(b.id).ciphertext, byId(a.id).ciphertext];
    const cut = byId(c.id).ciphertext!;
    cut.ct = cut.ct.slice(4);
    writeVaultFile(shell, file);

    const report = await store.unlock(MASTER);
    expect(report.corrupt.sort()).toEqual([a.id, b.id, c.id].sort());
    expect(store.corrupt().sort()).toEqual(report.corrupt);
    expect(store.list().map((e) => e.name)).toEqual(['D']);
    expect(store.get(d.id)?.name).toBe('D');
  });

  it('remembers the vault key, never the master password, and forgets it', async () => {
    const store = localStore();
    await store.create(MASTER);
    const saved = await store.save(login({ name: 'Remembered', password: 'inner secret' }));
    await store.remember();
    const secret = shell.secrets.get(MASTER_ACCOUNT)!;
    expect([...shell.secrets.keys()]).toEqual(['passwords:master']);
    for (const form of [MASTER, Buffer.from(MASTER).toString('base64'), Buffer.from(MASTER).toString('hex'), 'inner secret']) {
      expect(secret).not.toContain(form);
    }
    expect(shell.files.get(VAULT_FILE)).not.toContain(MASTER);

    // Another page start: the remembered key opens the vault without a password.
    const later = localStore();
    expect(await later.tryUnlockRemembered()).toEqual({ corrupt: [] });
    expect(later.get(saved.id)?.name).toBe('Remembered');

    await later.forget();
    expect(shell.secrets.has(MASTER_ACCOUNT)).toBe(false);
    expect(await localStore().tryUnlockRemembered()).toBe(false);
  });

  it('never uses a key remembered for a vault that was since replaced', async () => {
    const first = localStore();
    await first.create(MASTER);
    await first.remember();
    shell.files.delete(VAULT_FILE);
    const second = localStore();
    await second.create('another master');
    const writes = shell.calls.filter((c) => c.command === 'native_write_config_file').length;
    const startup = localStore();
    expect(await startup.tryUnlockRemembered()).toBe(false);
    expect(startup.isUnlocked()).toBe(false);
    expect(shell.calls.filter((c) => c.command === 'native_write_config_file')).toHaveLength(writes);
  });

  it('an unparsable file reads as no vault, and is kept aside when a vault is created in its place', async () => {
    shell.files.set(VAULT_FILE, '{"header": {"version": 1, trailing garbage');
    const store = localStore();
    expect(await store.exists()).toBe(false);
    await store.create(MASTER);
    const kept = [...shell.files.entries()].filter(([name]) => name.startsWith('passwords-vault-unreadable-'));
    expect(kept.map(([, text]) => text)).toEqual(['{"header": {"version": 1, trailing garbage']);
    expect(vaultFile(shell).header.version).toBe(1);
  });

  it.each([
    ['a missing records array and a text revision', { header: null, rev: '7' }],
    ['an array', []],
  ])('reads %s as empty', async (_name, value) => {
    writeVaultFile(shell, value);
    expect(await createLocalBackend().load()).toEqual({ header: null, records: [], rev: 0 });
  });

  it.each([
    ['through Web Locks', true],
    ['through the page queue where there are none', false],
  ])('two windows saving at once both land in the file (%s)', async (_name, withLocks) => {
    const locks = fakeLockManager();
    if (withLocks) vi.stubGlobal('navigator', { locks });
    const first = localStore();
    await first.create(MASTER);
    const second = localStore();
    await second.unlock(MASTER);
    // Slow reads widen the window between a push's read and its write.
    shell.readDelayMs = 15;
    const saved = await Promise.all([
      first.save(login({ name: 'from window one' })),
      second.save(login({ name: 'from window two' })),
      first.save(login({ name: 'one again' })),
      second.remove('never-existed'),
    ]);
    const file = vaultFile(shell);
    expect(file.rev).toBe(4);
    expect(file.records.map((r) => r.id).sort()).toEqual([...saved.slice(0, 3).map((e) => (e as Entry).id), 'never-existed'].sort());
    expect(file.records.map((r) => r.rev).sort()).toEqual([1, 2, 3, 4]);
    // One named lock around each push (the creation's included).
    expect(locks.granted).toEqual(withLocks ? Array(5).fill('orlinde-passwords-vault-file') : []);
  });

  it('sync adopts what another window wrote, tombstones included', async () => {
    const mine = localStore();
    await mine.create(MASTER);
    const kept = await mine.save(login({ name: 'kept' }));
    const gone = await mine.save(login({ name: 'gone' }));
    const theirs = localStore();
    await theirs.unlock(MASTER);
    await mine.remove(gone.id);
    await mine.save({ ...kept, name: 'kept, renamed' });
    const added = await mine.save({ ...newEntry('note', Date.now()), name: 'new note' });
    expect(theirs.list().map((e) => e.name)).toEqual(['gone', 'kept']);
    await theirs.sync();
    expect(theirs.list().map((e) => e.name)).toEqual(['kept, renamed', 'new note']);
    expect(theirs.get(added.id)?.type).toBe('note');
    const before = theirs.list();
    await theirs.sync();
    expect(theirs.list()).toEqual(before);
  });
});

/** Exclusive named locks, as navigator.locks grants them. */
function fakeLockManager() {
  const tails = new Map<string, Promise<unknown>>();
  const granted: string[] = [];
  return {
    granted,
    request<T>(name: string, work: () => Promise<T>): Promise<T> {
      granted.push(name);
      const previous = tails.get(name) ?? Promise.resolve();
      const next = previous.then(work, work);
      tails.set(name, next.catch(() => undefined));
      return next;
    },
  };
}

describe('timestamps', () => {
  it('increase strictly even when the clock stands still or steps back', () => {
    const first = nextStamp(5_000_000_000_000);
    expect(nextStamp(5_000_000_000_000)).toBe(first + 1);
    expect(nextStamp(4_000_000_000_000)).toBe(first + 2);
    expect(nextStamp(6_000_000_000_000)).toBe(6_000_000_000_000);
  });
});

describe('server vault', () => {
  const TOKEN = 'vault-session-token';
  let server: TestServer;
  let vault: PasswordsVault;
  beforeAll(async () => {
    server = await startTestServer();
  });
  afterAll(async () => {
    await server.close();
  });
  beforeEach(() => {
    shell.storage.setItem('orlinde-workspace-auth-token', TOKEN);
    vault = servePasswords(server, TOKEN);
    server.requests.length = 0;
  });

  const serverStore = (stamp?: () => number) => createVaultStore(createServerBackend(server.origin), stamp);

  it('creates with the header, unlocks elsewhere, and keeps a rejected save as a conflicted copy', async () => {
    const laptop = serverStore();
    expect(laptop.canRemember).toBe(false);
    await laptop.create(MASTER);
    const created = server.requests.find((r) => r.method === 'PUT')!;
    expect(created.headers.authorization).toBe(`Bearer ${TOKEN}`);
    expect(created.json()).toMatchObject({ changes: [], header: { version: 1 }, headerUpdatedAt: expect.any(Number) });
    const original = (await laptop.save(login({ name: 'Shared', password: 'first' }))) as LoginEntry;

    // A phone whose clock is an hour behind edits the same entry.
    const phone = serverStore(() => Date.now() - 3_600_000);
    await phone.unlock(MASTER);
    await laptop.save({ ...original, password: 'laptop edit' });
    const kept = await phone.save({ ...(phone.get(original.id) as LoginEntry), password: 'phone edit' });

    expect(kept.id).not.toBe(original.id);
    expect(kept.name).toBe('Shared (conflicted copy)');
    expect(phone.get(original.id)).toMatchObject({ password: 'laptop edit' });
    expect(phone.get(kept.id)).toMatchObject({ password: 'phone edit' });
    expect(vault.records.size).toBe(2);

    await laptop.sync();
    expect(laptop.list().map((e) => e.name)).toEqual(['Shared', 'Shared (conflicted copy)']);
    // The next sync asks only for what came after the revision it has seen.
    await laptop.sync();
    expect(server.requests.at(-1)!.query.get('since')).toBe(String(vault.rev));
  });

  it('a deletion leaves a tombstone that removes the entry on the next sync elsewhere', async () => {
    const one = serverStore();
    await one.create(MASTER);
    const entry = await one.save(login({ name: 'Old' }));
    const two = serverStore();
    await two.unlock(MASTER);
    await one.remove(entry.id);
    expect(vault.records.get(entry.id)).toMatchObject({ ciphertext: null, deleted: true, rev: 2 });
    expect(two.list()).toHaveLength(1);
    await two.sync();
    expect(two.list()).toEqual([]);
  });

  it('fails with the URL and status, and reads an empty answer as no vault', async () => {
    server.on('GET', '/api/passwords', { status: 503, body: { error: 'down' } });
    await expect(serverStore().exists()).rejects.toThrow(`${server.origin}/api/passwords?since=0 failed (503)`);
    server.on('GET', '/api/passwords', { status: 200 });
    expect(await serverStore().exists()).toBe(false);
  });
});
