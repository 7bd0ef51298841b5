// Sign-in in a plain browser against a workspace server on loopback: the
// password form, the identity provider's return with the token in the
// address, renewal failures, idle sign-out on the page's clock, invitations.
import { afterEach, describe, expect, it } from 'vitest';
import { openDesktop, withHarnessAndBackend, type Desktop, type Harness } from './harness';
import type { TestServer } from './testServer';

let h: Harness;
let server: TestServer;
withHarnessAndBackend((harness, s) => {
  h = harness;
  server = s;
});

const ann = { id: 'u-ann', username: 'ann', displayName: 'Ann Lee', roles: ['user'] };
const SESSION_KEY = 'orlinde-workspace-auth-session';
const TOKEN_KEY = 'orlinde-workspace-auth-token';
const hours = (n: number) => new Date(Date.now() + n * 3_600_000).toISOString();
const LOGIN = '.ow-auth__title';
const DESKTOP = '[data-testid="product-name"]';

let open: Desktop[] = [];
afterEach(async () => {
  for (const d of open) await d.close();
  open = [];
  server.requests.length = 0;
});

async function start(options: Parameters<typeof openDesktop>[1] & { path?: string } = {}): Promise<Desktop> {
  const d = await openDesktop(h, { browser: true, serverAuth: 'through', readySelector: `${LOGIN}, ${DESKTOP}`, ...options });
  open.push(d);
  return d;
}

function providers(extra: Record<string, unknown> = {}) {
  server.on('GET', '/api/auth/providers', { body: { password: { enabled: true }, authPolicy: { idleTimeoutMinutes: 0 }, ...extra } });
}

function meAnswers(tokens: Record<string, boolean>) {
  server.on('GET', '/api/auth/me', (req) => {
    const token = (req.headers.authorization ?? '').replace(/^Bearer /, '');
    return tokens[token] ? { body: { user: ann, issuedAt: hours(0), expiresAt: hours(1), authProvider: 'password' } } : { status: 401, body: { error: 'invalid token' } };
  });
}

const authHeaders = (path: string) => server.requests.filter((r) => r.path === path).map((r) => r.headers.authorization ?? null);

describe('password sign-in', () => {
  it('shows the form, refuses bad credentials, signs in and keeps one copy of the token', async () => {
    providers();
    meAnswers({ 'tok-1': true });
    server.on('POST', '/api/auth/login', (req) => {
      const { username, password } = req.json() as { username: string; password: string };
      return username === 'ann' && password === 'right'
        ? { body: { token: 'tok-1', user: ann, issuedAt: hours(0), expiresAt: hours(1) } }
        : { status: 401, body: { error: 'bad credentials' } };
    });
    const d = await start();
    const page = d.page;
    expect(await page.locator('.ow-auth__title').textContent()).toBe('Orlinde Razadozaz Login');
    expect(await page.locator('.ow-auth__subtitle').textContent()).toBe('Sign in to continue to your workspace.');
    await page.getByLabel('Username').fill('ann');
    await page.getByLabel('Password').fill('wrong');
    await page.getByRole('button', { name: 'Sign in' }).click();
    expect(await page.getByRole('alert').textContent()).toBe('Login failed. Check credentials and auth server status.');
    await page.getByLabel('Password').fill('right');
    await page.getByRole('button', { name: 'Sign in' }).click();
    await page.locator(DESKTOP).waitFor();
    expect(await page.getByTestId('user-button').textContent()).toBe('A');
    expect(JSON.parse((await d.storage(SESSION_KEY))!)).toMatchObject({ token: 'tok-1', user: ann, authProvider: 'password' });
    expect(await d.storage(TOKEN_KEY)).toBeNull();
    expect(await d.storage('orlinde-workspace-feature-auth-gate')).toBe('true');
  });
});

