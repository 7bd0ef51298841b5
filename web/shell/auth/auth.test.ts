import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakePage, type FakePage } from '../testing/memoryStorage';
import { providerStartUrl, readAddressCallback, returnAddress, usableLoginHint } from './addressToken';
import { DEFAULT_PROVIDERS, hasRole, normaliseAuthPolicy, normaliseProviders, type ProviderStatus } from './providers';
import { MAX_TIMER_MS, planRefresh } from './refreshTiming';
import { readStoredSession, tokenOnlySession, writeStoredSession, type AuthSession } from './sessionRecord';
import { runStartup, type StartupIo } from './startup';

const SESSION_KEY = 'orlinde-workspace-auth-session';
const TOKEN_KEY = 'orlinde-workspace-auth-token';
const ann = { id: 'u1', username: 'ann', displayName: 'Ann', roles: ['user'] };

describe('stored session', () => {
  let page: FakePage;
  beforeEach(() => {
    page = installFakePage();
  });
  afterEach(() => vi.unstubAllGlobals());

  it.each<[string, string | null, string | null, Partial<AuthSession> | null]>([
    ['nothing stored', null, null, null],
    ['record wins over the bare key', JSON.stringify({ token: 'rec', user: ann, authProvider: 'saml' }), 'bare', { token: 'rec', user: ann, authProvider: 'saml' }],
    ['wrong types read as null', JSON.stringify({ token: 't', user: { ...ann, roles: [1] }, issuedAt: 5, authProvider: 'ldap', mfaSatisfied: 'yes', webauthnSatisfied: true }),
      null, { token: 't', user: null, issuedAt: null, authProvider: null, mfaSatisfied: null, webauthnSatisfied: true }],
    ['blank record token falls back to the bare key', JSON.stringify({ token: '  ', user: ann }), ' bare ', { token: 'bare', user: null }],
    ['unreadable record falls back to the bare key', '{oops', 'bare', { token: 'bare' }],
  ])('%s', (_name, record, bare, expected) => {
    if (record !== null) page.storage.setItem(SESSION_KEY, record);
    if (bare !== null) page.storage.setItem(TOKEN_KEY, bare);
    const session = readStoredSession();
    if (expected === null) expect(session).toBeNull();
    else expect(session).toMatchObject(expected);
  });

  it('a blank bare token removes both keys', () => {
    page.storage.setItem(SESSION_KEY, JSON.stringify({ user: ann }));
    page.storage.setItem(TOKEN_KEY, '  ');
    expect(readStoredSession()).toBeNull();
    expect(page.storage.getItem(SESSION_KEY)).toBeNull();
    expect(page.storage.getItem(TOKEN_KEY)).toBeNull();
  });

  it('keeps one copy of the token, and none where the credential store holds it', () => {
    page.storage.setItem(TOKEN_KEY, 'old');
    writeStoredSession({ ...tokenOnlySession('t1', 'oidc'), user: ann });
    expect(page.storage.getItem(TOKEN_KEY)).toBeNull();
    expect(JSON.parse(page.storage.getItem(SESSION_KEY)!)).toMatchObject({ token: 't1', user: ann });
    writeStoredSession({ ...tokenOnlySession('t2', 'oidc'), user: ann }, false);
    expect(page.storage.getItem(SESSION_KEY)).not.toContain('t2');
    writeStoredSession({ ...tokenOnlySession(' '), user: ann });
    expect(page.storage.getItem(SESSION_KEY)).toBeNull();
  });
});

