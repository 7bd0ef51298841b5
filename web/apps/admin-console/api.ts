// The console's calls to the workspace server. Every call carries the live
// session token; failures surface as the operation's text with the server's
// explanation, except where a tab needs the status itself (501, 503, 404).
import { apiUrl, currentSessionToken, failureDetail, pathSegment, resolveAuthBaseUrl, resolvePolicyBaseUrl } from '../../shell/server/serverClient';
import { saveToDevice } from '../../shell/ui/saveToDevice';

// eslint-disable-next-line @typescript-eslint/no-explicit-any -- the server's JSON, read field by field with a check at each use
export interface Answer<T = any> {
  status: number;
  ok: boolean;
  body: T;
  text: string;
}

export type Base = 'auth' | 'page' | 'policy';

function baseUrl(base: Base): string {
  if (base === 'policy') return resolvePolicyBaseUrl();
  // "page" calls go to the page's own server; in the program that is the configured server too.
  return resolveAuthBaseUrl();
}

/** One call, answered whatever its status; only a network failure throws. */
// eslint-disable-next-line @typescript-eslint/no-explicit-any -- the server's JSON, read field by field with a check at each use
export async function send<T = any>(method: string, path: string, body?: unknown, opts: { base?: Base; headers?: Record<string, string> } = {}): Promise<Answer<T>> {
  const token = currentSessionToken();
  const headers: Record<string, string> = { ...opts.headers };
  if (token) headers.authorization = `Bearer ${token}`;
  if (body !== undefined) headers['content-type'] = 'application/json';
  const init: RequestInit = { method, headers };
  if (body !== undefined) init.body = JSON.stringify(body);
  const res = await fetch(apiUrl(baseUrl(opts.base ?? 'auth'), path), init);
  const text = await res.text();
  let parsed: unknown;
  try {
    parsed = text.trim() ? JSON.parse(text) : null;
  } catch {
    parsed = null;
  }
  return { status: res.status, ok: res.ok, body: parsed as T, text };
}

/** The answer's body, or the operation's failure: `name failed (status): detail`. */
// eslint-disable-next-line @typescript-eslint/no-explicit-any -- the server's JSON, read field by field with a check at each use
export async function call<T = any>(operation: string, method: string, path: string, body?: unknown, opts: { base?: Base; headers?: Record<string, string>; accept?: number[] } = {}): Promise<T> {
  const a = await send<T>(method, path, body, opts);
  if (!a.ok && !(opts.accept ?? []).includes(a.status)) {
    const detail = failureDetail(a.text);
    throw new Error(detail ? `${operation} failed (${a.status}): ${detail}` : `${operation} failed (${a.status})`);
  }
  return a.body;
}

export const seg = pathSegment;
export const devicePath = (userId: string, deviceId: string) => `${seg(userId)}/${seg(deviceId)}`;

export const errorText = (e: unknown, fallback = 'Request failed.') => (e instanceof Error && e.message ? e.message : fallback);

export async function copyText(text: string): Promise<boolean> {
  try {
    await navigator.clipboard.writeText(text);
    return true;
  } catch {
    return false;
  }
}

/** Saves text as a file through the system save picker where the page has one, else a download. */
export async function saveTextFile(name: string, text: string): Promise<void> {
  const picker = (window as unknown as { showSaveFilePicker?: (o: object) => Promise<{ createWritable(): Promise<{ write(t: string): Promise<void>; close(): Promise<void> }> }> }).showSaveFilePicker;
  if (picker) {
    const handle = await picker({ suggestedName: name, types: [{ description: 'JSON', accept: { 'application/json': ['.json'] } }] });
    const w = await handle.createWritable();
    await w.write(text);
    await w.close();
    return;
  }
  saveToDevice(name, new Blob([text], { type: 'application/json' }));
}
