import { argon2idAsync as referenceArgon2idAsync } from '@noble/hashes/argon2.js';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { argon2idInPlace, type Argon2Reply } from './argon2';
import { deriveArgon2id, IDLE_STOP_MS, prepareArgon2id, stopArgon2id, type WorkerLike } from './argon2Derive';
import { createVaultKey, deriveKeyBytes, exportVaultKey, openEntry, RecordOpenError, sealEntry, unwrapVaultKey, WrongMasterPasswordError } from './vaultCrypto';
import { checkHeader, fromBase64, toBase64, VaultRefusedError, wrapAssociatedData, type VaultHeader } from './vaultFormat';

const hex = (bytes: Uint8Array) => Buffer.from(bytes).toString('hex');

// A vault made by an earlier build of this app: whatever derives the keys now
// must open it, so the stored format stays the same byte for byte.
const KNOWN_VAULT = {
  password: 'Correct horse — ✓ battery',
  header: {
    version: 1,
    kdf: { algo: 'argon2id', memoryKiB: 19456, iterations: 2, parallelism: 1, salt: 'LhFZzniZbRlzjjZQSXG6TA==' },
    wrappedKey: { iv: 'zchYmLo1fjicJ/X/', ct: '4ELIHGTZlfXq8hN+Avut7nR8n78H5ECY5R09tZ+LLbZGiL36QWWDuedPeQF6/khh' },
  },
  vaultKey: 'X+Pj3cY3IS5QSwG+UZ4HvKYYJh3BPVCMVhAhHyTLh6Q=',
  record: {
    id: 'f2b1c7de-4a51-4c52-9b0e-5f3f0b8c1a22',
    ciphertext: {
      iv: '/jhANwuHRhNhHTan',
      ct: 'JpAuOP9wNd0NPqilVOgIcW44nnEWsdgfaXRfuGZLAr4kPQGZ2kD6J3vV0CR5SXTjeUWnSi39Tbg8PQ676tSPuzXZXtXkajN2ttbsJm32LuW0TLniT4PkNgeSRvJPQlJ9BkhH4+er//Ev6yKcH+UNAoBbvDrUxBiEgnG68/JYHHxFLlP51Yj19e9hJwHvlqHg6b55ybIjpElOKkk4LUIykpVYRI4FFHefYRnMMLCk4l3fxxTbXGruCr4lw9vSrZ+IyytMkNaI2clkmSzehX2MTr0XiTaDtRD0dD6OLVtszOx5Lqfml2u8W8WK',
    },
  },
  entry: {
    id: 'f2b1c7de-4a51-4c52-9b0e-5f3f0b8c1a22', type: 'login', name: 'Bank', username: 'anna@example.org', password: 'p@ss “wörd”',
    url: 'bank.example', notes: '', createdAt: 1765000000000, updatedAt: 1765000000001,
  },
};

describe('Argon2id', () => {
  it('the second implementation the tests check against gives the RFC 9106 test vector (section 5.3)', async () => {
    const tag = await referenceArgon2idAsync(new Uint8Array(32).fill(1), new Uint8Array(16).fill(2), {
      t: 3, m: 32, p: 4, dkLen: 32, key: new Uint8Array(8).fill(3), personalization: new Uint8Array(12).fill(4),
    });
    expect(hex(tag)).toBe('0d640df58d78766c08c037a34a8b53c9d01ef0452d75b65eb52520e96b01e659');
  });

  it.each([
    ['the vault parameters', 'correct horse ✓', { memoryKiB: 19456, iterations: 2, parallelism: 1 }],
    ['an empty password', '', { memoryKiB: 19456, iterations: 2, parallelism: 1 }],
    ['more passes and lanes', 'pässwörd', { memoryKiB: 20000, iterations: 3, parallelism: 4 }],
  ])('derives at %s what the second implementation derives', async (_name, password, kdf) => {
    const salt = new Uint8Array(16).map((_, i) => i * 7);
    const ours = await deriveKeyBytes(password, salt, kdf);
    const reference = await referenceArgon2idAsync(new TextEncoder().encode(password), salt, { m: kdf.memoryKiB, t: kdf.iterations, p: kdf.parallelism, dkLen: 32 });
    expect(hex(ours)).toBe(hex(reference));
  }, 30_000);
});

describe('a vault made by an earlier build', () => {
  it('opens: the vault key and the entry come out as they went in', async () => {
    const opened = await unwrapVaultKey(KNOWN_VAULT.password, KNOWN_VAULT.header);
    expect(toBase64(await exportVaultKey(opened.key))).toBe(KNOWN_VAULT.vaultKey);
    expect(opened.header).toEqual(KNOWN_VAULT.header);
    expect(await openEntry(opened.key, KNOWN_VAULT.record.id, KNOWN_VAULT.record.ciphertext)).toEqual(KNOWN_VAULT.entry);
  }, 30_000);

  it('refuses a near miss of the password', async () => {
    await expect(unwrapVaultKey(KNOWN_VAULT.password.normalize('NFD') + ' ', KNOWN_VAULT.header)).rejects.toBeInstanceOf(WrongMasterPasswordError);
  }, 30_000);
});

