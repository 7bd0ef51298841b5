// Requests to the user's own DAV and HTTP servers in local mode, through the
// shell's request proxy (the page itself could not reach them across origins).
import type { DavAccount } from './accountStore';
import { getAccountSecret } from './accountStore';
import { isLocalMode, nativeDavRequest } from './nativeAccess';

export interface DavResponse {
  status: number;
  /** Keyed by lower-case name; a repeated name keeps its last value. */
  headers: Record<string, string>;
  body: string;
}

export async function davRequest(
  method: string,
  url: string,
  headers?: Record<string, string> | null,
  body?: string | null,
): Promise<DavResponse> {
  if (!isLocalMode()) throw new Error('davRequest is only available in local mode');
  const reply = await nativeDavRequest(method, url, headers ?? null, body ?? null);
  const byName: Record<string, string> = {};
  for (const pair of Array.isArray(reply?.headers) ? reply.headers : []) {
    if (Array.isArray(pair) && typeof pair[0] === 'string') byName[pair[0].toLowerCase()] = String(pair[1] ?? '');
  }
  return { status: Number(reply?.status), headers: byName, body: typeof reply?.body === 'string' ? reply.body : '' };
}

export function isSuccess(status: number): boolean {
  return status >= 200 && status < 300;
}

function base64(bytes: Uint8Array): string {
  let binary = '';
  for (const b of bytes) binary += String.fromCharCode(b);
  return btoa(binary);
}

/** Basic credentials over the UTF-8 bytes, so non-ASCII passwords reach the server intact. */
export function basicAuthHeader(username: string, password: string): string {
  return `Basic ${base64(new TextEncoder().encode(`${username}:${password}`))}`;
}

/** The reference resolved against the base; the reference itself where that fails. */
export function resolveHref(base: string, reference: string): string {
  try {
    return new URL(reference, base).toString();
  } catch {
    return reference;
  }
}

/** The one header a DAV account sends; without a stored password the password is empty. */
export async function davAuthHeaders(account: Pick<DavAccount, 'id' | 'username'>): Promise<Record<string, string>> {
  const password = (await getAccountSecret(account.id)) ?? '';
  return { Authorization: basicAuthHeader(account.username ?? '', password) };
}

/** Runs of white space collapsed, trimmed and cut to 300 characters. */
export function bodyExcerpt(body: string): string {
  return body.replace(/\s+/g, ' ').trim().slice(0, 300);
}
