import { argon2idAsync } from '@noble/hashes/argon2.js';
import { argon2id as referenceArgon2id } from 'hash-wasm';
import { describe, expect, it } from 'vitest';
import { createVaultKey, deriveKeyBytes, openEntry, RecordOpenError, sealEntry, unwrapVaultKey, WrongMasterPasswordError } from './vaultCrypto';
import { checkHeader, fromBase64, toBase64, VaultRefusedError, wrapAssociatedData, type VaultHeader } from './vaultFormat';

const hex = (bytes: Uint8Array) => Buffer.from(bytes).toString('hex');

describe('Argon2id', () => {
  it('gives the RFC 9106 test vector (section 5.3)', async () => {
    const tag = await argon2idAsync(new Uint8Array(32).fill(1), new Uint8Array(16).fill(2), {
      t: 3, m: 32, p: 4, dkLen: 32, key: new Uint8Array(8).fill(3), personalization: new Uint8Array(12).fill(4),
    });
    expect(hex(tag)).toBe('0d640df58d78766c08c037a34a8b53c9d01ef0452d75b65eb52520e96b01e659');
  });

  it('derives at the vault parameters what an independent implementation derives', async () => {
    const salt = new Uint8Array(16).map((_, i) => i * 7);
    const kdf = { memoryKiB: 19456, iterations: 2, parallelism: 1 };
    const ours = await deriveKeyBytes('correct horse ✓', salt, kdf);
    const reference = await referenceArgon2id({
      password: new TextEncoder().encode('correct horse ✓'), salt, iterations: 2, memorySize: 19456, parallelism: 1, hashLength: 32, outputType: 'binary',
    });
    expect(hex(ours)).toBe(hex(reference));
  }, 30_000);
});

describe('yielding to the page during a derivation', () => {
  const kdf = { memoryKiB: 19456, iterations: 2, parallelism: 1 };
  const host = globalThis as { scheduler?: unknown };

  it('lends a prompt scheduler.yield while derivations run where the page has none, then takes it back', async () => {
    await headerPromise; // no other derivation of this file is running
    expect(host.scheduler).toBeUndefined();
    const first = deriveKeyBytes('a', new Uint8Array(16), kdf);
    const lent = host.scheduler as { yield: () => Promise<void> };
    expect(typeof lent.yield).toBe('function');
    const second = deriveKeyBytes('b', new Uint8Array(16), kdf);
    expect(host.scheduler).toBe(lent);
    // Still lent when the first of the two ends, whichever it is; gone after both.
    let running = 2;
    let whenOneEnded: unknown;
    const ended = () => {
      running -= 1;
      if (running === 1) whenOneEnded = host.scheduler;
    };
    await Promise.all([first.then(ended), second.then(ended)]);
    expect(whenOneEnded).toBe(lent);
    expect(host.scheduler).toBeUndefined();
  }, 30_000);

  it('shadows only the yield of a scheduler the page has, and gives its own back', async () => {
    await headerPromise;
    class PageScheduler {
      yield() {
        return Promise.resolve();
      }
      postTask() {
        return 'posted';
      }
    }
    const own = new PageScheduler() as PageScheduler & Record<string, unknown>;
    host.scheduler = own;
    try {
      const pending = deriveKeyBytes('a', new Uint8Array(16), kdf);
      expect(host.scheduler).toBe(own);
      expect(Object.keys(own)).toEqual(['yield']);
      expect(own.postTask()).toBe('posted');
      await pending;
      expect(host.scheduler).toBe(own);
      expect(Object.keys(own)).toEqual([]);
      expect(own.yield).toBe(PageScheduler.prototype.yield);
    } finally {
      delete host.scheduler;
    }
  }, 30_000);
});

describe('Base64 as stored', () => {
  it.each([
    ['AAECAw==', '00010203'],
    ['', ''],
    ['AAECAw', null],
    ['AAECAw=\n', null],
    ['AAECAx==', null],
    [' AAECAw==', null],
    [42, null],
  ])('%j reads as %s', (text, bytes) => {
    const read = fromBase64(text);
    expect(read === null ? null : hex(read)).toBe(bytes);
  });
});

// One real header, made once: the derivation is the slow part.
const headerPromise = createVaultKey('master password');

function tampered(header: VaultHeader, change: (h: Record<string, any>) => void): unknown {
  const copy = JSON.parse(JSON.stringify(header));
  change(copy);
  return copy;
}

