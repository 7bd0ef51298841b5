// The vault's cryptography: the master password stretched with Argon2id into
// a key-encryption key, a random vault key wrapped under it, and every entry
// sealed on its own under the vault key. AES-GCM comes from Web Crypto; the
// byte forms of the associated data are defined in vaultFormat.ts.
import { argon2idAsync } from '@noble/hashes/argon2.js';
import {
  checkHeader,
  entryAssociatedData,
  fromBase64,
  IV_BYTES,
  KDF_ALGO,
  KDF_DEFAULTS,
  KEY_BYTES,
  SALT_BYTES,
  toBase64,
  VAULT_VERSION,
  wrapAssociatedData,
  type CheckedHeader,
  type KdfParams,
  type SealedBox,
  type VaultHeader,
} from './vaultFormat';

export class WrongMasterPasswordError extends Error {
  override name = 'WrongMasterPasswordError';
  constructor() {
    super('Incorrect master password');
  }
}

/** A sealed entry that does not open: damaged, or moved from another record. */
export class RecordOpenError extends Error {
  override name = 'RecordOpenError';
  constructor(readonly recordId: string) {
    super(`The entry ${recordId} could not be decrypted`);
  }
}

const utf8 = new TextEncoder();
const utf8Strict = new TextDecoder('utf-8', { fatal: true });

function randomBytes(n: number): Uint8Array<ArrayBuffer> {
  return crypto.getRandomValues(new Uint8Array(n));
}

type Yielder = { yield?: (() => Promise<void>) | undefined };

/** A task of its own, queued behind whatever the page has waiting (input, painting). */
function channelYielder(): { yield: () => Promise<void>; close: () => void } {
  const channel = new MessageChannel();
  const waiting: Array<() => void> = [];
  channel.port1.onmessage = () => waiting.shift()?.();
  return {
    yield: () =>
      new Promise<void>((resolve) => {
        waiting.push(resolve);
        channel.port2.postMessage(null);
      }),
    close: () => channel.port1.close(),
  };
}

/**
 * The library yields through `scheduler.yield` where the page has one, and
 * through `setTimeout(0)` elsewhere. Neither keeps the page painting: Chromium
 * runs a `scheduler.yield` continuation ahead of rendering, so frames waited
 * 100 ms and more; WebKit clamps chained timeouts to 4 ms or more, about 5 ms
 * of waiting for every 10 ms of work (bench/passwords_unlock.mjs and
 * bench/passwords_unlock_webkit.py). While derivations run, `scheduler.yield`
 * is therefore a MessageChannel message instead: an ordinary task, between
 * which the page paints and takes input, without a clamp. A page without a
 * `scheduler` gets one for that time; a page with one has only its `yield`
 * shadowed. Both are as before once the last derivation ends.
 */
function lendPromptYield(): () => void {
  const host = globalThis as { scheduler?: Yielder };
  const yielder = channelYielder();
  const own = host.scheduler;
  let giveBack: () => void;
  if (own === undefined) {
    host.scheduler = { yield: yielder.yield };
    giveBack = () => delete host.scheduler;
  } else {
    const had = Object.hasOwn(own, 'yield');
    const previous = own.yield;
    own.yield = yielder.yield;
    giveBack = () => (had ? (own.yield = previous) : delete own.yield);
  }
  return () => {
    giveBack();
    yielder.close();
  };
}

let lent: { users: number; giveBack: () => void } | null = null;

async function withPromptYields<T>(work: () => Promise<T>): Promise<T> {
  if (typeof MessageChannel === 'undefined') return work();
  const current = (lent ??= { users: 0, giveBack: lendPromptYield() });
  current.users += 1;
  try {
    return await work();
  } finally {
    current.users -= 1;
    if (current.users === 0) {
      current.giveBack();
      lent = null;
    }
  }
}

/** Argon2id of the master password; yields to the page every 10 ms of work. */
export async function deriveKeyBytes(password: string, salt: Uint8Array, kdf: Pick<KdfParams, 'memoryKiB' | 'iterations' | 'parallelism'>): Promise<Uint8Array<ArrayBuffer>> {
  const secret = utf8.encode(password);
  try {
    return await withPromptYields(() => argon2idAsync(secret, salt, {
      m: kdf.memoryKiB,
      t: kdf.iterations,
      p: kdf.parallelism,
      dkLen: KEY_BYTES,
      asyncTick: 10,
      // The header check bounds the memory; this only keeps the library's own
      // bound from refusing what the check allowed.
      maxmem: 2 ** 31,
    }));
  } finally {
    secret.fill(0);
  }
}