describe('providers and policy', () => {
  it('defaults: password on, external providers off, idle 10 minutes', () => {
    expect(normaliseProviders(null)).toEqual(DEFAULT_PROVIDERS);
    expect(DEFAULT_PROVIDERS).toMatchObject({ password: { enabled: true }, oidc: { enabled: false, providerName: null }, saml: { enabled: false } });
    expect(DEFAULT_PROVIDERS.authPolicy.idleTimeoutMinutes).toBe(10);
  });

  it('reads only what is well typed', () => {
    const p = normaliseProviders({
      password: { enabled: 'no' },
      oidc: { enabled: true, mfaRequired: 'true', webauthnEnabled: true, providerName: 'Keyhouse', issuerUrl: 7 },
      deployment: { hiddenAppIds: ['mail', 3, 'chat'] },
    });
    expect(p.password.enabled).toBe(true);
    expect(p.oidc).toMatchObject({ enabled: true, mfaRequired: false, webauthnEnabled: true, providerName: 'Keyhouse', issuerUrl: null });
    expect(p.deployment.hiddenAppIds).toEqual(['mail', 'chat']);
    expect(normaliseProviders({ password: { enabled: false } }).password.enabled).toBe(false);
  });

  it.each<[string, Record<string, unknown>, string[]]>([
    ['the group itself', { quarantine: { requireMfa: true } }, ['quarantine']],
    ['recovery covers both recovery groups', { recovery: { requireMfa: true } }, ['recoveryExport', 'recoveryImport']],
    ['device control covers revocation and quarantine', { deviceControl: { requireMfa: true } }, ['sessionRevocation', 'quarantine']],
    ['sensitive actions cover all but security admin', { sensitiveActions: { requireMfa: true } },
      ['recoveryExport', 'recoveryImport', 'sessionRevocation', 'quarantine', 'auditExport']],
    ['only true counts', { securityAdmin: { requireMfa: 'true' }, recovery: { requireMfa: 1 } }, []],
  ])('MFA groups: %s', (_name, raw, expected) => {
    const policy = normaliseAuthPolicy(raw);
    const set = (['securityAdmin', 'recoveryExport', 'recoveryImport', 'sessionRevocation', 'quarantine', 'auditExport'] as const).filter((g) => policy[g].requireMfa);
    expect(set).toEqual(expected);
    expect(Object.values(policy).some((v) => typeof v === 'object' && v.requireSmartcard)).toBe(false);
  });

  it.each([[25.9, 25], [0, 0], [-1, 10], [Infinity, 10], ['5', 10], [undefined, 10]])('idle time-out %s reads %s', (raw, expected) => {
    expect(normaliseAuthPolicy({ idleTimeoutMinutes: raw }).idleTimeoutMinutes).toBe(expected);
  });

  it.each<[string[] | null, string, boolean, boolean]>([
    [null, 'auditor', false, true],
    [['user'], 'auditor', true, false],
    [['auditor'], 'auditor', true, true],
    [['admin'], 'security_admin', true, true],
    [null, 'auditor', true, false],
  ])('roles %j asking %s with the gate %s: %s', (roles, role, gate, expected) => {
    expect(hasRole(roles, role, gate)).toBe(expected);
  });
});

describe('token in the address', () => {
  it.each<[string, string, string | null, { token: string | null; refused: boolean; error: string | null; cleaned: string | null }]>([
    ['query with the stored state', 'https://ws.example/?state=n1&auth_token=T', 'n1', { token: 'T', refused: false, error: null, cleaned: '/' }],
    ['fragment with the stored state', 'https://ws.example/desk?state=n1&x=1#auth_token=%20T%20', 'n1', { token: 'T', refused: false, error: null, cleaned: '/desk?x=1' }],
    ['no state', 'https://ws.example/?auth_token=T', 'n1', { token: null, refused: true, error: null, cleaned: '/' }],
    ['another state', 'https://ws.example/?auth_token=T&state=n2', 'n1', { token: null, refused: true, error: null, cleaned: '/' }],
    ['nothing was started', 'https://ws.example/?auth_token=T&state=n1', null, { token: null, refused: true, error: null, cleaned: '/' }],
    ['blank token is absent', 'https://ws.example/?auth_token=%20&state=n1', 'n1', { token: null, refused: false, error: null, cleaned: null }],
    ['error', 'https://ws.example/?auth_error=denied&auth_trace=1&state=n1', 'n1', { token: null, refused: false, error: 'denied', cleaned: '/' }],
    ['query before fragment', 'https://ws.example/?auth_error=q&state=n1#auth_token=F', 'n1', { token: null, refused: false, error: 'q', cleaned: '/' }],
    ['an ordinary address is left alone', 'https://ws.example/?login_hint=ann#top', 'n1', { token: null, refused: false, error: null, cleaned: null }],
  ])('%s', (_name, href, state, expected) => {
    const r = readAddressCallback(href, state);
    expect({ token: r.token, refused: r.refusedToken, error: r.error, cleaned: r.cleanedUrl }).toEqual(expected);
  });

  it('start URLs carry the nonce in the return address', () => {
    const returnTo = returnAddress('https://ws.example', '/desk', 'n1');
    expect(returnTo).toBe('https://ws.example/desk?state=n1');
    const url = new URL(providerStartUrl('https://id.example', 'oidc', returnTo, { prompt: 'login', loginHint: 'ann@x' }));
    expect(url.pathname).toBe('/api/auth/oidc/start');
    expect(Object.fromEntries(url.searchParams)).toEqual({ returnTo, prompt: 'login', login_hint: 'ann@x' });
    expect(new URL(providerStartUrl('', 'saml', returnTo, { prompt: 'login' }), 'https://x').search).toBe(`?returnTo=${encodeURIComponent(returnTo)}`);
  });

  it.each([['ann.lee+x@corp-1.example', true], ['ann lee', false], ['ann<script>', false], ['', false]])('login hint %j usable: %s', (hint, ok) => {
    expect(usableLoginHint(hint) !== null).toBe(ok);
  });
});

