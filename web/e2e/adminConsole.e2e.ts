// The Admin Console in Chromium against the workspace server stand-in: tabs by
// the operator's roles, a step-up refusal that never reaches the server, the
// user directory, and a remote action that a device claims and acknowledges:
// by hand, and by the device agent of a second desktop.
import { describe, expect, it } from 'vitest';
import { openDesktop, openFromLauncher, signedInStorage, withHarnessAndWorkspace, windowOf, type Harness } from './harness';
import type { Workspace } from './workspace';

let h: Harness;
let ws: Workspace;
withHarnessAndWorkspace((harness, workspace) => {
  h = harness;
  ws = workspace;
});

interface TokenAnswer {
  token: string;
  user: unknown;
}

/** A desktop in the browser, signed in as `username` with the given proven factors. */
async function signedIn(username: string, factors: Record<string, boolean> = {}, beforeOpen?: () => Promise<unknown>) {
  const t = await ws.control<TokenAnswer>('POST', '/tokens', { username, factors });
  const d = await openDesktop(h, { browser: true, serverAuth: 'through', storage: signedInStorage(t, factors) });
  await beforeOpen?.();
  await openFromLauncher(d.page, 'admin-console');
  return { d, win: windowOf(d.page, 'admin-console') };
}

async function api(method: string, path: string, token: string, body?: unknown) {
  const res = await fetch(ws.origin + path, { method, headers: { authorization: `Bearer ${token}`, ...(body === undefined ? {} : { 'content-type': 'application/json' }) }, body: body === undefined ? null : JSON.stringify(body) });
  const text = await res.text();
  return { status: res.status, body: text ? JSON.parse(text) : null };
}

/** Enrols ada's device the way the agent does, with a heartbeat so that it classifies. */
async function enrolDevice() {
  const { token } = await ws.control<TokenAnswer>('POST', '/tokens', { username: 'ada' });
  await api('POST', '/api/devices/enroll', token, { deviceId: 'dev-1', runtime: 'native-shell', platform: 'linux', hostname: 'ada-laptop', appVersion: '0.0.0' });
  await api('POST', '/api/devices/heartbeat', token, { deviceId: 'dev-1', health: { runtime: 'native-shell', recovery: { backupStatus: 'healthy', restoreReadiness: 'ready', lastBackupAt: new Date().toISOString() } } });
  return token;
}

const tabNames = (win: ReturnType<typeof windowOf>) => win.getByRole('tab').allTextContents();

/** The Devices tab with ada's device open: its remote-action buttons. */
async function remoteActions(win: ReturnType<typeof windowOf>) {
  await win.getByRole('tab', { name: 'Devices' }).click();
  await win.locator('[data-device="dev-1"]').click();
  return win.locator('[aria-label="Remote actions"]');
}

describe('tabs', () => {
  // Sessions need MFA here; the factor column says what the session has proven.
  it.each([
    ['admin', [], { mfaSatisfied: true }, ['Auth Posture', 'Users', 'Devices', 'App Bundles', 'Requests', 'Sessions', 'AI', 'Branding']],
    ['admin', [], {}, ['Auth Posture', 'Users', 'Devices', 'App Bundles', 'Requests', 'AI', 'Branding']],
    ['audrey', ['auditor'], { mfaSatisfied: true }, ['Auth Posture', 'Devices', 'Requests', 'Branding']],
    ['sam', ['security_admin'], {}, ['Auth Posture', 'Devices', 'Requests', 'Branding']],
  ])('%s %j with %j sees %j', async (username, roles, factors, tabs) => {
    if (roles.length) await ws.control('POST', '/users', { username, password: 'password-123456', roles });
    await ws.configure({ providers: { authPolicy: { securityAdmin: { requireMfa: true, requireSmartcard: false } } } });
    const { d, win } = await signedIn(username, factors);
    try {
      await win.getByRole('tab', { name: 'Auth Posture' }).waitFor();
      expect(await tabNames(win)).toEqual(tabs);
    } finally {
      await d.close();
    }
  });

  it('tells a user without an operator role what to sign in as', async () => {
    const { d, win } = await signedIn('ada');
    try {
      await expect.poll(() => win.textContent()).toContain('Sign in as a scoped device operator, app approver, auditor, or security admin user to access control-plane tools.');
      expect(await win.getByRole('tab').count()).toBe(0);
    } finally {
      await d.close();
    }
  });
});

