// The signed-in state of the desktop: which screen the gate shows, the
// session and its renewal, the provider facts, the policy, and sign-out. The
// session store the desktop reads (user button, token of server calls) is
// kept in step from here.
import { getRuntimeContext, isLocalMode, isNativeShell } from '../bridge';
import { invoke } from '../bridge/invoke';
import { setJoinedServerMode, setSessionTokenSource, resolveAuthBaseUrl } from '../server/serverClient';
import { localUser, useSession } from '../session/sessionUser';
import { readString, removeKey, STORAGE_KEYS, writeString } from '../storage';
import { useWindowStore } from '../windows/windowStore';
import { newNonce, providerStartUrl, returnAddress } from './addressToken';
import * as api from './authApi';
import { readJoinedServerUrl, readJoinedToken, JOIN_TOKEN_ACCOUNT } from './joinServer';
import { DEFAULT_PROVIDERS, externalCapabilities, type AuthPolicy, type ProviderStatus } from './providers';
import { planRefresh } from './refreshTiming';
import { readStoredRecord, readStoredSession, tokenOnlySession, writeStoredSession, type AuthSession } from './sessionRecord';
import { runStartup, type StartupIo } from './startup';
import { useAuth } from './gateState';

export { useAuth };

/** The sign-in nonce lives for one tab and one navigation. */
const STATE_KEY = 'orlinde-workspace-auth-state';

/** Inside the program connected to a server: the token belongs to the credential store. */
export function inProgramServerMode(): boolean {
  return isNativeShell() && !isLocalMode();
}

// ---- trace ------------------------------------------------------------------------------

function trace(line: string): void {
  const previous = readString(STORAGE_KEYS.authDebug);
  writeString(STORAGE_KEYS.authDebug, previous ? `${previous}\n${line}` : line);
}

// ---- keeping the session -----------------------------------------------------------------

let refreshTimer: ReturnType<typeof setTimeout> | null = null;

function stopRefreshTimer(): void {
  if (refreshTimer !== null) clearTimeout(refreshTimer);
  refreshTimer = null;
}

function persist(session: AuthSession | null): void {
  const program = inProgramServerMode();
  const previous = useAuth.getState().session?.token ?? null;
  writeStoredSession(session, !program);
  if (program && session && session.token !== previous) {
    void invoke('native_secret_set', { account: JOIN_TOKEN_ACCOUNT, secret: session.token }).catch(() => undefined);
  }
  // A token that no longer signs anyone in is not kept; the joined server is, for the reconnect screen.
  if (program && !session && previous) void invoke('native_secret_delete', { account: JOIN_TOKEN_ACCOUNT }).catch(() => undefined);
}

function publish(session: AuthSession | null, providers: ProviderStatus): void {
  useSession.setState({
    token: session?.token || null,
    user: session?.user ?? null,
    authProvider: session?.authProvider ?? null,
    mfaSatisfied: session?.mfaSatisfied ?? null,
    webauthnSatisfied: session?.webauthnSatisfied ?? null,
    smartcardSatisfied: session?.smartcardSatisfied ?? null,
    authCapabilities: session ? externalCapabilities(providers) : null,
    signOut: (reason?: string) => void signOut(reason),
  });
}

function applyProviders(providers: ProviderStatus): void {
  useAuth.setState({ providers, authPolicy: providers.authPolicy });
  useWindowStore.getState().setDeploymentHiddenAppIds(providers.deployment.hiddenAppIds);
}

function setSession(session: AuthSession): void {
  persist(session);
  useAuth.setState({ session, phase: 'signed-in', loginError: null });
  publish(session, useAuth.getState().providers);
  scheduleRefresh();
}

/** Ends the session here: desktop state reset, stored session removed, the reason on the form. */
export function clearSession(reason: string | null): void {
  stopRefreshTimer();
  persist(null);
  useWindowStore.getState().resetDesktopState();
  const program = inProgramServerMode();
  useAuth.setState({ session: null, phase: program ? 'reconnect' : 'login', loginError: reason });
  publish(null, useAuth.getState().providers);
  trace(`session cleared${reason ? `: ${reason}` : ''}`);
}

