// The gate's decision at start-up, from the facts the page can gather: local
// mode, a joined server, the providers, the address, the stored session.
// Everything with effects arrives through `StartupIo`, so the whole table of
// outcomes can be walked without a server.
import { readAddressCallback } from './addressToken';
import { DEFAULT_PROVIDERS, anyProviderEnabled, type ProviderStatus } from './providers';
import { needsRefresh } from './refreshTiming';
import { tokenOnlySession, type AuthSession, type AuthUser } from './sessionRecord';
import { usableLoginHint } from './addressToken';

export interface StartupIo {
  localUser(): Promise<AuthUser> | null;
  /** Inside the program: the joined server's token, after its URL became the auth base. */
  restoreJoinedServer(): Promise<string | null>;
  providers(): Promise<ProviderStatus>;
  healthy(): Promise<boolean>;
  gateFlag(): boolean;
  setGateFlag(on: boolean): void;
  href(): string;
  /** The nonce stored when this page started a provider's navigation; taking it removes it. */
  takeState(): string | null;
  replaceAddress(url: string): void;
  storedSession(): AuthSession | null;
  storeSession(session: AuthSession | null): void;
  me(token: string): Promise<Omit<AuthSession, 'token'>>;
  refresh(token: string): Promise<AuthSession>;
  trace(line: string): void;
  now(): number;
  /** In the program in server mode the reconnect screen stands in for the login form. */
  reconnectInsteadOfLogin: boolean;
}

export type StartupOutcome =
  | { screen: 'signed-in'; session: AuthSession; providers: ProviderStatus; gateOn: boolean; local?: boolean }
  | { screen: 'open'; providers: ProviderStatus }
  | { screen: 'login' | 'reconnect'; providers: ProviderStatus; error: string | null }
  | { screen: 'redirect-oidc'; providers: ProviderStatus; loginHint: string }
  | { screen: 'backend-unavailable' };

const message = (e: unknown) => (e instanceof Error ? e.message : String(e));

/** The session completed by /me: what /me says wins, what it leaves out stays. */
function withMe(session: AuthSession, me: Omit<AuthSession, 'token'>): AuthSession {
  return {
    token: session.token,
    user: me.user ?? session.user,
    issuedAt: me.issuedAt ?? session.issuedAt,
    expiresAt: me.expiresAt ?? session.expiresAt,
    authProvider: me.authProvider ?? session.authProvider ?? 'password',
    mfaSatisfied: me.mfaSatisfied ?? session.mfaSatisfied,
    webauthnSatisfied: me.webauthnSatisfied ?? session.webauthnSatisfied,
    smartcardSatisfied: me.smartcardSatisfied ?? session.smartcardSatisfied,
  };
}

/** Validates a stored session: completes it from /me, or renews it when it is about to expire. */
export async function validateSession(io: Pick<StartupIo, 'me' | 'refresh' | 'now'>, session: AuthSession): Promise<AuthSession> {
  if (!session.user || !session.issuedAt || !session.expiresAt) return withMe(session, await io.me(session.token));
  let refreshError: string | null = null;
  if (needsRefresh(io.now(), session.expiresAt)) {
    try {
      return await io.refresh(session.token);
    } catch (e) {
      refreshError = message(e);
    }
  }
  try {
    return withMe(session, await io.me(session.token));
  } catch (e) {
    throw new Error(refreshError === null ? message(e) : `refresh failed: ${refreshError}; me failed: ${message(e)}`, { cause: e });
  }
}

export async function runStartup(io: StartupIo): Promise<StartupOutcome> {
  const local = io.localUser();
  if (local) {
    const user = await local;
    const providers: ProviderStatus = { ...DEFAULT_PROVIDERS, authPolicy: { ...DEFAULT_PROVIDERS.authPolicy, idleTimeoutMinutes: 0 } };
    return { screen: 'signed-in', local: true, gateOn: false, providers, session: { ...tokenOnlySession(''), user, authProvider: 'password' } };
  }

  try {
    const token = await io.restoreJoinedServer();
    if (token) io.storeSession({ ...(io.storedSession() ?? tokenOnlySession(token)), token, authProvider: 'oidc' });
  } catch {
    // a joined server that cannot be read leaves the page as if none were joined
  }

  let providers: ProviderStatus;
  try {
    providers = await io.providers();
  } catch {
    if (!(await io.healthy().catch(() => false))) return { screen: 'backend-unavailable' };
    providers = DEFAULT_PROVIDERS;
  }
  io.trace(`providers: password=${providers.password.enabled} oidc=${providers.oidc.enabled} saml=${providers.saml.enabled}`);

  let gateOn = io.gateFlag() || anyProviderEnabled(providers);
  if (gateOn) io.setGateFlag(true);
  const noSession: 'login' | 'reconnect' = io.reconnectInsteadOfLogin ? 'reconnect' : 'login';

  const href = io.href();
  const callback = readAddressCallback(href, io.takeState());
  if (callback.cleanedUrl !== null) io.replaceAddress(callback.cleanedUrl);
  io.trace(`callback token present: ${callback.token !== null || callback.refusedToken}${callback.refusedToken ? ' (refused: no matching state)' : ''}`);
  if (callback.token) {
    gateOn = true;
    io.setGateFlag(true);
    const session = tokenOnlySession(callback.token, 'oidc');
    io.storeSession(session);
    try {
      const valid = await validateSession(io, session);
      io.storeSession(valid);
      io.trace('session restored from callback');
      return { screen: 'signed-in', session: valid, providers, gateOn };
    } catch {
      io.storeSession(null);
      io.trace('session cleared: callback token invalid');
      return { screen: noSession, providers, error: 'OIDC login failed. Please try again.' };
    }
  }
  if (callback.error) return { screen: noSession, providers, error: callback.error };
  if (callback.refusedToken) return { screen: noSession, providers, error: 'OIDC login failed. Please try again.' };

  if (!gateOn) return { screen: 'open', providers };

  const stored = io.storedSession();
  if (!stored) {
    const hint = usableLoginHint(new URL(href).searchParams.get('login_hint'));
    if (providers.oidc.enabled && hint && !io.reconnectInsteadOfLogin) return { screen: 'redirect-oidc', providers, loginHint: hint };
    return { screen: noSession, providers, error: null };
  }
  try {
    const valid = await validateSession(io, stored);
    io.storeSession(valid);
    io.trace('stored session restored');
    return { screen: 'signed-in', session: valid, providers, gateOn };
  } catch (e) {
    io.storeSession(null);
    io.trace(`session cleared: ${message(e)}`);
    return { screen: noSession, providers, error: message(e) };
  }
}