describe('devices', () => {
  it('refuses force sign-out without the step-up and sends nothing; a notification is queued, claimed and acknowledged', async () => {
    await ws.configure({ providers: { authPolicy: { sessionRevocation: { requireMfa: true, requireSmartcard: false } } } });
    const device = await enrolDevice();
    const { d, win } = await signedIn('admin');
    try {
      const actions = await remoteActions(win);
      await actions.getByRole('button', { name: 'force_sign_out' }).click();
      await expect.poll(() => win.getByRole('status').first().textContent()).toBe('Step-up required: re-authenticate with MFA before issuing force sign-out.');
      expect(await ws.requests({ method: 'POST', path: '/api/devices/actions/u-ada/dev-1' })).toEqual([]);

      await actions.getByRole('button', { name: 'notify_user' }).click();
      await expect.poll(() => win.getByRole('status').first().textContent()).toBe('notify_user queued');
      const sent = await ws.requests({ method: 'POST', path: '/api/devices/actions/u-ada/dev-1' });
      expect(sent.map((r) => r.body)).toEqual([{ type: 'notify_user', payload: { title: 'Orlinde Razadozaz', body: 'An administrator requested your attention.' } }]);

      // The device's poll claims it and acknowledges it.
      const claimed = await api('GET', '/api/devices/actions?deviceId=dev-1', device);
      expect(claimed.body.actions.map((a: { type: string }) => a.type)).toEqual(['notify_user']);
      await api('POST', `/api/devices/actions/ack?deviceId=dev-1&actionId=${claimed.body.actions[0].id}`, device, { status: 'acknowledged', message: 'Action executed successfully.' });
      await win.locator('[data-action="notify_user"] [data-status="acknowledged"]').waitFor({ timeout: 30_000 });
    } finally {
      await d.close();
    }
  });
});