function scheduleRefresh(): void {
  stopRefreshTimer();
  const { session, gateOn } = useAuth.getState();
  if (!session || !gateOn) return;
  const plan = planRefresh(Date.now(), session.issuedAt, session.expiresAt);
  if (!plan) return;
  refreshTimer = setTimeout(() => {
    refreshTimer = null;
    if (plan.kind === 'recheck') scheduleRefresh();
    else void refreshNow(false).catch(() => clearSession('Session expired. Please sign in again.'));
  }, plan.delayMs);
}

/**
 * Renews the token. The timer's renewal takes the provider and factor flags
 * the server returns with it; the idle dialog's keeps the session's own where
 * the server sends none.
 */
export async function refreshNow(keepSessionFlags: boolean): Promise<void> {
  const current = useAuth.getState().session;
  if (!current?.token) throw new Error('Could not refresh session');
  const renewed = await api.refreshSession(current.token);
  if (useAuth.getState().session?.token !== current.token) return; // signed out meanwhile
  const next: AuthSession = keepSessionFlags
    ? {
        ...renewed,
        authProvider: renewed.authProvider ?? current.authProvider,
        mfaSatisfied: renewed.mfaSatisfied ?? current.mfaSatisfied,
        webauthnSatisfied: renewed.webauthnSatisfied ?? current.webauthnSatisfied,
        smartcardSatisfied: renewed.smartcardSatisfied ?? current.smartcardSatisfied,
      }
    : renewed;
  setSession(next);
}

// ---- start-up ----------------------------------------------------------------------------

function startupIo(): StartupIo {
  const program = inProgramServerMode();
  // Inside the program the joined token comes from the credential store and
  // meets the stored record (user, times) here; a browser reads its record.
  let joined: AuthSession | null = null;
  return {
    localUser: () =>
      isLocalMode()
        ? getRuntimeContext().then(
            (c) => localUser(c.userName, c.homeDirectory),
            () => localUser(null, null),
          )
        : null,
    restoreJoinedServer: async () => {
      if (!program) return null;
      const url = await readJoinedServerUrl().catch(() => null);
      if (url) writeString(STORAGE_KEYS.serverAuthBaseUrl, url);
      const token = await readJoinedToken().catch(() => null);
      const record = readStoredRecord();
      if (token) joined = { ...(record ?? tokenOnlySession(token)), token, authProvider: 'oidc' };
      return token;
    },
    providers: api.fetchProviders,
    healthy: api.serverReachable,
    gateFlag: () => readString(STORAGE_KEYS.featureAuthGate) === 'true',
    setGateFlag: (on) => {
      writeString(STORAGE_KEYS.featureAuthGate, on ? 'true' : 'false');
    },
    href: () => window.location.href,
    takeState: () => {
      try {
        const state = sessionStorage.getItem(STATE_KEY);
        sessionStorage.removeItem(STATE_KEY);
        return state;
      } catch {
        return null;
      }
    },
    replaceAddress: (url) => window.history.replaceState(window.history.state, '', url),
    storedSession: () => (program ? joined : readStoredSession()),
    storeSession: (s) => {
      if (program) joined = s;
      persist(s);
    },
    me: api.fetchMe,
    refresh: api.refreshSession,
    trace,
    now: () => Date.now(),
    reconnectInsteadOfLogin: program,
  };
}

let started = false;

