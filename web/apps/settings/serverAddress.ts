// The workspace-server address typed in Settings, and what the server answers
// when asked for its sign-in methods.
export const EXAMPLE_ADDRESS = 'https://workspace.example.com';

export type Normalised = { ok: true; origin: string } | { ok: false; error: string };

/** localhost, 127.0.0.0/8 and ::1: plain http stays on this machine there. */
export function isLoopbackHost(hostname: string): boolean {
  const host = hostname.toLowerCase().replace(/^\[|\]$/g, '');
  return host === 'localhost' || host.endsWith('.localhost') || host === '::1' || /^127(\.\d{1,3}){3}$/.test(host);
}

/**
 * The origin an address means. A scheme is only what precedes "://": without
 * that, "localhost:8080" would read as the scheme "localhost:".
 */
export function normaliseServerAddress(input: string): Normalised {
  const invalid = { ok: false, error: `Enter a valid server address, e.g. ${EXAMPLE_ADDRESS}` } as const;
  const text = input.trim();
  if (!text) return invalid;
  const withScheme = /^[a-z][a-z0-9+.-]*:\/\//i.test(text) ? text : `https://${text}`;
  let url: URL;
  try {
    url = new URL(withScheme);
  } catch {
    return invalid;
  }
  if ((url.protocol !== 'http:' && url.protocol !== 'https:') || !url.hostname) return invalid;
  if (url.protocol === 'http:' && !isLoopbackHost(url.hostname)) {
    return { ok: false, error: 'Use https:// for a server that is not on this computer.' };
  }
  return { ok: true, origin: url.origin };
}

export type ServerCheck =
  | { kind: 'unreachable'; message: string }
  | { kind: 'http-error'; message: string }
  | { kind: 'not-json'; message: string }
  | { kind: 'not-server'; message: string }
  | { kind: 'found'; origin: string; oidcEnabled: boolean; providerName: string | null };

export type ProvidersRequest = (url: string, headers: Record<string, string>) => Promise<{ status: number; body: string }>;

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);

export async function checkServer(origin: string, request: ProvidersRequest): Promise<ServerCheck> {
  let reply: { status: number; body: string };
  try {
    reply = await request(`${origin}/api/auth/providers`, { accept: 'application/json' });
  } catch (e) {
    const detail = e instanceof Error ? e.message : String(e);
    return { kind: 'unreachable', message: `Couldn't reach ${origin}.${detail ? ` ${detail}` : ''}` };
  }
  if (!(reply.status >= 200 && reply.status < 300)) {
    return { kind: 'http-error', message: `The server responded with HTTP ${reply.status}. Check that the address is a Orlinde Razadozaz server.` };
  }
  let body: unknown;
  try {
    body = JSON.parse(reply.body);
  } catch {
    return { kind: 'not-json', message: "That address didn't return a Orlinde Razadozaz login configuration." };
  }
  if (!isObject(body) || !isObject(body.password) || !isObject(body.oidc)) {
    return { kind: 'not-server', message: "That address didn't look like a Orlinde Razadozaz server." };
  }
  const oidc = body.oidc;
  return {
    kind: 'found',
    origin,
    oidcEnabled: oidc.enabled === true,
    providerName: typeof oidc.providerName === 'string' && oidc.providerName.trim() ? oidc.providerName.trim() : null,
  };
}