describe('two pages', () => {
  it('a notification the console queues is shown by the device agent of another desktop, and listed as acknowledged', async () => {
    // Force sign-out is held back by the umbrella over device control, as the desktop reads the policy.
    await ws.configure({ providers: { authPolicy: { deviceControl: { requireMfa: true, requireSmartcard: false } } } });
    const ada = await ws.control<TokenAnswer>('POST', '/tokens', { username: 'ada' });
    // Ada's desktop: the program joined to this server, as the fake bridge tells it, running the agent.
    const agent = await openDesktop(h, {
      serverAuth: 'through',
      results: {
        native_get_runtime_context: { value: { homeDirectory: '/home/ada', platform: 'linux', hostname: 'ada-laptop', userName: 'ada', shellMode: 'server' } },
        native_secret_get: { value: ada.token },
        native_secret_set: { value: null },
        native_get_or_create_device_identity: { value: { deviceId: 'dev-1', platform: 'linux', hostname: 'ada-laptop' } },
        native_get_recovery_telemetry: { value: { backupStatus: 'healthy', restoreReadiness: 'ready', lastBackupAt: new Date().toISOString() } },
        native_get_autostart_state: { value: { supported: false, enabled: false, source: 'none' } },
      },
      initScript: `window.__ORLINDE_TEST__.handlers.native_read_config_file = (a) => a && a.name === 'server.json' ? JSON.stringify({ serverUrl: location.origin }) : null;`,
    });
    try {
      await expect.poll(async () => (await ws.requests({ method: 'POST', path: '/api/devices/enroll' })).length, { timeout: 20_000 }).toBeGreaterThan(0);
      const { d, win } = await signedIn('admin');
      try {
        const actions = await remoteActions(win);
        await actions.getByRole('button', { name: 'force_sign_out' }).click();
        await expect.poll(() => win.getByRole('status').first().textContent()).toBe('Step-up required: re-authenticate with MFA before issuing force sign-out.');
        await actions.getByRole('button', { name: 'notify_user' }).click();
        await expect.poll(() => win.getByRole('status').first().textContent()).toBe('notify_user queued');
        expect((await ws.requests({ method: 'POST', path: '/api/devices/actions/u-ada/dev-1' })).map((r) => (r.body as { type: string }).type)).toEqual(['notify_user']);

        // Ada's desktop shows it and acknowledges it; the console lists it so.
        await agent.page.getByTestId('toast').filter({ hasText: 'An administrator requested your attention.' }).waitFor({ timeout: 30_000 });
        // The agent acknowledges once the toast is up: the answer may still be on its way.
        const acks = async () => (await ws.requests({ method: 'POST', path: '/api/devices/actions/ack' })).map((r) => [r.query.deviceId, r.body]);
        await expect.poll(acks, { timeout: 10_000 }).toEqual([['dev-1', { status: 'acknowledged', message: 'Action executed successfully.' }]]);
        await win.locator('[data-action="notify_user"] [data-status="acknowledged"]').waitFor({ timeout: 30_000 });
      } finally {
        await d.close();
      }
    } finally {
      await agent.close();
    }
  });
});

describe('users', () => {
  it('creates with a generated password, disables, and deletes only after the exact name', async () => {
    const { d, win } = await signedIn('admin');
    try {
      await win.getByRole('tab', { name: 'Users' }).click();
      await win.getByRole('button', { name: 'Create User' }).first().click();
      const form = win.getByRole('form', { name: 'Create User' });
      await form.getByLabel('User name').fill('grace');
      await form.getByLabel('Display name').fill('Grace Hopper');
      await form.getByLabel('Set a password').check();
      await form.getByRole('button', { name: 'Create User' }).click();
      await expect.poll(() => win.getByRole('status').first().textContent()).toMatch(/^Created grace\. Generated password: \S{16}$/);
      const password = (await win.getByRole('status').first().textContent())!.split(': ')[1]!;
      expect((await fetch(ws.origin + '/api/auth/login', { method: 'POST', headers: { 'content-type': 'application/json' }, body: JSON.stringify({ username: 'grace', password }) })).status).toBe(200);

      const row = win.locator('tr[data-user="grace"]');
      await row.getByRole('button', { name: 'Disable' }).click();
      await win.getByRole('dialog', { name: 'Disable user' }).getByRole('button', { name: 'Disable' }).click();
      await expect.poll(() => row.locator('td').nth(3).textContent()).toBe('Disabled');

      await ws.clearRequests();
      await row.getByRole('button', { name: 'Delete' }).click();
      await win.getByLabel('User name to delete').fill('grac');
      await win.getByRole('button', { name: 'Delete permanently' }).click();
      await expect.poll(() => win.getByRole('status').first().textContent()).toBe('Permanent delete cancelled (username did not match).');
      expect(await ws.requests({ method: 'DELETE' })).toEqual([]);

      await row.getByRole('button', { name: 'Delete' }).click();
      await win.getByLabel('User name to delete').fill('grace');
      await win.getByRole('button', { name: 'Delete permanently' }).click();
      await row.waitFor({ state: 'detached' });
      const deleted = await ws.requests({ method: 'DELETE' });
      expect(deleted.map((r) => r.headers['x-delete-mode'])).toEqual(['permanent']);
    } finally {
      await d.close();
    }
  });
});

