// Time-based one-time codes (RFC 6238 over RFC 4226) from a Base32 secret.

const BASE32 = 'ABCDEFGHIJKLMNOPQRSTUVWXYZ234567';

/** RFC 4648 Base32; spaces and "=" are dropped and letters upper-cased first. */
export function decodeBase32(secret: string): Uint8Array<ArrayBuffer> {
  const clean = secret.replace(/[\s=]/g, '').toUpperCase();
  const out = new Uint8Array(Math.floor((clean.length * 5) / 8));
  let bits = 0;
  let value = 0;
  let at = 0;
  for (const c of clean) {
    const index = BASE32.indexOf(c);
    if (index < 0) throw new Error(`Invalid base32 character: ${c}`);
    value = (value << 5) | index;
    bits += 5;
    if (bits >= 8) {
      bits -= 8;
      out[at++] = (value >>> bits) & 0xff;
    }
  }
  return out;
}

export interface TotpOptions {
  period?: number;
  digits?: number;
  algorithm?: 'SHA-1' | 'SHA-256' | 'SHA-512';
}

export async function totpCode(secret: string, epochMs: number, options: TotpOptions = {}): Promise<string> {
  const { period = 30, digits = 6, algorithm = 'SHA-1' } = options;
  const keyBytes = decodeBase32(secret);
  const counter = Math.floor(epochMs / 1000 / period);
  const message = new Uint8Array(8);
  // The counter exceeds 32 bits only after the year 6000 at 30 s; split anyway.
  new DataView(message.buffer).setUint32(0, Math.floor(counter / 2 ** 32));
  new DataView(message.buffer).setUint32(4, counter >>> 0);
  // Web Crypto refuses an empty HMAC key; an empty secret is still a valid
  // RFC 2104 key (zero bytes), equal to one zero byte after padding.
  const key = await crypto.subtle.importKey('raw', keyBytes.length ? keyBytes : new Uint8Array(1), { name: 'HMAC', hash: algorithm }, false, ['sign']);
  const mac = new Uint8Array(await crypto.subtle.sign('HMAC', key, message));
  const offset = mac[mac.length - 1]! & 0x0f;
  const binary = ((mac[offset]! & 0x7f) << 24) | (mac[offset + 1]! << 16) | (mac[offset + 2]! << 8) | mac[offset + 3]!;
  return String(binary % 10 ** digits).padStart(digits, '0');
}

export function secondsLeft(epochMs: number, period = 30): number {
  return period - (Math.floor(epochMs / 1000) % period);
}

/** Whether a secret decodes (the detail pane's check). */
export function isValidBase32(secret: string): boolean {
  try {
    decodeBase32(secret);
    return true;
  } catch {
    return false;
  }
}
