// The sign-in calls of the workspace server.
import { apiUrl, requestJson, resolveAuthBaseUrl, resolvePageRelativeBase, invalidPayload } from '../server/serverClient';
import { normaliseAuthPolicy, normaliseProviders, type AuthPolicy, type ProviderStatus } from './providers';
import { sessionFields, type AuthSession } from './sessionRecord';

const auth = (path: string) => apiUrl(resolveAuthBaseUrl(), path);

function tokenOf(operation: string, body: unknown): string {
  const token = typeof body === 'object' && body !== null ? (body as { token?: unknown }).token : null;
  if (typeof token !== 'string' || !token.trim()) throw invalidPayload(operation);
  return token.trim();
}

export async function login(username: string, password: string): Promise<AuthSession> {
  const body = await requestJson({ operation: 'Login', method: 'POST', url: auth('/api/auth/login'), body: { username, password } });
  return { ...sessionFields(body, tokenOf('Login', body)), authProvider: 'password' };
}

export async function fetchProviders(): Promise<ProviderStatus> {
  return normaliseProviders(await requestJson({ operation: 'Auth providers query', url: auth('/api/auth/providers') }));
}

const UNREACHABLE = new Set([502, 503, 504]);

/** Whether the server answers at all (any status but a gateway's failure), within 3 s. */
export async function serverReachable(): Promise<boolean> {
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(), 3000);
  try {
    const response = await fetch(apiUrl(resolvePageRelativeBase(), '/api/auth/providers'), { method: 'HEAD', signal: controller.signal });
    return !UNREACHABLE.has(response.status);
  } catch {
    return false;
  } finally {
    clearTimeout(timer);
  }
}

export async function updateAuthPolicy(token: string, patch: Partial<AuthPolicy>): Promise<AuthPolicy> {
  const body = await requestJson<{ authPolicy?: unknown }>({ operation: 'Auth policy update', method: 'POST', url: auth('/api/auth/policy'), token, body: patch });
  return normaliseAuthPolicy(body?.authPolicy);
}

export async function fetchMe(token: string): Promise<Omit<AuthSession, 'token'>> {
  const body = await requestJson({ operation: 'Session invalid', url: auth('/api/auth/me'), token }).catch((e: unknown) => {
    throw e instanceof Error ? new Error(e.message.replace(/^Session invalid failed/, 'Session invalid')) : e;
  });
  const { token: _t, ...rest } = sessionFields(body, '');
  if (!rest.user) throw invalidPayload('Session invalid');
  return rest;
}

/** A new token; the factor flags the server sends with it are kept. */
export async function refreshSession(token: string): Promise<AuthSession> {
  const body = await requestJson({ operation: 'Session refresh', method: 'POST', url: auth('/api/auth/refresh'), token });
  return sessionFields(body, tokenOf('Session refresh', body));
}

function redirectOf(body: unknown): string | null {
  const url = typeof body === 'object' && body !== null ? (body as { redirectUrl?: unknown }).redirectUrl : null;
  return typeof url === 'string' && url.trim() ? url.trim() : null;
}

export async function logout(token: string): Promise<string | null> {
  return redirectOf(await requestJson({ operation: 'Logout', method: 'POST', url: auth('/api/auth/logout'), token, accept: [204] }));
}

export async function providerLogout(kind: 'oidc' | 'saml', token: string | null, returnTo: string): Promise<string | null> {
  const operation = kind === 'oidc' ? 'OIDC logout' : 'SAML logout';
  return redirectOf(await requestJson({ operation, method: 'POST', url: auth(`/api/auth/${kind}/logout`), token, body: { returnTo } }));
}

/** Only web addresses are followed after sign-out; anything else could run script in this page. */
export function followableRedirect(url: string | null): string | null {
  if (!url) return null;
  try {
    const parsed = new URL(url);
    return parsed.protocol === 'http:' || parsed.protocol === 'https:' ? parsed.toString() : null;
  } catch {
    return null;
  }
}

// ---- invitations (before sign-in: no token) -------------------------------------------

export async function validateInvite(token: string): Promise<{ valid: boolean; displayName: string | null }> {
  const response = await fetch(apiUrl(resolvePageRelativeBase(), '/api/invite/validate'), {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify({ token }),
  });
  const body = (await response.json().catch(() => null)) as { valid?: unknown; displayName?: unknown } | null;
  return { valid: response.ok && body?.valid === true, displayName: typeof body?.displayName === 'string' && body.displayName.trim() ? body.displayName : null };
}

export async function acceptInvite(token: string, password: string): Promise<void> {
  const response = await fetch(apiUrl(resolvePageRelativeBase(), '/api/invite/accept'), {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify({ token, password }),
  });
  if (response.ok) return;
  const body = (await response.json().catch(() => null)) as { error?: unknown } | null;
  throw new Error(typeof body?.error === 'string' && body.error ? body.error : `Could not set your password (${response.status}).`);
}
