// The lock password of this device. It is kept as a slow salted hash
// (PBKDF2-SHA-256) in a versioned record; the older record form, a single
// SHA-256 of the salt and the password, is still accepted and replaced by the
// current form on the first unlock that proves the password.
import { readJson, STORAGE_KEYS, writeJson } from '../storage';

export const PBKDF2_ITERATIONS = 600_000;
export const CREDENTIAL_VERSION = 2;

export interface Pbkdf2Credential {
  version: 2;
  algorithm: 'PBKDF2-SHA-256';
  iterations: number;
  salt: string;
  hash: string;
}

/** The first form: hash = SHA-256 of "<salt>:<password>". */
export interface LegacyCredential {
  salt: string;
  hash: string;
}

export type LockCredential = Pbkdf2Credential | LegacyCredential;

const HEX = /^[0-9a-f]+$/;

export function isPbkdf2(c: LockCredential): c is Pbkdf2Credential {
  return 'version' in c;
}

/** A stored value counts only in one of the two known forms; anything else is no credential. */
export function parseCredential(value: unknown): LockCredential | null {
  if (typeof value !== 'object' || value === null) return null;
  const r = value as Record<string, unknown>;
  if (typeof r.salt !== 'string' || typeof r.hash !== 'string') return null;
  if (r.version === undefined) return { salt: r.salt, hash: r.hash };
  if (
    r.version === CREDENTIAL_VERSION &&
    r.algorithm === 'PBKDF2-SHA-256' &&
    typeof r.iterations === 'number' &&
    Number.isInteger(r.iterations) &&
    r.iterations >= PBKDF2_ITERATIONS &&
    HEX.test(r.salt) &&
    HEX.test(r.hash)
  ) {
    return { version: CREDENTIAL_VERSION, algorithm: 'PBKDF2-SHA-256', iterations: r.iterations, salt: r.salt, hash: r.hash };
  }
  return null;
}

export function readCredential(): LockCredential | null {
  return parseCredential(readJson<unknown>(STORAGE_KEYS.lockCredential, null));
}

function hex(bytes: ArrayBuffer | Uint8Array): string {
  return Array.from(bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes), (b) => b.toString(16).padStart(2, '0')).join('');
}

function fromHex(text: string): Uint8Array<ArrayBuffer> {
  const out = new Uint8Array(text.length / 2);
  for (let i = 0; i < out.length; i++) out[i] = Number.parseInt(text.slice(i * 2, i * 2 + 2), 16);
  return out;
}

export function randomSalt(): string {
  return hex(crypto.getRandomValues(new Uint8Array(16)));
}

export async function legacyHash(salt: string, password: string): Promise<string> {
  return hex(await crypto.subtle.digest('SHA-256', new TextEncoder().encode(`${salt}:${password}`)));
}

export async function pbkdf2Hash(salt: string, password: string, iterations: number): Promise<string> {
  const key = await crypto.subtle.importKey('raw', new TextEncoder().encode(password), 'PBKDF2', false, ['deriveBits']);
  const bits = await crypto.subtle.deriveBits({ name: 'PBKDF2', hash: 'SHA-256', salt: fromHex(salt), iterations }, key, 256);
  return hex(bits);
}

/** Compares without stopping at the first difference. */
function sameText(a: string, b: string): boolean {
  if (a.length !== b.length) return false;
  let diff = 0;
  for (let i = 0; i < a.length; i++) diff |= a.charCodeAt(i) ^ b.charCodeAt(i);
  return diff === 0;
}

export async function makeCredential(password: string, iterations = PBKDF2_ITERATIONS): Promise<Pbkdf2Credential> {
  const salt = randomSalt();
  return { version: CREDENTIAL_VERSION, algorithm: 'PBKDF2-SHA-256', iterations, salt, hash: await pbkdf2Hash(salt, password, iterations) };
}

export async function matches(credential: LockCredential, password: string): Promise<boolean> {
  const hash = isPbkdf2(credential)
    ? await pbkdf2Hash(credential.salt, password, credential.iterations)
    : await legacyHash(credential.salt, password);
  return sameText(hash, credential.hash.toLowerCase());
}

/** True when the stored credential accepts the password; an old-form record is upgraded then. */
export async function checkPassword(password: string): Promise<boolean> {
  const credential = readCredential();
  if (!credential || !(await matches(credential, password))) return false;
  if (!isPbkdf2(credential)) writeJson(STORAGE_KEYS.lockCredential, await makeCredential(password));
  return true;
}

/** Does nothing for an empty password; a failed write is ignored. */
export async function createCredential(password: string): Promise<void> {
  if (!password) return;
  writeJson(STORAGE_KEYS.lockCredential, await makeCredential(password));
}