function aesKey(raw: Uint8Array<ArrayBuffer>, extractable: boolean): Promise<CryptoKey> {
  return crypto.subtle.importKey('raw', raw, { name: 'AES-GCM' }, extractable, ['encrypt', 'decrypt']);
}

async function seal(key: CryptoKey, plain: Uint8Array<ArrayBuffer>, associatedData: Uint8Array<ArrayBuffer>): Promise<SealedBox> {
  const iv = randomBytes(IV_BYTES);
  const ct = await crypto.subtle.encrypt({ name: 'AES-GCM', iv, additionalData: associatedData, tagLength: 128 }, key, plain);
  return { iv: toBase64(iv), ct: toBase64(new Uint8Array(ct)) };
}

async function open(key: CryptoKey, iv: Uint8Array<ArrayBuffer>, ct: Uint8Array<ArrayBuffer>, associatedData: Uint8Array<ArrayBuffer>): Promise<Uint8Array<ArrayBuffer>> {
  return new Uint8Array(await crypto.subtle.decrypt({ name: 'AES-GCM', iv, additionalData: associatedData, tagLength: 128 }, key, ct));
}

/** An unlocked vault: the key that seals entries, and the header it belongs to. */
export interface VaultKey {
  key: CryptoKey;
  header: VaultHeader;
}

/** A new header: fresh salt, fresh vault key wrapped under the master password. */
export async function createVaultKey(password: string): Promise<VaultKey> {
  const salt = toBase64(randomBytes(SALT_BYTES));
  const kdf: KdfParams = { algo: KDF_ALGO, ...KDF_DEFAULTS, salt };
  const raw = randomBytes(KEY_BYTES);
  try {
    const kekBytes = await deriveKeyBytes(password, fromBase64(salt)!, kdf);
    const kek = await aesKey(kekBytes, false);
    kekBytes.fill(0);
    const wrappedKey = await seal(kek, raw, wrapAssociatedData({ version: VAULT_VERSION, kdf }));
    return { key: await aesKey(raw, true), header: { version: VAULT_VERSION, kdf, wrappedKey } };
  } finally {
    raw.fill(0);
  }
}

/**
 * Opens a stored header with the master password. A failed unwrap is told to
 * the user as a wrong password: a tampered header cannot be told apart from it.
 */
export async function unwrapVaultKey(password: string, rawHeader: unknown): Promise<VaultKey> {
  const checked: CheckedHeader = checkHeader(rawHeader);
  const { header, salt, wrapIv, wrapCt } = checked;
  const kekBytes = await deriveKeyBytes(password, salt, header.kdf);
  const kek = await aesKey(kekBytes, false);
  kekBytes.fill(0);
  let raw: Uint8Array<ArrayBuffer>;
  try {
    raw = await open(kek, wrapIv, wrapCt, wrapAssociatedData(header));
  } catch {
    throw new WrongMasterPasswordError();
  }
  try {
    return { key: await aesKey(raw, true), header };
  } finally {
    raw.fill(0);
  }
}

/** A vault key kept outside the page (the credential store), as raw bytes. */
export async function exportVaultKey(key: CryptoKey): Promise<Uint8Array<ArrayBuffer>> {
  return new Uint8Array(await crypto.subtle.exportKey('raw', key));
}

/** The remembered raw key for a checked header; the caller proved it belongs to it. */
export async function importVaultKey(raw: Uint8Array<ArrayBuffer>, rawHeader: unknown): Promise<VaultKey> {
  if (raw.length !== KEY_BYTES) throw new Error('The remembered key has the wrong length');
  const { header } = checkHeader(rawHeader);
  return { key: await aesKey(raw, true), header };
}

export async function sealEntry(key: CryptoKey, recordId: string, entry: unknown): Promise<SealedBox> {
  return seal(key, utf8.encode(JSON.stringify(entry)) as Uint8Array<ArrayBuffer>, entryAssociatedData(recordId));
}

/** The entry's JSON value; a box that does not open under this record's id fails. */
export async function openEntry(key: CryptoKey, recordId: string, box: SealedBox): Promise<unknown> {
  const iv = fromBase64(box.iv);
  const ct = fromBase64(box.ct);
  if (!iv || iv.length !== IV_BYTES || !ct) throw new RecordOpenError(recordId);
  try {
    const plain = await open(key, iv, ct, entryAssociatedData(recordId));
    return JSON.parse(utf8Strict.decode(plain));
  } catch {
    throw new RecordOpenError(recordId);
  }
}
