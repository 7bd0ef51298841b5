import { describe, expect, it } from 'vitest';
import { decodeBase32, secondsLeft, totpCode } from './totp';

function base32(text: string): string {
  const alphabet = 'ABCDEFGHIJKLMNOPQRSTUVWXYZ234567';
  let bits = '';
  for (const byte of new TextEncoder().encode(text)) bits += byte.toString(2).padStart(8, '0');
  let out = '';
  for (let i = 0; i < bits.length; i += 5) out += alphabet[parseInt(bits.slice(i, i + 5).padEnd(5, '0'), 2)];
  return out;
}

// RFC 6238 appendix B: the seeds are these ASCII texts, codes of 8 digits.
const SEEDS = {
  'SHA-1': '12345678901234567890',
  'SHA-256': '12345678901234567890123456789012',
  'SHA-512': '1234567890123456789012345678901234567890123456789012345678901234',
} as const;

const VECTORS: Array<[number, string, string, string]> = [
  [59, '94287082', '46119246', '90693936'],
  [1111111109, '07081804', '68084774', '25091201'],
  [1111111111, '14050471', '67062674', '99943326'],
  [1234567890, '89005924', '91819424', '93441116'],
  [2000000000, '69279037', '90698825', '38618901'],
  [20000000000, '65353130', '77737706', '47863826'],
];

describe('TOTP', () => {
  it.each(VECTORS)('RFC 6238 at %i s', async (seconds, sha1, sha256, sha512) => {
    const at = seconds * 1000;
    expect(await totpCode(base32(SEEDS['SHA-1']), at, { digits: 8 })).toBe(sha1);
    expect(await totpCode(base32(SEEDS['SHA-256']), at, { digits: 8, algorithm: 'SHA-256' })).toBe(sha256);
    expect(await totpCode(base32(SEEDS['SHA-512']), at, { digits: 8, algorithm: 'SHA-512' })).toBe(sha512);
  });

  it('defaults to SHA-1, 6 digits and 30 s, zero-padded', async () => {
    const secret = base32(SEEDS['SHA-1']);
    expect(await totpCode(secret, 59_000)).toBe('287082');
    expect(await totpCode(secret, 1111111109_000)).toBe('081804');
    // The same 30-second step gives the same code; the next step another.
    expect(await totpCode(secret, 30_000)).toBe(await totpCode(secret, 59_999));
    expect(await totpCode(secret, 60_000)).not.toBe(await totpCode(secret, 59_999));
  });

  it('reads the secret the way people paste it', async () => {
    const secret = base32(SEEDS['SHA-1']);
    const pasted = secret.toLowerCase().replace(/(.{4})/g, '$1 ') + '====';
    expect(await totpCode(pasted, 59_000)).toBe('287082');
  });

  it.each([
    ['GEZDGNBV1', 'Invalid base32 character: 1'],
    ['GEZD-GNBV', 'Invalid base32 character: -'],
    ['MZXW6ÿ', 'Invalid base32 character: Ÿ'],
  ])('%s fails', (secret, message) => {
    expect(() => decodeBase32(secret)).toThrow(message);
  });

  it('counts the seconds left in the step', () => {
    expect(secondsLeft(0)).toBe(30);
    expect(secondsLeft(29_999)).toBe(1);
    expect(secondsLeft(30_000)).toBe(30);
    expect(secondsLeft(61_500)).toBe(29);
  });
});
