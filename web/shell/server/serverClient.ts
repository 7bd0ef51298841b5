// Conventions shared by every client of the workspace server: where each
// service lives, the headers, path segments, and the texts of failures.
import { readJson, readString, STORAGE_KEYS } from '../storage';

const LOOPBACK_HOSTS = new Set(['localhost', '127.0.0.1']);

function pageLocation(): { origin: string; protocol: string } | null {
  if (typeof window === 'undefined' || !window.location) return null;
  return { origin: window.location.origin, protocol: window.location.protocol };
}

/** The page's origin, or "" where there is none (relative paths then resolve against the page). */
export function pageOrigin(): string {
  const loc = pageLocation();
  return loc && loc.origin && loc.origin !== 'null' ? loc.origin : '';
}

function setting(key: string): string {
  const raw = (readString(key) ?? '').trim();
  return raw.endsWith('/') ? raw.slice(0, -1) : raw;
}

function parse(url: string): URL | null {
  try {
    return new URL(url);
  } catch {
    return null;
  }
}

/**
 * A server configured on this machine's loopback while the page itself is
 * served from loopback too is the same development server seen through
 * another name or port: the page origin avoids a cross-origin request.
 */
function preferPageOnLoopback(configured: string, compare: 'origin' | 'port'): string {
  const loc = pageLocation();
  if (!loc) return configured;
  if (loc.protocol !== 'http:' && loc.protocol !== 'https:') return configured;
  const target = parse(configured);
  const page = parse(loc.origin);
  if (!target || !page) return configured;
  if (!LOOPBACK_HOSTS.has(target.hostname) || !LOOPBACK_HOSTS.has(page.hostname)) return configured;
  const differs = compare === 'port' ? target.port !== page.port : target.origin !== page.origin;
  return differs ? pageOrigin() : configured;
}

/** Authentication, device and administration calls. */
export function resolveAuthBaseUrl(): string {
  const configured = setting(STORAGE_KEYS.serverAuthBaseUrl);
  return configured ? preferPageOnLoopback(configured, 'origin') : pageOrigin();
}

/**
 * Session and chat calls go where the token was issued: splitting sign-in and
 * session across two servers (one through the loopback rule, one without)
 * would send the token to a server that never issued it.
 */
export function resolveSessionBaseUrl(): string {
  return resolveAuthBaseUrl();
}

let joinedServer = false;

/**
 * Inside the desktop program in server mode the page is served by the
 * program itself, which answers every unknown path with the start page; calls
 * the server makes relative to the page go to the joined server instead.
 */
export function setJoinedServerMode(on: boolean): void {
  joinedServer = on;
}

/** The base of calls made relative to the page (tasks, AI, preferences, invitations, users). */
export function resolvePageRelativeBase(): string {
  return joinedServer ? resolveAuthBaseUrl() : pageOrigin();
}

/** A page-relative path as the request must name it: unchanged in a browser, on the joined server in the program. */
export function pageRelativeUrl(path: string): string {
  return joinedServer && path.startsWith('/') ? resolveAuthBaseUrl() + path : path;
}

function originOf(url: string): string | null {
  try {
    return new URL(url, pageOrigin() || undefined).origin;
  } catch {
    return null;
  }
}

/**
 * Whether the session token may travel with a request to this address: only
 * to the origin that issued it, the one sign-in and session calls use.
 */
export function tokenMayGoTo(url: string): boolean {
  const target = originOf(url);
  const issuer = originOf(resolveAuthBaseUrl() || '/');
  return target !== null && target !== 'null' && target === issuer;
}

/** The bearer header for a request to this address, when the token may go there. */
export function bearerFor(url: string, token: string | null | undefined): Record<string, string> {
  return token && tokenMayGoTo(url) ? { authorization: `Bearer ${token}` } : {};
}

/**
 * The file service: the setting, else where page-relative calls go. Inside the
 * program the page's own origin would be the program's asset server, which
 * answers a write with its start page: a write lost as a success.
 */
export function resolveFileBaseUrl(): string {
  const configured = setting(STORAGE_KEYS.serverFileBaseUrl);
  return configured ? preferPageOnLoopback(configured, 'port') : resolvePageRelativeBase();
}

/** Each device's installed web apps; without a setting, where page-relative calls go. */
export function resolveAppRegistryBaseUrl(): string {
  return setting(STORAGE_KEYS.serverAppRegistryBaseUrl) || resolvePageRelativeBase();
}

export function resolvePolicyBaseUrl(): string {
  return setting(STORAGE_KEYS.serverPolicyBaseUrl) || pageOrigin();
}

/** A value taken from data, made safe as one path segment. */
export function pathSegment(value: string): string {
  return encodeURIComponent(value);
}

export function apiUrl(base: string, path: string): string {
  return base + (path.startsWith('/') ? path : `/${path}`);
}

export function authHeaders(token?: string | null): Record<string, string> {
  return token ? { authorization: `Bearer ${token}` } : {};
}

export function jsonHeaders(token?: string | null): Record<string, string> {
  return { 'content-type': 'application/json', ...authHeaders(token) };
}

export function sessionHeaders(token: string | null | undefined, sessionDeviceId: string): Record<string, string> {
  return { ...jsonHeaders(token), 'x-session-device-id': sessionDeviceId };
}

const DETAIL_LIMIT = 300;

