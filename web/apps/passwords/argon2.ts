// Argon2id for the master password: hash-wasm's WebAssembly build, which in
// WebKit's JavaScript engine takes less than half the time of a pure-JavaScript
// derivation (bench/passwords_unlock_webkit.py). The page runs it in a worker
// (argon2Derive.ts).
import { argon2id as argon2idJs } from '@noble/hashes/argon2.js';
import { argon2id } from 'hash-wasm';
import { KEY_BYTES, type KdfParams } from './vaultFormat';

export type Argon2Params = Pick<KdfParams, 'memoryKiB' | 'iterations' | 'parallelism'>;

/** A derivation request as the worker receives it. */
export interface Argon2Request {
  id: number;
  secret: Uint8Array<ArrayBuffer>;
  salt: Uint8Array<ArrayBuffer>;
  params: Argon2Params;
}

export type Argon2Reply = { id: number; key: Uint8Array<ArrayBuffer> } | { id: number; error: string };

/** The derivation itself, blocking its thread for its whole length. */
export async function argon2idInPlace({ secret, salt, params }: Argon2Request): Promise<Uint8Array<ArrayBuffer>> {
  // hash-wasm refuses an empty password, which Argon2id allows (and another
  // program may have made a vault with): that one derives in JavaScript.
  if (secret.length === 0) {
    const p = { m: params.memoryKiB, t: params.iterations, p: params.parallelism, dkLen: KEY_BYTES, maxmem: 2 ** 31 };
    return argon2idJs(secret, salt, p) as Uint8Array<ArrayBuffer>;
  }
  const key = await argon2id({
    password: secret,
    salt,
    iterations: params.iterations,
    memorySize: params.memoryKiB,
    parallelism: params.parallelism,
    hashLength: KEY_BYTES,
    outputType: 'binary',
  });
  // hash-wasm may hand back a view of its own memory: the key leaves as a copy.
  const copy = new Uint8Array(key);
  key.fill(0);
  return copy;
}