describe('header checks before the derivation', () => {
  const good = () => headerPromise.then((k) => k.header);

  it.each([
    ['no header', () => null, 'No vault exists yet — create one first'],
    ['another version', (h: any) => (h.version = 2), 'Unsupported vault version: 2'],
    ['another algorithm', (h: any) => (h.kdf.algo = 'scrypt'), 'Unsupported KDF algorithm: scrypt'],
    ['less memory (downgrade)', (h: any) => (h.kdf.memoryKiB = 19455), /weaker key derivation/],
    ['one pass (downgrade)', (h: any) => (h.kdf.iterations = 1), /weaker key derivation/],
    ['more than 1 GiB', (h: any) => (h.kdf.memoryKiB = 1024 * 1024 + 1), /beyond what this app allows/],
    ['11 passes', (h: any) => (h.kdf.iterations = 11), /beyond what this app allows/],
    ['a huge pass count', (h: any) => (h.kdf.iterations = 2 ** 40), /beyond what this app allows/],
    ['no parallelism', (h: any) => (h.kdf.parallelism = 0), /not valid/],
    ['fractional memory', (h: any) => (h.kdf.memoryKiB = 19456.5), /not valid/],
    ['memory as text', (h: any) => (h.kdf.memoryKiB = '19456'), /not valid/],
    ['a short salt', (h: any) => (h.kdf.salt = 'AAECAw=='), /damaged/],
    ['a wrapped key without tag', (h: any) => (h.wrappedKey.ct = toBase64(new Uint8Array(32))), /damaged/],
    ['an 8-byte IV', (h: any) => (h.wrappedKey.iv = toBase64(new Uint8Array(8))), /damaged/],
  ])('%s is refused', async (_name, change, message) => {
    const raw = typeof change === 'function' && change.length === 0 ? (change as () => unknown)() : tampered(await good(), change);
    expect(() => checkHeader(raw)).toThrow(message);
    // The refusal comes before any derivation: a 2^40-pass header would never finish.
    await expect(unwrapVaultKey('master password', raw)).rejects.toThrow(message);
  });

  it('accepts the edges of the allowed range', async () => {
    const header = await good();
    for (const [m, t, p] of [[19456, 2, 1], [1024 * 1024, 10, 1], [19456, 2, 4]] as const) {
      const raw = tampered(header, (h) => Object.assign(h.kdf, { memoryKiB: m, iterations: t, parallelism: p }));
      expect(checkHeader(raw).header.kdf).toMatchObject({ memoryKiB: m, iterations: t, parallelism: p });
    }
  });

  it('refusals of the cost are their own error, for the unlock screen to show', async () => {
    const raw = tampered(await good(), (h) => (h.kdf.iterations = 1));
    expect(() => checkHeader(raw)).toThrow(VaultRefusedError);
  });
});

describe('wrapping the vault key', () => {
  it('opens with the master password only', async () => {
    const { header } = await headerPromise;
    const again = await unwrapVaultKey('master password', header);
    const box = await sealEntry(again.key, 'id-1', { hello: 'world' });
    expect(await openEntry((await headerPromise).key, 'id-1', box)).toEqual({ hello: 'world' });
    await expect(unwrapVaultKey('master passwore', header)).rejects.toBeInstanceOf(WrongMasterPasswordError);
    await expect(unwrapVaultKey('master passwore', header)).rejects.toThrow('Incorrect master password');
  }, 30_000);

  it('binds the header: a key wrapped without the header as associated data does not open', async () => {
    const { header } = await headerPromise;
    const kekBytes = await deriveKeyBytes('master password', fromBase64(header.kdf.salt)!, header.kdf);
    const kek = await crypto.subtle.importKey('raw', kekBytes, 'AES-GCM', false, ['encrypt']);
    const wrapWith = async (additionalData?: Uint8Array<ArrayBuffer>) => {
      const iv = crypto.getRandomValues(new Uint8Array(12));
      const params: AesGcmParams = additionalData ? { name: 'AES-GCM', iv, additionalData } : { name: 'AES-GCM', iv };
      const ct = new Uint8Array(await crypto.subtle.encrypt(params, kek, crypto.getRandomValues(new Uint8Array(32))));
      return { ...header, wrappedKey: { iv: toBase64(iv), ct: toBase64(ct) } };
    };
    // The right key-encryption key, but no associated data: refused.
    await expect(unwrapVaultKey('master password', await wrapWith())).rejects.toBeInstanceOf(WrongMasterPasswordError);
    // The associated data written out by hand: accepted.
    const literal = `passwords vault key;version=1;algo=argon2id;memoryKiB=19456;iterations=2;parallelism=1;salt=${header.kdf.salt}`;
    expect(new TextDecoder().decode(wrapAssociatedData(header))).toBe(literal);
    await expect(unwrapVaultKey('master password', await wrapWith(new TextEncoder().encode(literal)))).resolves.toBeTruthy();
  }, 30_000);
});

describe('sealing entries', () => {
  it('uses a fresh IV for every sealing', async () => {
    const { key } = await headerPromise;
    const ivs = new Set<string>();
    for (let i = 0; i < 50; i++) ivs.add((await sealEntry(key, 'same', { same: true })).iv);
    expect(ivs.size).toBe(50);
  });

  it('a box moved to another record, or altered, does not open', async () => {
    const { key } = await headerPromise;
    const box = await sealEntry(key, 'record-a', { name: 'A' });
    await expect(openEntry(key, 'record-b', box)).rejects.toBeInstanceOf(RecordOpenError);
    const ct = fromBase64(box.ct)!;
    ct[0]! ^= 1;
    await expect(openEntry(key, 'record-a', { iv: box.iv, ct: toBase64(ct) })).rejects.toBeInstanceOf(RecordOpenError);
    await expect(openEntry(key, 'record-a', { iv: 'x', ct: box.ct })).rejects.toBeInstanceOf(RecordOpenError);
  });
});