describe('identity provider return', () => {
  function oidc(where: 'query' | 'fragment') {
    providers({ password: { enabled: true }, oidc: { enabled: true, providerName: 'Keyhouse', mfaRequired: true } });
    meAnswers({ 'tok-oidc': true });
    server.on('GET', '/api/auth/oidc/start', (req) => {
      const back = new URL(req.query.get('returnTo')!);
      if (where === 'query') back.searchParams.set('auth_token', 'tok-oidc');
      else back.hash = 'auth_token=tok-oidc';
      return { status: 302, headers: { location: back.toString() } };
    });
  }

  it.each(['query', 'fragment'] as const)('a token in the %s with this page\'s nonce signs in and leaves the address', async (where) => {
    oidc(where);
    const d = await start();
    const page = d.page;
    expect(await page.locator('.ow-auth__subtitle').textContent()).toBe('Sign in with your organization account to continue.');
    expect(await page.locator('.ow-auth__badges').textContent()).toBe('MFA required');
    await page.getByRole('link', { name: 'Use different Keyhouse account' }).or(page.getByRole('button', { name: 'Use different Keyhouse account' })).waitFor();
    await page.getByRole('button', { name: 'Sign in with Keyhouse' }).click();
    await page.locator(DESKTOP).waitFor();
    expect(page.url()).toBe(`${h.server.origin}/`);
    const start_ = server.requests.find((r) => r.path === '/api/auth/oidc/start')!;
    expect(new URL(start_.query.get('returnTo')!).searchParams.get('state')).toMatch(/^[0-9a-f]{32}$/);
    expect(authHeaders('/api/auth/me')).toEqual(['Bearer tok-oidc']);
    expect(await d.storage('orlinde-workspace-auth-debug')).not.toContain('tok-oidc');
  });

  it.each([
    ['without a state', '/?auth_token=tok-oidc', '/'],
    ['with a made-up state', '/?state=abc&auth_token=tok-oidc', '/'],
    // another query, so that the browser loads the page rather than moving within it
    ['in the fragment without a state', '/?from=idp#auth_token=tok-oidc', '/?from=idp'],
  ])('a token %s is refused and never used', async (_name, address, cleaned) => {
    oidc('query');
    const d = await start();
    await d.page.goto(h.server.origin + address);
    await d.page.getByRole('alert').waitFor();
    expect(await d.page.getByRole('alert').textContent()).toBe('OIDC login failed. Please try again.');
    expect(d.page.url()).toBe(`${h.server.origin}${cleaned}`);
    expect(authHeaders('/api/auth/me')).toEqual([]);
    expect(await d.storage(SESSION_KEY)).toBeNull();
  });

  it('an error from the provider is shown on the form', async () => {
    oidc('query');
    const d = await start();
    await d.page.goto(`${h.server.origin}/?auth_error=${encodeURIComponent('Access denied by Keyhouse')}`);
    expect(await d.page.getByRole('alert').textContent()).toBe('Access denied by Keyhouse');
    expect(d.page.url()).toBe(`${h.server.origin}/`);
  });
});

describe('stored sessions', () => {
  const stored = (expiresInMs: number) => ({
    [SESSION_KEY]: JSON.stringify({ token: 'tok-old', user: ann, issuedAt: hours(-1), expiresAt: new Date(Date.now() + expiresInMs).toISOString(), authProvider: 'password' }),
  });

  it('a session about to expire whose renewal fails stays with its token when /me accepts it', async () => {
    providers();
    meAnswers({ 'tok-old': true });
    server.on('POST', '/api/auth/refresh', { status: 401, body: { error: 'expired' } });
    const d = await start({ storage: stored(20_000), readySelector: DESKTOP });
    expect(authHeaders('/api/auth/refresh')).toEqual(['Bearer tok-old']);
    expect(JSON.parse((await d.storage(SESSION_KEY))!).token).toBe('tok-old');
  });

  it('when renewal and /me both fail the session is cleared with both reasons', async () => {
    providers();
    meAnswers({});
    server.on('POST', '/api/auth/refresh', { status: 401, body: { error: 'expired' } });
    const d = await start({ storage: stored(20_000) });
    expect(await d.page.getByRole('alert').textContent()).toBe('refresh failed: Session refresh failed (401); me failed: Session invalid (401)');
    expect(await d.storage(SESSION_KEY)).toBeNull();
  });

  it('the renewal keeps the factor flags the server returns', async () => {
    providers();
    meAnswers({});
    server.on('POST', '/api/auth/refresh', { body: { token: 'tok-new', user: ann, issuedAt: hours(0), expiresAt: hours(1), authProvider: 'oidc', mfaSatisfied: true } });
    const d = await start({ storage: stored(20_000), readySelector: DESKTOP });
    expect(JSON.parse((await d.storage(SESSION_KEY))!)).toMatchObject({ token: 'tok-new', authProvider: 'oidc', mfaSatisfied: true });
  });
});

