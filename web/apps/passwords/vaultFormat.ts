// The vault's stored shape (one shape for the local file and the server's
// snapshot), how untrusted stored values are read back, and the checks a
// header must pass before any of its values is used. No cryptography here:
// the byte forms that the cryptography binds to are built here so that they
// are written down in one place.

export interface SealedBox {
  /** 12 random bytes, standard Base64. */
  iv: string;
  /** AES-GCM ciphertext followed by its 128-bit tag, standard Base64. */
  ct: string;
}

export interface KdfParams {
  algo: string;
  memoryKiB: number;
  iterations: number;
  parallelism: number;
  /** 16 random bytes, standard Base64. */
  salt: string;
}

export interface VaultHeader {
  version: number;
  kdf: KdfParams;
  wrappedKey: SealedBox;
}

export interface VaultRecord {
  id: string;
  ciphertext: SealedBox | null;
  rev: number;
  updatedAt: number;
  deleted: boolean;
}

/** What either store answers: the whole vault, or the records since a revision. */
export interface VaultSnapshot {
  /** Unchecked: it is checked when a vault is opened ({@link checkHeader}). */
  header: unknown;
  records: VaultRecord[];
  rev: number;
}

export interface VaultChange {
  id: string;
  updatedAt: number;
  ciphertext?: SealedBox;
  deleted?: true;
}

export interface PushResult {
  rev: number;
  results: { id: string; accepted: boolean; record: VaultRecord | null }[];
  /** The name under which an unreadable vault file was kept before this push wrote a new one. */
  setAside?: string;
}

export const VAULT_VERSION = 1;
export const KDF_ALGO = 'argon2id';
/** What a new vault is made with, and the least a vault may ask for. */
export const KDF_DEFAULTS = { memoryKiB: 19456, iterations: 2, parallelism: 1 } as const;
/** Beyond these an opened vault could hold the page for minutes or exhaust its memory. */
export const KDF_LIMITS = { memoryKiB: 1024 * 1024, iterations: 10 } as const;
export const SALT_BYTES = 16;
export const IV_BYTES = 12;
export const KEY_BYTES = 32;
export const TAG_BYTES = 16;

export const EMPTY_SNAPSHOT: VaultSnapshot = Object.freeze({ header: null, records: [], rev: 0 }) as VaultSnapshot;

// ---- Base64 -----------------------------------------------------------------

export function toBase64(bytes: Uint8Array): string {
  let binary = '';
  for (let i = 0; i < bytes.length; i += 0x8000) {
    binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  }
  return btoa(binary);
}

/**
 * The bytes of canonical standard Base64 (padded, no white space), or null.
 * Canonical only: a stored value is bound into associated data as the text it
 * is, so two texts for the same bytes must not both be accepted.
 */
export function fromBase64(text: unknown): Uint8Array<ArrayBuffer> | null {
  if (typeof text !== 'string' || text.length % 4 !== 0 || !/^[A-Za-z0-9+/]*={0,2}$/.test(text)) return null;
  let binary: string;
  try {
    binary = atob(text);
  } catch {
    return null;
  }
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return toBase64(bytes) === text ? bytes : null;
}

// ---- reading stored values ---------------------------------------------------

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function readBox(value: unknown): SealedBox | null {
  if (!isObject(value) || typeof value.iv !== 'string' || typeof value.ct !== 'string') return null;
  return { iv: value.iv, ct: value.ct };
}

function finiteOr0(value: unknown): number {
  return typeof value === 'number' && Number.isFinite(value) ? value : 0;
}

/** A stored record, or null when it has no usable id. */
export function readRecord(value: unknown): VaultRecord | null {
  if (!isObject(value) || typeof value.id !== 'string' || !value.id) return null;
  return {
    id: value.id,
    ciphertext: readBox(value.ciphertext),
    rev: finiteOr0(value.rev),
    updatedAt: finiteOr0(value.updatedAt),
    deleted: value.deleted === true,
  };
}

/** Any stored value as a snapshot: missing parts read as empty, null and 0. */
export function readSnapshot(value: unknown): VaultSnapshot {
  if (!isObject(value)) return { header: null, records: [], rev: 0 };
  const records = Array.isArray(value.records)
    ? value.records.map(readRecord).filter((r): r is VaultRecord => r !== null)
    : [];
  return { header: value.header ?? null, records, rev: finiteOr0(value.rev) };
}

export function readPushResult(value: unknown): PushResult {
  const v = isObject(value) ? value : {};
  const results = Array.isArray(v.results)
    ? v.results.filter(isObject).map((r) => ({
        id: typeof r.id === 'string' ? r.id : '',
        accepted: r.accepted === true,
        record: readRecord(r.record),
      }))
    : [];
  return { rev: finiteOr0(v.rev), results };
}

// ---- header checks --------------------------------------------------------------

/** A vault this app will not open; its message is meant for the user. */
export class VaultRefusedError extends Error {
  override name = 'VaultRefusedError';
}

export const NO_VAULT = 'No vault exists yet — create one first';
export const DAMAGED_HEADER = 'The vault header is damaged, so the vault was not opened.';

export interface CheckedHeader {
  header: VaultHeader;
  salt: Uint8Array<ArrayBuffer>;
  wrapIv: Uint8Array<ArrayBuffer>;
  wrapCt: Uint8Array<ArrayBuffer>;
}

