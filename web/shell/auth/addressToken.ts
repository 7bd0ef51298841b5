// A sign-in that went through an identity provider comes back with the token
// in the address. Anyone can craft such an address, so a token is taken only
// together with the nonce this page stored when it started that navigation;
// and the address is cleaned before anything else can read or record it.

const CALLBACK_PARAMS = ['auth_token', 'auth_error', 'auth_trace', 'state'] as const;

export interface AddressCallback {
  /** The token, only when the address carried the expected nonce. */
  token: string | null;
  /** A token arrived without the expected nonce and was refused. */
  refusedToken: boolean;
  error: string | null;
  /** The address without the callback's parameters and fragment, or null when nothing needs removing. */
  cleanedUrl: string | null;
}

function param(params: URLSearchParams, name: string): string | null {
  const value = (params.get(name) ?? '').trim();
  return value || null;
}

export function readAddressCallback(href: string, expectedState: string | null): AddressCallback {
  const url = new URL(href);
  const query = url.searchParams;
  const fragment = new URLSearchParams(url.hash.replace(/^#/, ''));
  const fromQuery = param(query, 'auth_token') !== null || param(query, 'auth_error') !== null;
  const source = fromQuery ? query : fragment;
  const token = param(source, 'auth_token');
  const error = param(source, 'auth_error');
  // The nonce rides in the return address's own query; a fragment may repeat it.
  const state = param(query, 'state') ?? param(fragment, 'state');
  const stateOk = !!expectedState && state === expectedState;

  const present = CALLBACK_PARAMS.some((p) => query.has(p)) || url.hash !== '';
  let cleanedUrl: string | null = null;
  if (present && (token !== null || error !== null || query.has('auth_trace'))) {
    for (const p of CALLBACK_PARAMS) query.delete(p);
    url.hash = '';
    cleanedUrl = url.pathname + (query.toString() ? `?${query.toString()}` : '');
  }
  return { token: token && stateOk ? token : null, refusedToken: token !== null && !stateOk, error, cleanedUrl };
}

/** A fresh nonce for one sign-in navigation. */
export function newNonce(): string {
  const bytes = new Uint8Array(16);
  crypto.getRandomValues(bytes);
  return Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');
}

/**
 * The address the provider sends the browser back to: this page, with the
 * nonce in its query so that it returns whatever the server appends.
 */
export function returnAddress(origin: string, pathname: string, state: string): string {
  const url = new URL(pathname || '/', origin);
  url.searchParams.set('state', state);
  return url.toString();
}

export interface StartOptions {
  prompt?: 'login';
  loginHint?: string;
}

export function providerStartUrl(base: string, kind: 'oidc' | 'saml', returnTo: string, options: StartOptions = {}): string {
  const params = new URLSearchParams({ returnTo });
  if (kind === 'oidc' && options.prompt) params.set('prompt', options.prompt);
  if (kind === 'oidc' && options.loginHint) params.set('login_hint', options.loginHint);
  return `${base}/api/auth/${kind}/start?${params.toString()}`;
}

const LOGIN_HINT = /^[A-Za-z0-9._@+-]+$/;

export function usableLoginHint(value: string | null): string | null {
  return value && LOGIN_HINT.test(value) ? value : null;
}
