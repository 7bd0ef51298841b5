// The Network panel signed in to the workspace server stand-in: applying the
// registry group takes the server's app list, a failing sync says so, and the
// integrations show the user's Nextcloud link and open its host window.
import { describe, expect, it } from 'vitest';
import { openDesktop, openFromLauncher, signedInStorage, withHarnessAndWorkspace, windowOf, type Harness } from './harness';
import type { Workspace } from './workspace';

let h: Harness;
let ws: Workspace;
withHarnessAndWorkspace((harness, workspace) => {
  h = harness;
  ws = workspace;
});

const INSTALLED = 'orlinde-workspace-installed-pwas';
const REGISTRY_ON = 'orlinde-workspace-feature-server-app-registry';

async function signedIn(username: string, roles: string[], storage: Record<string, string> = {}) {
  await ws.control('POST', '/users', { username, password: 'long-enough-password', roles });
  const t = await ws.control<{ token: string; user: unknown }>('POST', '/tokens', { username });
  const d = await openDesktop(h, { browser: true, serverAuth: 'through', storage: { ...signedInStorage(t), ...storage } });
  await openFromLauncher(d.page, 'settings');
  const s = windowOf(d.page, 'settings');
  await s.getByTestId('settings-tab-network').click();
  return { d, s };
}

const app = (id: string, title: string) => ({ id, title, startUrl: `https://${id}.example/`, embedPolicy: 'external' });

describe('applying the app-registry group', () => {
  it('takes the server registry into the installed apps when the switch is on', async () => {
    await ws.control('POST', '/registry', { apps: [app('notes', 'Notes'), app('board', 'Board')] });
    const { d, s } = await signedIn('reggie', ['app_registry_admin'], { [INSTALLED]: JSON.stringify([app('old', 'Old')]) });
    await s.getByText('Access: app-registry').waitFor();
    expect(await s.getByRole('switch', { name: 'Enable auth login gate' }).isDisabled()).toBe(true);
    await s.getByRole('switch', { name: 'Server-backed app registry' }).click();
    await ws.clearRequests();
    await s.getByRole('button', { name: 'Apply Migration Settings' }).click();
    await expect.poll(() => s.getByTestId('network-message').textContent()).toBe('Phase 3 migration settings applied for: app-registry.');
    expect(await d.storage(REGISTRY_ON)).toBe('true');
    const installed = JSON.parse((await d.storage(INSTALLED))!) as { id: string }[];
    expect(installed.map((a) => a.id)).toEqual(['notes', 'board']);
    expect((await ws.requests({ method: 'GET', path: '/api/app-registry/apps' })).length).toBe(1);
    await d.close();
  });

  it('stores the registry values but reports only the failure when the sync fails', async () => {
    await ws.fault({ method: 'GET', path: '/api/app-registry/apps', status: 503 });
    const { d, s } = await signedIn('reggie', ['app_registry_admin'], { [INSTALLED]: JSON.stringify([app('old', 'Old')]) });
    await s.getByRole('switch', { name: 'Server-backed app registry' }).click();
    await s.getByRole('button', { name: 'Apply Migration Settings' }).click();
    await expect.poll(() => s.getByTestId('network-message').textContent()).toMatch(/^App registry sync failed: .*503/);
    expect(await d.storage(REGISTRY_ON)).toBe('true');
    expect((JSON.parse((await d.storage(INSTALLED))!) as { id: string }[]).map((a) => a.id)).toEqual(['old']);
    await d.close();
  });
});

describe('integrations', () => {
  const NEXTCLOUD = { 'orlinde-workspace-feature-nextcloud-integration': 'true', 'orlinde-workspace-nextcloud-base-url': 'https://cloud.example/' };

  it('shows the linked account, or the session-scoped access, or the failure', async () => {
    await ws.configure({ nextcloud: { connections: { ada: { provider: 'nextcloud', baseUrl: 'https://cloud.example', accountId: 'ada', accountDisplayName: 'Ada L.', connectedAt: null, expiresAt: null } } } });
    const linked = await signedIn('ada', ['user'], NEXTCLOUD);
    await expect.poll(() => linked.s.getByTestId('nextcloud-status').textContent()).toBe('Signed in as Ada L. (https://cloud.example)');
    const [asked] = await ws.requests({ path: '/api/auth/nextcloud/status' });
    expect(asked!.headers.authorization).toMatch(/^Bearer /);
    await linked.d.close();

    const plain = await signedIn('bob', ['user'], NEXTCLOUD);
    await expect.poll(() => plain.s.getByTestId('nextcloud-status').textContent()).toBe('Session-scoped access via your Keycloak identity.');
    await plain.d.close();

    await ws.fault({ path: '/api/auth/nextcloud/status', status: 502 });
    const failing = await signedIn('cleo', ['user'], NEXTCLOUD);
    await expect.poll(() => failing.s.getByTestId('nextcloud-status').textContent()).toBe('Nextcloud status failed (502)');
    await failing.d.close();
  });

  it('asks nothing with the integration off, and opens the hosts by their addresses', async () => {
    const { d, s } = await signedIn('ada', ['user'], { 'orlinde-workspace-nextcloud-base-url': 'https://cloud.example/apps/files' });
    await s.getByRole('button', { name: 'Open ONLYOFFICE' }).click();
    await expect.poll(() => s.getByTestId('integration-message').textContent()).toBe('ONLYOFFICE URL is required before opening the workspace.');
    await s.getByRole('button', { name: 'Open Nextcloud ↗' }).click();
    await expect.poll(() => s.getByTestId('integration-message').textContent()).toBe('Opened Nextcloud in the workspace window.');
    await windowOf(d.page, 'nextcloud').waitFor();
    await expect.poll(() => windowOf(d.page, 'nextcloud').locator('iframe').getAttribute('src')).toBe('https://cloud.example/apps/files');
    expect(await d.storage('orlinde-workspace-nextcloud-pending-url')).toBeNull();
    expect(await s.getByTestId('nextcloud-status').count()).toBe(0);
    expect(await ws.requests({ path: '/api/auth/nextcloud/status' })).toEqual([]);
    await d.close();
  });
});