export async function startAuth(): Promise<void> {
  if (started) return;
  started = true;
  removeKey(STORAGE_KEYS.authDebug);
  const program = inProgramServerMode();
  setJoinedServerMode(program);
  setSessionTokenSource(() => useAuth.getState().session?.token || useSession.getState().token || null);
  if (isLocalMode()) {
    // No sign-in here: the desktop shows at once, the user's name follows.
    useAuth.setState({ phase: 'signed-in', gateOn: false, authPolicy: { ...DEFAULT_PROVIDERS.authPolicy, idleTimeoutMinutes: 0 } });
  }
  const outcome = await runStartup(startupIo());
  switch (outcome.screen) {
    case 'signed-in':
      if (outcome.local) {
        useAuth.setState({ providers: outcome.providers, gateOn: false, authPolicy: outcome.providers.authPolicy });
        useAuth.setState({ session: outcome.session, phase: 'signed-in' });
        // The desktop shows a local session as such, not as a sign-in.
        publish({ ...outcome.session, authProvider: null }, outcome.providers);
        return;
      }
      applyProviders(outcome.providers);
      useAuth.setState({ gateOn: outcome.gateOn });
      setSession(outcome.session);
      return;
    case 'open':
      applyProviders(outcome.providers);
      useAuth.setState({ gateOn: false, phase: 'open' });
      return;
    case 'login':
    case 'reconnect':
      applyProviders(outcome.providers);
      useAuth.setState({ gateOn: true, phase: outcome.screen, loginError: outcome.error });
      return;
    case 'redirect-oidc':
      applyProviders(outcome.providers);
      useAuth.setState({ gateOn: true, phase: 'login' });
      navigateToProvider('oidc', { prompt: 'login', loginHint: outcome.loginHint });
      return;
    case 'backend-unavailable':
      useAuth.setState({ phase: 'backend-unavailable' });
  }
}

// ---- signing in ---------------------------------------------------------------------------

export async function signInWithPassword(username: string, password: string): Promise<void> {
  const session = await api.login(username, password);
  useAuth.setState({ gateOn: true });
  setSession(session);
}

/** Starts a provider's sign-in in this page; the nonce it stores is what the return must carry. */
export function navigateToProvider(kind: 'oidc' | 'saml', options: { prompt?: 'login'; loginHint?: string } = {}): void {
  writeString(STORAGE_KEYS.featureAuthGate, 'true');
  const state = newNonce();
  sessionStorage.setItem(STATE_KEY, state);
  const returnTo = returnAddress(window.location.origin, window.location.pathname, state);
  window.location.assign(providerStartUrl(resolveAuthBaseUrl(), kind, returnTo, options));
}

// ---- signing out --------------------------------------------------------------------------

let signingOut = false;

export async function signOut(reason?: string): Promise<void> {
  if (isLocalMode() || signingOut) return;
  signingOut = true;
  try {
    const { session, providers } = useAuth.getState();
    const token = session?.token ?? null;
    stopRefreshTimer();
    const returnTo = window.location.origin + window.location.pathname;
    const steps: Array<() => Promise<string | null>> = [];
    if (token) steps.push(() => api.logout(token));
    if (providers.oidc.enabled) steps.push(() => api.providerLogout('oidc', token, returnTo));
    if (providers.saml.enabled) steps.push(() => api.providerLogout('saml', token, returnTo));
    for (const step of steps) {
      let redirect: string | null;
      try {
        redirect = await step();
      } catch {
        continue;
      }
      if (useAuth.getState().session) clearSession(reason ?? null);
      const target = api.followableRedirect(redirect);
      if (target) {
        window.location.assign(target);
        return;
      }
    }
    clearSession(reason ?? null);
  } finally {
    signingOut = false;
  }
}

export async function applyAuthPolicy(patch: Partial<AuthPolicy>): Promise<AuthPolicy> {
  const token = useAuth.getState().session?.token;
  if (!token) throw new Error('Auth policy update failed (401)');
  const policy = await api.updateAuthPolicy(token, patch);
  useAuth.setState({ authPolicy: policy });
  return policy;
}

/** For tests: forget that start-up ran. */
export function resetAuthForTests(): void {
  started = false;
  stopRefreshTimer();
}