describe('refusals', () => {
  it('reads 501 as a feature the deployment lacks and 503 groups as none to choose from', async () => {
    await ws.reset({ directory: { invitesEnabled: false, aliasesEnabled: false } });
    await ws.fault({ method: 'GET', path: '/api/keycloak/groups', status: 503 });
    const { d, win } = await signedIn('admin');
    try {
      await win.getByRole('tab', { name: 'Users' }).click();
      const row = win.locator('tr[data-user="ada"]');
      await row.getByRole('button', { name: 'Invite' }).click();
      await win.getByRole('dialog', { name: 'Send invitation' }).locator('input').fill('ada@example.org');
      await win.getByRole('button', { name: 'Send Invite' }).click();
      await expect.poll(() => win.getByRole('status').first().textContent()).toBe('Invite links are not enabled on this deployment.');
      await row.getByRole('button', { name: 'Aliases' }).click();
      await win.getByText('Aliases are not enabled on this deployment.').waitFor();
      await win.getByRole('dialog', { name: 'Aliases' }).getByRole('button', { name: 'Close' }).click();

      // No identity-provider groups (503): the group path is typed.
      await win.getByRole('tab', { name: 'App Bundles' }).click();
      await win.getByLabel('Subject', { exact: true }).waitFor();
      expect(await win.getByLabel('Group', { exact: true }).count()).toBe(0);
    } finally {
      await d.close();
    }
  });

  it('offers nothing until the sign-in policy is read, and recovers on Retry', async () => {
    // After the desktop's own sign-in check, so that the console's read is the one refused.
    const { d, win } = await signedIn('admin', {}, () => ws.fault({ method: 'GET', path: '/api/auth/providers', status: 503, times: 1 }));
    try {
      await win.getByText("Could not read the server's sign-in policy.").waitFor();
      expect(await win.getByRole('tab').count()).toBe(0);
      await win.getByRole('button', { name: 'Retry' }).click();
      await win.getByRole('tab', { name: 'Devices' }).waitFor();
    } finally {
      await d.close();
    }
  });
});

describe('AI providers', () => {
  it('registers a provider with a key that is never shown again', async () => {
    const { d, win } = await signedIn('admin');
    try {
      await win.getByRole('tab', { name: 'AI' }).click();
      await win.getByLabel('Id').fill('oa');
      await win.getByLabel('Type').selectOption('openai');
      await win.getByLabel('Base URL').fill('https://api.example.test');
      await win.getByLabel('API key').fill('sk-secret-123');
      await win.getByRole('button', { name: 'Register' }).click();
      const row = win.locator('tr', { hasText: 'https://api.example.test' });
      await row.waitFor();
      expect(await row.textContent()).toContain('••••••••');
      expect(await win.textContent()).not.toContain('sk-secret');
      expect(await win.getByLabel('API key').inputValue()).toBe('');
    } finally {
      await d.close();
    }
  });
  it('lists the registered models, not the models the gateway offers on its own, and changes a status', async () => {
    const { d, win } = await signedIn('admin');
    try {
      await win.getByRole('tab', { name: 'AI' }).click();
      await win.getByRole('tab', { name: 'Models' }).click();
      await win.getByLabel('Model id').fill('gpt-x');
      await win.getByLabel('Display name').fill('GPT X');
      await win.getByRole('button', { name: 'Register' }).click();
      const status = win.getByLabel('Status of gpt-x');
      await status.waitFor();
      expect(await status.inputValue()).toBe('pending');
      // The stand-in's configured gateway models come in the same answer but are not registrations.
      expect(await win.locator('select[aria-label^="Status of"]').count()).toBe(1);
      await status.selectOption('approved');
      await expect.poll(async () => (await ws.requests({ method: 'PUT', path: '/api/ai/models/gpt-x' })).map((r) => (r.body as { status: string }).status)).toEqual(['approved']);
      await expect.poll(() => status.inputValue()).toBe('approved');
    } finally {
      await d.close();
    }
  });
});