describe('idle sign-out', () => {
  it('asks after the policy\'s minutes and signs out a minute later', async () => {
    providers({ authPolicy: { idleTimeoutMinutes: 1 } });
    meAnswers({ 'tok-idle': true });
    server.on('POST', '/api/auth/logout', { status: 204 });
    const storage = { [SESSION_KEY]: JSON.stringify({ token: 'tok-idle', user: ann, issuedAt: new Date('2026-03-02T10:00:00Z').toISOString(), expiresAt: new Date('2026-03-03T10:00:00Z').toISOString() }) };
    const d = await start({ storage, readySelector: DESKTOP, clock: { time: '2026-03-02T10:00:00Z' } });
    const page = d.page;
    await page.clock.fastForward(59_000);
    expect(await page.getByRole('alertdialog').count()).toBe(0);
    await page.clock.fastForward(2_000);
    await page.getByRole('alertdialog').waitFor();
    expect(await page.getByTestId('idle-text').textContent()).toMatch(/^You've been inactive for 1 minute\. We'll sign you out in (59|60)s to protect your account\.$/);
    await page.clock.fastForward(61_000);
    await page.getByRole('alert').waitFor();
    expect(await page.getByRole('alert').textContent()).toBe('Signed out due to inactivity.');
    expect(authHeaders('/api/auth/logout')).toEqual(['Bearer tok-idle']);
    expect(await d.storage(SESSION_KEY)).toBeNull();
  });
});

describe('invitations', () => {
  it('validate, refuse short and mismatched passwords before sending, then accept', async () => {
    server.on('POST', '/api/invite/validate', (req) => ({ body: { valid: (req.json() as { token: string }).token === 'inv-1', displayName: 'Ann' } }));
    server.on('POST', '/api/invite/accept', { status: 204 });
    const d = await start({ readySelector: '.ow-auth' });
    const page = d.page;
    await page.goto(`${h.server.origin}/invite?token=nope`);
    await page.getByText('This invitation link is invalid or has expired.').waitFor();
    await page.goto(`${h.server.origin}/invite?token=inv-1`);
    await page.getByText('Welcome, Ann.').waitFor();
    await page.getByLabel('New password').fill('elevenchars');
    await page.getByLabel('Confirm password').fill('elevenchars');
    await page.getByRole('button', { name: 'Set password' }).click();
    expect(await page.getByRole('alert').textContent()).toBe('Password must be at least 12 characters.');
    await page.getByLabel('New password').fill('twelve chars');
    await page.getByRole('button', { name: 'Set password' }).click();
    expect(await page.getByRole('alert').textContent()).toBe('Passwords do not match.');
    expect(server.requests.filter((r) => r.path === '/api/invite/accept')).toHaveLength(0);
    await page.getByLabel('Confirm password').fill('twelve chars');
    await page.getByRole('button', { name: 'Set password' }).click();
    await page.getByText('Your password has been set. Your account is now active.').waitFor();
    expect(server.requests.filter((r) => r.path === '/api/invite/accept').map((r) => r.json())).toEqual([{ token: 'inv-1', password: 'twelve chars' }]);
  });
});
