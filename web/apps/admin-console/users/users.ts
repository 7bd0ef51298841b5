const ALPHABET = 'ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789!@#$%&*-_';

/** A password from the crypto random generator, drawn without modulo bias. */
export function generatePassword(length = 16, random: (buf: Uint8Array<ArrayBuffer>) => Uint8Array = (b) => crypto.getRandomValues(b)): string {
  const limit = 256 - (256 % ALPHABET.length);
  let out = '';
  while (out.length < length) {
    for (const byte of random(new Uint8Array(length * 2))) {
      if (byte < limit && out.length < length) out += ALPHABET[byte % ALPHABET.length];
    }
  }
  return out;
}

/** The e-mail domain a new account starts with: "@" and the host's last two labels. */
export function defaultEmailDomain(host: string): string {
  const h = host.replace(/:\d+$/, '').replace(/^\[|\]$/g, '').toLowerCase();
  if (!h || h === 'localhost' || /^[\d.]+$/.test(h) || h.includes(':')) return '';
  const labels = h.split('.').filter(Boolean);
  if (labels.length < 2) return '';
  return `@${labels.slice(-2).join('.')}`;
}

export const USER_ROLES = ['org-admins', 'site-admins', 'dept-admins'] as const;

export function refusalText(status: number, body: unknown): string {
  const err = typeof body === 'object' && body !== null ? (body as { error?: unknown }).error : undefined;
  return typeof err === 'string' && err ? err : `Failed (${status})`;
}

export function inviteMessage(status: number, email: string, body: unknown): string {
  if (status >= 200 && status < 300) return `Invitation sent to ${email}`;
  if (status === 501) return 'Invite links are not enabled on this deployment.';
  return refusalText(status, body);
}

/** Permanent deletion goes ahead only on the exact user name. */
export const deleteConfirmed = (typed: string | null, username: string) => typed === username;
export const DELETE_CANCELLED = 'Permanent delete cancelled (username did not match).';