describe('refresh timing', () => {
  const now = Date.parse('2026-01-01T00:00:00Z');
  const at = (ms: number) => new Date(now + ms).toISOString();
  it.each<[string, string | null, string | null, ReturnType<typeof planRefresh>]>([
    ['a minute before expiry', at(-3_600_000), at(3_600_000), { kind: 'refresh', delayMs: 3_540_000 }],
    ['already inside the minute: at once', at(-3_600_000), at(30_000), { kind: 'refresh', delayMs: 0 }],
    ['expired: at once', null, at(-5_000), { kind: 'refresh', delayMs: 0 }],
    ['a 40 s lifetime waits half of it', at(0), at(40_000), { kind: 'refresh', delayMs: 20_000 }],
    ['a 2 s lifetime waits the floor', at(0), at(2_000), { kind: 'refresh', delayMs: 5_000 }],
    ['30 days away: only a later look', at(0), at(30 * 86_400_000), { kind: 'recheck', delayMs: MAX_TIMER_MS }],
    ['no expiry: no timer', at(0), null, null],
    ['unreadable expiry: no timer', at(0), 'soon', null],
  ])('%s', (_name, issued, expires, plan) => {
    expect(planRefresh(now, issued, expires)).toEqual(plan);
  });
});

// ---- start-up ----------------------------------------------------------------------------

interface World {
  local?: boolean;
  joinedToken?: string | null;
  providers?: Partial<ProviderStatus> | 'down';
  healthy?: boolean;
  flag?: boolean;
  href?: string;
  state?: string | null;
  stored?: AuthSession | null;
  me?: 'ok' | 'fail';
  refresh?: 'ok' | 'fail';
  program?: boolean;
}

const NOW = Date.parse('2026-01-01T00:00:00Z');
const full = (token: string, expiresInMs: number): AuthSession => ({
  ...tokenOnlySession(token, 'password'), user: ann, issuedAt: new Date(NOW - 1000).toISOString(), expiresAt: new Date(NOW + expiresInMs).toISOString(),
});

function world(w: World) {
  let stored = w.stored ?? null;
  let flag = w.flag ?? false;
  const calls: string[] = [];
  const traces: string[] = [];
  const io: StartupIo = {
    localUser: () => (w.local ? Promise.resolve({ id: 'local-ann', username: 'ann', displayName: 'ann', roles: ['user'] }) : null),
    restoreJoinedServer: async () => w.joinedToken ?? null,
    providers: async () => {
      if (w.providers === 'down') throw new Error('Auth providers query failed (502)');
      return { ...DEFAULT_PROVIDERS, ...w.providers };
    },
    healthy: async () => w.healthy ?? false,
    gateFlag: () => flag,
    setGateFlag: (on) => {
      flag = on;
    },
    href: () => w.href ?? 'https://ws.example/',
    takeState: () => w.state ?? null,
    replaceAddress: (url) => calls.push(`address ${url}`),
    storedSession: () => stored,
    storeSession: (s) => {
      stored = s;
    },
    me: async (token) => {
      calls.push(`me ${token}`);
      if (w.me === 'fail') throw new Error('Session invalid (401)');
      return { user: ann, issuedAt: new Date(NOW).toISOString(), expiresAt: new Date(NOW + 3_600_000).toISOString(), authProvider: null, mfaSatisfied: true, webauthnSatisfied: null, smartcardSatisfied: null };
    },
    refresh: async (token) => {
      calls.push(`refresh ${token}`);
      if (w.refresh === 'fail') throw new Error('Session refresh failed (401)');
      return { ...full('newtok', 3_600_000), authProvider: 'oidc', mfaSatisfied: true };
    },
    trace: (line) => traces.push(line),
    now: () => NOW,
    reconnectInsteadOfLogin: w.program ?? false,
  };
  return { io, calls, traces, stored: () => stored, flag: () => flag };
}

const oidcOn = { oidc: { ...DEFAULT_PROVIDERS.oidc, enabled: true } };
const allOff = { password: { enabled: false } };