describe('deriving in a worker', () => {
  const params = { memoryKiB: 64, iterations: 2, parallelism: 1 };
  const salt = new Uint8Array(16).fill(9);
  const pw = () => new TextEncoder().encode('pw') as Uint8Array<ArrayBuffer>;
  const expected = () => argon2idInPlace({ id: 0, secret: pw(), salt, params });
  afterEach(() => {
    stopArgon2id();
    vi.useRealTimers();
  });

  /** Workers in the same thread: `behave` decides how they answer. */
  function fakeWorkers(behave: 'derive' | 'fail-to-load' | 'report-error') {
    const seen = { started: 0, terminated: 0, secrets: [] as Uint8Array[], transferred: [] as boolean[] };
    const start = async (): Promise<WorkerLike> => {
      seen.started += 1;
      const worker: WorkerLike = {
        onmessage: null,
        onerror: null,
        postMessage(request, transfer) {
          seen.secrets.push(request.secret);
          seen.transferred.push(transfer.includes(request.secret.buffer));
          void Promise.resolve().then(async () => {
            if (behave === 'fail-to-load') worker.onerror?.(new Event('error'));
            else if (behave === 'report-error') worker.onmessage?.({ data: { id: request.id, error: 'out of memory' } } as MessageEvent<Argon2Reply>);
            else worker.onmessage?.({ data: { id: request.id, key: await argon2idInPlace(request) } } as MessageEvent<Argon2Reply>);
          });
        },
        terminate() {
          seen.terminated += 1;
        },
      };
      return worker;
    };
    return { seen, start };
  }

  it('one worker serves derivations that follow each other, and stops once idle', async () => {
    vi.useFakeTimers();
    const { seen, start } = fakeWorkers('derive');
    prepareArgon2id(start);
    const secret = pw();
    const [one, two] = await Promise.all([deriveArgon2id(secret, salt, params, start), deriveArgon2id(pw(), salt, params, start)]);
    expect(hex(one)).toBe(hex(await expected()));
    expect(hex(two)).toBe(hex(one));
    expect(seen.started).toBe(1);
    // The worker got its own copy of the password, handed over rather than shared.
    expect(seen.secrets[0]).not.toBe(secret);
    expect(seen.transferred).toEqual([true, true]);
    await vi.advanceTimersByTimeAsync(IDLE_STOP_MS - 1);
    expect(seen.terminated).toBe(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(seen.terminated).toBe(1);
    await deriveArgon2id(pw(), salt, params, start);
    expect(seen.started).toBe(2);
  });

  it('a worker that fails to load: derived in place, and the next derivation tries a new worker', async () => {
    const { seen, start } = fakeWorkers('fail-to-load');
    expect(hex(await deriveArgon2id(pw(), salt, params, start))).toBe(hex(await expected()));
    expect(seen.terminated).toBe(1);
    await deriveArgon2id(pw(), salt, params, start);
    expect(seen.started).toBe(2);
  });

  it('a failure inside the worker fails the derivation', async () => {
    const { start } = fakeWorkers('report-error');
    await expect(deriveArgon2id(pw(), salt, params, start)).rejects.toThrow('out of memory');
  });

  it('a worker that cannot start: derived in place', async () => {
    const key = await deriveArgon2id(pw(), salt, params, () => Promise.reject(new Error('blocked')));
    expect(hex(key)).toBe(hex(await expected()));
  });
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

/** A header's JSON, open to any change a damaged or hostile file could make. */
type LooseHeader = { version: unknown; kdf: Record<string, unknown>; wrappedKey: Record<string, unknown> };

function tampered(header: VaultHeader, change: (h: LooseHeader) => void): unknown {
  const copy = JSON.parse(JSON.stringify(header));
  change(copy);
  return copy;
}

describe('header checks before the derivation', () => {
  const good = () => headerPromise.then((k) => k.header);

  it.each([
    ['no header', () => null, 'No vault exists yet — create one first'],
    ['another version', (h: LooseHeader) => (h.version = 2), 'Unsupported vault version: 2'],
    ['another algorithm', (h: LooseHeader) => (h.kdf.algo = 'scrypt'), 'Unsupported KDF algorithm: scrypt'],
    ['less memory (downgrade)', (h: LooseHeader) => (h.kdf.memoryKiB = 19455), /weaker key derivation/],
    ['one pass (downgrade)', (h: LooseHeader) => (h.kdf.iterations = 1), /weaker key derivation/],
    ['more than 1 GiB', (h: LooseHeader) => (h.kdf.memoryKiB = 1024 * 1024 + 1), /beyond what this app allows/],
    ['11 passes', (h: LooseHeader) => (h.kdf.iterations = 11), /beyond what this app allows/],
    ['a huge pass count', (h: LooseHeader) => (h.kdf.iterations = 2 ** 40), /beyond what this app allows/],
    ['no parallelism', (h: LooseHeader) => (h.kdf.parallelism = 0), /not valid/],
    ['fractional memory', (h: LooseHeader) => (h.kdf.memoryKiB = 19456.5), /not valid/],
    ['memory as text', (h: LooseHeader) => (h.kdf.memoryKiB = '19456'), /not valid/],
    ['a short salt', (h: LooseHeader) => (h.kdf.salt = 'AAECAw=='), /damaged/],
    ['a wrapped key without tag', (h: LooseHeader) => (h.wrappedKey.ct = toBase64(new Uint8Array(32))), /damaged/],
    ['an 8-byte IV', (h: LooseHeader) => (h.wrappedKey.iv = toBase64(new Uint8Array(8))), /damaged/],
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