/** The server's own explanation of a failure: its `error`, its `errors`, or its text. */
export function failureDetail(bodyText: string): string {
  const trimmed = bodyText.trim();
  if (!trimmed) return '';
  try {
    const body: unknown = JSON.parse(trimmed);
    if (typeof body === 'object' && body !== null) {
      const b = body as Record<string, unknown>;
      if (typeof b.error === 'string' && b.error) return b.error;
      if (Array.isArray(b.errors)) {
        const parts = b.errors.filter((e): e is string => typeof e === 'string' && e !== '');
        if (parts.length) return parts.join(', ');
      }
    }
  } catch {
    // not JSON: the text itself explains
  }
  return trimmed.length > DETAIL_LIMIT ? `${trimmed.slice(0, DETAIL_LIMIT)}...` : trimmed;
}

export function requestFailed(operation: string, status: number, detail?: string): Error {
  return new Error(detail ? `${operation} failed (${status}): ${detail}` : `${operation} failed (${status})`);
}

export function invalidPayload(operation: string): Error {
  return new Error(`${operation} returned invalid payload`);
}

/** Deletions count a missing resource as deleted. */
export function deletionSucceeded(status: number): boolean {
  return (status >= 200 && status < 300) || status === 404;
}

export interface JsonRequest {
  operation: string;
  method?: string;
  url: string;
  token?: string | null;
  body?: unknown;
  headers?: Record<string, string>;
  /** Append the server's explanation to the failure text. */
  withDetail?: boolean;
  /** Statuses besides 2xx that count as success (202, 204, 404 on deletions). */
  accept?: readonly number[];
}

/**
 * One JSON call: the parsed answer (null for an empty body), or the failure
 * text of the operation. Network failures surface as the fetch error.
 */
export async function requestJson<T = unknown>(req: JsonRequest): Promise<T | null> {
  const init: RequestInit = {
    method: req.method ?? 'GET',
    headers: { ...(req.body === undefined ? authHeaders(req.token) : jsonHeaders(req.token)), ...req.headers },
  };
  if (req.body !== undefined) init.body = JSON.stringify(req.body);
  const response = await fetch(req.url, init);
  const text = await response.text();
  if (!response.ok && !(req.accept ?? []).includes(response.status)) {
    throw requestFailed(req.operation, response.status, req.withDetail ? failureDetail(text) : undefined);
  }
  if (!text.trim()) return null;
  try {
    return JSON.parse(text) as T;
  } catch {
    throw invalidPayload(req.operation);
  }
}

/** The named field of an answer, or the invalid-payload failure. */
export function requireField<T>(operation: string, body: unknown, field: string, check: (v: unknown) => v is T): T {
  const value = typeof body === 'object' && body !== null ? (body as Record<string, unknown>)[field] : undefined;
  if (!check(value)) throw invalidPayload(operation);
  return value;
}

// ---- the collections under "/api" (calendars, contacts, tasks) -------------------------

/** What the server answers while the back end of a collection is not connected. */
export class BackendNotConnectedError extends Error {
  constructor() {
    super('backend_not_connected');
    this.name = 'BackendNotConnectedError';
  }
}

export function isBackendNotConnected(error: unknown): boolean {
  return error instanceof BackendNotConnectedError || (error instanceof Error && error.message === 'backend_not_connected');
}

let sessionToken: () => string | null = () => null;

/** The session, which sits above the server client, hands over where its token is read as it loads. */
export function provideSessionToken(source: () => string | null): void {
  sessionToken = source;
}

/** The token of the session the desktop holds now; null without one. */
export function currentSessionToken(): string | null {
  return sessionToken();
}

let tokenSource: (() => string | null) | null = null;

/** Sign-in installs where the live token is read (inside the program it is not in local storage). */
export function setSessionTokenSource(source: (() => string | null) | null): void {
  tokenSource = source;
}

/** The signed-in session's token: the live one, else the stored session's, else the bare token. */
export function storedSessionToken(): string | null {
  if (tokenSource) return tokenSource();
  const session = readJson<unknown>(STORAGE_KEYS.authSession, null);
  const fromSession = typeof session === 'object' && session !== null ? (session as { token?: unknown }).token : null;
  if (typeof fromSession === 'string' && fromSession.trim()) return fromSession;
  return (readString(STORAGE_KEYS.authToken) ?? '').trim() || null;
}

/**
 * One call to a collection: its JSON answer (null for 204 or an empty body). A
 * 401 with "backend_not_connected" is a BackendNotConnectedError; any other
 * failure reads "<failure> (<status>): <body>", and an answer that is not JSON
 * "<failure> (<status>): the answer is not JSON".
 */
export async function callCollection<T>(method: string, path: string, body: unknown, failure: string, token: string | null): Promise<T | null> {
  const url = pageRelativeUrl(path);
  const headers: Record<string, string> = bearerFor(url, token);
  const init: RequestInit = { method, headers };
  if (body !== undefined) {
    headers['content-type'] = 'application/json';
    init.body = JSON.stringify(body);
  }
  const response = await fetch(url, init);
  if (response.status === 204) return null;
  const text = await response.text();
  if (!response.ok) {
    if (response.status === 401 && errorCode(text) === 'backend_not_connected') throw new BackendNotConnectedError();
    throw new Error(`${failure} (${response.status}): ${text}`);
  }
  if (!text.trim()) return null;
  try {
    return JSON.parse(text) as T;
  } catch {
    // A page or proxy answering in place of the server: say so, not how JSON failed.
    throw new Error(`${failure} (${response.status}): the answer is not JSON`);
  }
}

function errorCode(text: string): unknown {
  try {
    return (JSON.parse(text) as { error?: unknown } | null)?.error;
  } catch {
    return null; // not JSON: an ordinary failure
  }
}