describe('start-up', () => {
  it.each<[string, World, Record<string, unknown>, string[]]>([
    ['local mode: the operating-system user, no server', { local: true, providers: 'down' },
      { screen: 'signed-in', local: true, session: { user: { id: 'local-ann' } }, providers: { authPolicy: { idleTimeoutMinutes: 0 } } }, []],
    ['providers and health down: backend unavailable', { providers: 'down', healthy: false }, { screen: 'backend-unavailable' }, []],
    ['providers down but healthy: password defaults', { providers: 'down', healthy: true }, { screen: 'login', error: null }, []],
    ['every provider off, flag off: open without a session', { providers: allOff }, { screen: 'open' }, []],
    ['flag on keeps the gate although providers are off', { providers: allOff, flag: true }, { screen: 'login' }, []],
    ['login hint redirects to OIDC', { providers: oidcOn, href: 'https://ws.example/?login_hint=ann@x' }, { screen: 'redirect-oidc', loginHint: 'ann@x' }, []],
    ['a login hint with a space does not', { providers: oidcOn, href: 'https://ws.example/?login_hint=ann%20x' }, { screen: 'login' }, []],
    ['the program without a session: reconnect screen', { program: true, providers: oidcOn }, { screen: 'reconnect' }, []],
    ['a fresh stored session is checked with /me only', { stored: full('s1', 3_600_000) }, { screen: 'signed-in', session: { token: 's1', authProvider: 'password' } }, ['me s1']],
    ['an expiring session is refreshed', { stored: full('s1', 30_000) }, { screen: 'signed-in', session: { token: 'newtok', mfaSatisfied: true } }, ['refresh s1']],
    ['refresh fails, /me keeps the old token', { stored: full('s1', 30_000), refresh: 'fail' }, { screen: 'signed-in', session: { token: 's1' } }, ['refresh s1', 'me s1']],
    ['both fail: cleared with both reasons', { stored: full('s1', 30_000), refresh: 'fail', me: 'fail' },
      { screen: 'login', error: 'refresh failed: Session refresh failed (401); me failed: Session invalid (401)' }, ['refresh s1', 'me s1']],
    ['an incomplete session is completed from /me', { stored: tokenOnlySession('s1') }, { screen: 'signed-in', session: { token: 's1', user: ann, mfaSatisfied: true } }, ['me s1']],
    ['a joined server restores its token as OIDC', { joinedToken: 'j1', program: true }, { screen: 'signed-in', session: { token: 'j1', authProvider: 'oidc' } }, ['me j1']],
    ['callback token with the state', { href: 'https://ws.example/?state=n1&auth_token=cb', state: 'n1', providers: allOff },
      { screen: 'signed-in', gateOn: true, session: { token: 'cb', authProvider: 'oidc' } }, ['address /', 'me cb']],
    ['callback token in the fragment', { href: 'https://ws.example/?state=n1#auth_token=cb', state: 'n1' }, { screen: 'signed-in', session: { token: 'cb' } }, ['address /', 'me cb']],
    ['callback token without the state is refused', { href: 'https://ws.example/?auth_token=cb', stored: full('s1', 3_600_000) },
      { screen: 'login', error: 'OIDC login failed. Please try again.' }, ['address /']],
    ['callback token the server refuses', { href: 'https://ws.example/?state=n1&auth_token=cb', state: 'n1', me: 'fail' },
      { screen: 'login', error: 'OIDC login failed. Please try again.' }, ['address /', 'me cb']],
    ['callback error shown on the form', { href: 'https://ws.example/?auth_error=Denied%20by%20IdP' }, { screen: 'login', error: 'Denied by IdP' }, ['address /']],
  ])('%s', async (_name, w, expected, calls) => {
    const t = world(w);
    expect(await runStartup(t.io)).toMatchObject(expected);
    expect(t.calls).toEqual(calls);
    expect(t.traces.join('\n')).not.toMatch(/cb|s1|j1|newtok/);
  });

  it('stores what it decided and turns the gate flag on', async () => {
    const t = world({ href: 'https://ws.example/?state=n1&auth_token=cb', state: 'n1', providers: allOff });
    await runStartup(t.io);
    expect(t.flag()).toBe(true);
    expect(t.stored()).toMatchObject({ token: 'cb', user: ann });
    const failed = world({ stored: full('s1', 30_000), refresh: 'fail', me: 'fail', providers: oidcOn });
    await runStartup(failed.io);
    expect(failed.stored()).toBeNull();
    expect(failed.flag()).toBe(true);
  });
});
