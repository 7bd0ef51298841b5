// The vault's cryptography: the master password stretched with Argon2id into
// a key-encryption key, a random vault key wrapped under it, and every entry
// sealed on its own under the vault key. AES-GCM comes from Web Crypto; the
// byte forms of the associated data are defined in vaultFormat.ts.
import type { Argon2Params } from './argon2';
import { deriveArgon2id } from './argon2Derive';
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

/** Argon2id of the master password, derived off the page's thread. */
export async function deriveKeyBytes(password: string, salt: Uint8Array, kdf: Argon2Params): Promise<Uint8Array<ArrayBuffer>> {
  const secret = utf8.encode(password) as Uint8Array<ArrayBuffer>;
  try {
    return await deriveArgon2id(secret, salt, kdf);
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