function isWholeNumber(value: unknown): value is number {
  return typeof value === 'number' && Number.isSafeInteger(value);
}

/**
 * Everything in a header is checked before any of it is used: the version and
 * algorithm (the texts users of other versions know), then the derivation's
 * cost, which an attacker who can write the file controls: too low makes the
 * master password cheap to guess, too high freezes or exhausts the page.
 */
export function checkHeader(raw: unknown): CheckedHeader {
  if (raw === null || raw === undefined) throw new Error(NO_VAULT);
  if (!isObject(raw)) throw new VaultRefusedError(DAMAGED_HEADER);
  if (raw.version !== VAULT_VERSION) throw new Error(`Unsupported vault version: ${String(raw.version)}`);
  const kdf = isObject(raw.kdf) ? raw.kdf : {};
  if (kdf.algo !== KDF_ALGO) throw new Error(`Unsupported KDF algorithm: ${String(kdf.algo)}`);
  const { memoryKiB, iterations, parallelism } = kdf;
  if (!isWholeNumber(memoryKiB) || !isWholeNumber(iterations) || !isWholeNumber(parallelism) || parallelism < 1 || memoryKiB < 8 * parallelism) {
    throw new VaultRefusedError('The vault’s key-derivation settings are not valid, so the vault was not opened.');
  }
  if (memoryKiB < KDF_DEFAULTS.memoryKiB || iterations < KDF_DEFAULTS.iterations) {
    throw new VaultRefusedError(
      `The vault asks for a weaker key derivation (${memoryKiB} KiB, ${iterations} passes) than the least this app accepts ` +
        `(${KDF_DEFAULTS.memoryKiB} KiB, ${KDF_DEFAULTS.iterations} passes), so it was not opened: its file may have been tampered with.`,
    );
  }
  if (memoryKiB > KDF_LIMITS.memoryKiB || iterations > KDF_LIMITS.iterations) {
    throw new VaultRefusedError(
      `The vault asks for a key derivation (${memoryKiB} KiB, ${iterations} passes) beyond what this app allows ` +
        `(1 GiB, ${KDF_LIMITS.iterations} passes), so it was not opened.`,
    );
  }
  const salt = fromBase64(kdf.salt);
  const wrapped = readBox(raw.wrappedKey);
  const wrapIv = wrapped && fromBase64(wrapped.iv);
  const wrapCt = wrapped && fromBase64(wrapped.ct);
  if (!salt || salt.length !== SALT_BYTES || !wrapped || !wrapIv || wrapIv.length !== IV_BYTES || !wrapCt || wrapCt.length !== KEY_BYTES + TAG_BYTES) {
    throw new VaultRefusedError(DAMAGED_HEADER);
  }
  const header: VaultHeader = {
    version: VAULT_VERSION,
    kdf: { algo: KDF_ALGO, memoryKiB, iterations, parallelism, salt: kdf.salt as string },
    wrappedKey: wrapped,
  };
  return { header, salt, wrapIv, wrapCt };
}

// ---- associated data ------------------------------------------------------------

const utf8 = new TextEncoder();

/*
 * Associated data of the AES-GCM sealings. Another implementation opens a
 * vault from these two definitions alone.
 *
 * 1. Wrapping of the vault key (header `wrappedKey`, sealed with the key
 *    derived from the master password): the UTF-8 bytes of the text
 *
 *      "passwords vault key;version=" V ";algo=" A ";memoryKiB=" M
 *      ";iterations=" T ";parallelism=" P ";salt=" S
 *
 *    where V, M, T, P are the header's `version` and `kdf` numbers in plain
 *    decimal (ASCII digits, no sign, no leading zeros), A is the `kdf.algo`
 *    text and S the `kdf.salt` text exactly as stored (canonical padded
 *    standard Base64 of the 16 salt bytes). No terminator, no white space.
 *    For example, for version 1, the default parameters and the salt bytes
 *    00 01 02 … 0f:
 *
 *      passwords vault key;version=1;algo=argon2id;memoryKiB=19456;iterations=2;parallelism=1;salt=AAECAwQFBgcICQoLDA0ODw==
 *
 *    A header whose parameters or salt were changed no longer unwraps.
 *
 * 2. Sealing of an entry (record `ciphertext`, sealed with the vault key): the
 *    UTF-8 bytes of the record's `id` text, nothing else (no prefix, length or
 *    terminator). The id is the entry's `id`, for example
 *    "6f9619ff-8b86-4d01-b42d-00cf4fc964ff" gives those 36 ASCII bytes.
 *    A ciphertext moved to another record no longer opens.
 */
export function wrapAssociatedData(header: Pick<VaultHeader, 'version' | 'kdf'>): Uint8Array<ArrayBuffer> {
  const { version, kdf } = header;
  return utf8.encode(
    `passwords vault key;version=${version};algo=${kdf.algo};memoryKiB=${kdf.memoryKiB};` +
      `iterations=${kdf.iterations};parallelism=${kdf.parallelism};salt=${kdf.salt}`,
  ) as Uint8Array<ArrayBuffer>;
}

export function entryAssociatedData(recordId: string): Uint8Array<ArrayBuffer> {
  return utf8.encode(recordId) as Uint8Array<ArrayBuffer>;
}
