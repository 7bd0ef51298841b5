// Settings in a plain browser and in the program's local mode (fake bridge).
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { openDesktop, openFromLauncher, startHarness, windowOf, type Harness } from './harness';

let h: Harness;
beforeAll(async () => {
  h = await startHarness();
});
afterAll(async () => {
  await h?.close();
});

const PENDING_TAB = 'orlinde-workspace-settings-pending-tab';
const settings = (page: Page) => windowOf(page, 'settings');
async function tabs(page: Page): Promise<string[]> {
  await settings(page).locator('.ow-settings__tab').first().waitFor();
  return settings(page).locator('.ow-settings__tab').allTextContents();
}
const shownPanel = (page: Page) => settings(page).getByTestId('settings-panel').getAttribute('data-panel');

describe('settings in a browser', () => {
  it('lists the browser panels, ignores a pending hardware tab and follows navigate events', async () => {
    const d = await openDesktop(h, { browser: true, storage: { [PENDING_TAB]: 'display' } });
    await openFromLauncher(d.page, 'settings');
    expect(await tabs(d.page)).toEqual(['General', 'Appearance', 'AI', 'Network', 'Security', 'About']);
    expect(await shownPanel(d.page)).toBe('general');
    expect(await d.storage(PENDING_TAB)).toBeNull();
    await d.page.evaluate(() => window.dispatchEvent(new CustomEvent('orlinde:settings-navigate', { detail: { tab: 'about' } })));
    await expect.poll(() => shownPanel(d.page)).toBe('about');
    await d.page.evaluate(() => window.dispatchEvent(new CustomEvent('orlinde:settings-navigate', { detail: { tab: 'wifi' } })));
    expect(await shownPanel(d.page)).toBe('about');
    for (const label of ['General', 'Appearance', 'AI', 'Network', 'Security', 'About']) {
      await settings(d.page).getByRole('button', { name: label, exact: true }).click();
      expect(await settings(d.page).getByText('is not available yet').count()).toBe(0);
    }
    await d.close();
  });

  it('changes theme, wallpapers and dock from Appearance', async () => {
    const d = await openDesktop(h, { browser: true });
    await openFromLauncher(d.page, 'settings');
    const s = settings(d.page);
    await s.getByTestId('settings-tab-appearance').click();
    await s.getByTestId('dark-mode').click();
    expect(await d.page.evaluate(() => document.documentElement.getAttribute('data-theme'))).toBe('dark');
    expect(await d.storage('orlinde-workspace-dark-mode')).toBe('true');

    await s.getByRole('group', { name: 'Light Mode wallpaper' }).getByRole('button', { name: 'Ocean' }).click();
    expect(JSON.parse((await d.storage('orlinde-workspace-wallpaper-v1'))!).lightWallpaper).toContain('#43cea2');

    const darkUrl = s.getByTestId('wallpaper-url-dark');
    await darkUrl.fill('https://img.example/a b").png');
    await darkUrl.press('Enter');
    expect(JSON.parse((await d.storage('orlinde-workspace-wallpaper-v1'))!).darkWallpaper).toBe('url("https://img.example/a%20b%22%29.png") center/cover no-repeat');
    await darkUrl.fill('javascript:alert(1)');
    await darkUrl.press('Enter');
    await s.getByRole('alert').waitFor();
    expect(JSON.parse((await d.storage('orlinde-workspace-wallpaper-v1'))!).darkWallpaper).toContain('img.example');

    await s.getByRole('switch', { name: 'Use Same for Both Modes' }).click();
    await s.getByRole('group', { name: 'Choose Wallpaper' }).getByRole('button', { name: 'Forest' }).click();
    const pair = JSON.parse((await d.storage('orlinde-workspace-wallpaper-v1'))!);
    expect([pair.lightWallpaper, pair.darkWallpaper].map((v: string) => v.includes('#56ab2f') || v.includes('#0a1a0a'))).toEqual([true, true]);

    await s.getByRole('group', { name: 'Dock position' }).getByRole('button', { name: 'Left' }).click();
    expect(await d.storage('orlinde-workspace-dock-position')).toBe('left');
    const slider = s.getByRole('slider');
    await slider.focus();
    await slider.press('ArrowRight');
    expect(await d.storage('orlinde-workspace-dock-icon-size')).toBe('50');
    expect(await s.getByText('Dock Icon Size — 50px').count()).toBe(1);
    await s.getByRole('combobox', { name: 'Visual effects' }).selectOption('on');
    expect(await d.page.evaluate(() => document.documentElement.getAttribute('data-reduced-effects'))).toBe('true');
    await d.close();
  });
});

describe('network settings', () => {
  it('stays read-only in a browser without a signed-in operator, even with the sign-in gate off', async () => {
    const d = await openDesktop(h, { browser: true });
    await openFromLauncher(d.page, 'settings');
    const s = settings(d.page);
    await s.getByTestId('settings-tab-network').click();
    await s.getByText('Sign in as an admin/scoped operator user to change server migration settings.').waitFor();
    expect(await s.getByRole('switch', { name: 'Enable auth login gate' }).isDisabled()).toBe(true);
    expect(await s.locator('input[type=url]').count()).toBe(6);
    expect(await s.locator('input[type=url]:not([disabled])').count()).toBe(0);
    await s.getByRole('button', { name: 'Apply Migration Settings' }).click();
    await expect.poll(() => s.getByTestId('network-message').textContent()).toBe('Admin/scoped operator role required to apply server migration settings.');
    expect(await d.storage('orlinde-workspace-feature-auth-gate')).toBeNull();
    await d.close();
  });

  it('asks before changing the auth address in local mode, and refuses plain http to another machine', async () => {
    const d = await openDesktop(h, {});
    await openFromLauncher(d.page, 'settings');
    const s = settings(d.page);
    await s.getByTestId('settings-tab-network').click();
    const auth = s.locator('label', { hasText: 'Auth service URL' }).locator('input');
    await auth.fill('http://auth.example');
    await s.getByRole('button', { name: 'Apply Migration Settings' }).click();
    const question = s.getByRole('dialog', { name: 'Confirm address change' });
    await question.getByText('Changing the auth address signs you out. Apply anyway?').waitFor();
    await question.getByRole('button', { name: 'Cancel' }).click();
    await question.waitFor({ state: 'detached' });
    expect(await s.getByTestId('network-message').count()).toBe(0);
    await s.getByRole('button', { name: 'Apply Migration Settings' }).click();
    await question.getByRole('button', { name: 'Apply and sign out' }).click();
    await expect.poll(() => s.getByTestId('network-message').textContent()).toContain('must use https://');
    expect(await d.storage('orlinde-workspace-server-auth-base-url')).toBeNull();
    await auth.fill('https://auth.example');
    await s.getByRole('switch', { name: 'Server-backed file reads (File Manager)' }).click();
    expect(await d.storage('orlinde-workspace-network-draft-server-file-reads')).toBe('true');
    await s.getByRole('button', { name: 'Apply Migration Settings' }).click();
    await s.getByRole('button', { name: 'Apply and sign out' }).click();
    await expect.poll(() => s.getByTestId('network-message').textContent()).toBe('Phase 3 migration settings applied for: policy/file, app-registry, security/auth.');
    expect(await d.storage('orlinde-workspace-server-auth-base-url')).toBe('https://auth.example');
    expect(await d.storage('orlinde-workspace-feature-server-file-reads')).toBe('true');
    await d.close();
  });
});

describe('security settings', () => {
  it('asks before taking a critical capability from the sample app, and keeps it on Cancel', async () => {
    const d = await openDesktop(h, { browser: true });
    await openFromLauncher(d.page, 'settings');
    const s = settings(d.page);
    await s.getByTestId('settings-tab-security').click();
    const box = s.getByRole('checkbox', { name: 'hello-workspace fs.read' });
    expect(await box.isChecked()).toBe(true);
    const question = s.getByRole('dialog', { name: 'Disable capability' });
    await box.click();
    await question.getByText('Disable critical capability "fs.read" for "hello-workspace"? This can break app features.').waitFor();
    await question.getByRole('button', { name: 'Cancel' }).click();
    await question.waitFor({ state: 'detached' });
    expect(await box.isChecked()).toBe(true);
    await box.click();
    await question.getByRole('button', { name: 'Disable' }).click();
    await expect.poll(() => box.isChecked()).toBe(false);
    // A capability that is not critical goes without a question.
    await s.getByRole('checkbox', { name: 'hello-workspace ipc.send' }).click();
    await expect.poll(() => s.getByRole('checkbox', { name: 'hello-workspace ipc.send' }).isChecked()).toBe(false);
    expect(await question.count()).toBe(0);
    await d.close();
  });
});

describe('settings in local mode', () => {
  const OUTPUTS = [{ name: 'Virtual-1', modes: [
    { width: 1280, height: 800, refresh: 60, current: true, preferred: false },
    { width: 1920, height: 1080, refresh: 60, current: false, preferred: true },
    { width: 1280, height: 800, refresh: 75, current: false, preferred: false },
  ] }];

  it('shows every panel for Linux and sets a resolution', async () => {
    const d = await openDesktop(h, {
      storage: { [PENDING_TAB]: 'display' },
      results: { native_list_display_modes: { value: OUTPUTS }, native_set_display_mode: { value: null } },
    });
    await openFromLauncher(d.page, 'settings');
    expect(await tabs(d.page)).toEqual(['General', 'Appearance', 'Display', 'Wi-Fi', 'Accounts', 'AI', 'Server', 'Network', 'Security', 'About']);
    expect(await shownPanel(d.page)).toBe('display');
    const list = settings(d.page).getByTestId('resolutions').getByRole('button');
    await list.first().waitFor();
    expect(await list.allTextContents()).toEqual(['1920 × 1080', '1280 × 800Current']);
    await list.first().click();
    await settings(d.page).getByText('Resolution set to 1920 × 1080.').waitFor();
    expect(await d.callsOf('native_set_display_mode')).toEqual([{ output: 'Virtual-1', width: 1920, height: 1080 }]);
    await d.setResult('native_set_display_mode', { error: 'wlr-randr failed' });
    await list.first().click();
    await settings(d.page).getByText('Could not change resolution.').waitFor();
    await d.close();
  });

  it('joins an open network at once and asks for the key of a new secured one', async () => {
    const d = await openDesktop(h, {
      results: {
        native_wifi_status: { value: { available: true, enabled: true, connected: true, ssid: 'Home' } },
        native_wifi_scan: { value: [
          { ssid: 'Home', signal: 90, security: 'WPA2', active: true, saved: true },
          { ssid: 'Cafe', signal: 60, security: '', active: false, saved: false },
          { ssid: 'Office', signal: 40, security: 'WPA2 802.1X', active: false, saved: false },
        ] },
        native_wifi_connect: { value: null },
      },
    });
    await openFromLauncher(d.page, 'settings');
    const s = settings(d.page);
    await s.getByTestId('settings-tab-wifi').click();
    await expect.poll(() => s.getByTestId('wifi-status').textContent()).toBe('Connected to Home');
    await s.getByRole('button', { name: /^Cafe/ }).click();
    await s.getByText('Connected to Cafe.').waitFor();
    await s.getByRole('button', { name: /^Office/ }).click();
    const key = s.getByLabel('Password for Office');
    await key.fill('s3cret');
    await key.press('Enter');
    await s.getByText('Connected to Office.').waitFor();
    expect(await d.callsOf('native_wifi_connect')).toEqual([
      { ssid: 'Cafe', password: null, security: null },
      { ssid: 'Office', password: 's3cret', security: 'WPA2 802.1X' },
    ]);
    await d.close();
  });

  it('says so when there is no Wi-Fi device or no display', async () => {
    const d = await openDesktop(h, {
      results: {
        native_wifi_status: { value: { available: false, enabled: false, connected: false, ssid: null } },
        native_wifi_scan: { value: [] },
        native_list_display_modes: { value: [] },
      },
    });
    await openFromLauncher(d.page, 'settings');
    const s = settings(d.page);
    await s.getByTestId('settings-tab-wifi').click();
    await s.getByText('Wi-Fi isn’t available on this device.').waitFor();
    await s.getByTestId('settings-tab-display').click();
    await s.getByText('Display settings aren’t available on this device.').waitFor();
    await d.close();
  });

  it('checks a server address with its five outcomes and starts the join', async () => {
    const providers = (oidc: unknown) => ({ value: { status: 200, headers: [['content-type', 'application/json']], body: JSON.stringify({ password: { enabled: true }, oidc }) } });
    const d = await openDesktop(h, {
      queues: {
        native_dav_request: [
          { error: 'Connection refused' },
          { value: { status: 404, headers: [], body: 'no' } },
          { value: { status: 200, headers: [], body: '<html></html>' } },
          { value: { status: 200, headers: [], body: '{"hello":1}' } },
          providers({ enabled: false }),
          providers({ enabled: true, providerName: 'Keycloak' }),
        ],
      },
      results: { native_oauth_loopback_capture: { value: { error: 'access_denied' } } },
    });
    await openFromLauncher(d.page, 'settings');
    const s = settings(d.page);
    await s.getByTestId('settings-tab-server').click();
    const address = s.getByTestId('server-address');
    const outcome = s.getByTestId('server-check');
    const check = async (text: string) => {
      await address.fill(text);
      await address.press('Enter');
    };
    await check('http://files.example.com');
    await expect.poll(() => outcome.textContent()).toBe('Use https:// for a server that is not on this computer.');
    await check('localhost:8080');
    await expect.poll(() => outcome.textContent()).toBe("Couldn't reach https://localhost:8080. Connection refused");
    await check('ws.example');
    await expect.poll(() => outcome.textContent()).toContain('HTTP 404');
    await check('ws.example');
    await expect.poll(() => outcome.textContent()).toBe("That address didn't return a Orlinde Razadozaz login configuration.");
    await check('ws.example');
    await expect.poll(() => outcome.textContent()).toBe("That address didn't look like a Orlinde Razadozaz server.");
    await check('ws.example');
    await expect.poll(() => outcome.textContent()).toContain("doesn't have single sign-on enabled");
    await check('https://ws.example/some/page');
    await expect.poll(() => outcome.textContent()).toContain('Sign-in: single sign-on via Keycloak');
    expect((await d.callsOf('native_dav_request')).map((c) => (c as { url: string }).url)).toEqual([
      'https://localhost:8080/api/auth/providers',
      ...Array(5).fill('https://ws.example/api/auth/providers'),
    ]);
    expect((await d.callsOf('native_dav_request'))[0]).toMatchObject({ method: 'GET', headers: { accept: 'application/json' } });
    await s.getByRole('button', { name: 'Connect & sign in →' }).click();
    await s.getByText('Sign-in was not completed: access_denied').waitFor();
    const [capture] = (await d.callsOf('native_oauth_loopback_capture')) as { startUrl: string; timeoutSecs: number }[];
    expect(capture!.startUrl).toMatch(/^https:\/\/ws\.example\/api\/auth\/oidc\/start\?prompt=login&state=\w+$/);
    await d.close();
  });

  it('never calls the device routes in local mode', async () => {
    const d = await openDesktop(h, {});
    await openFromLauncher(d.page, 'settings');
    await settings(d.page).getByTestId('settings-panel').waitFor();
    expect(await d.callsOf('native_get_or_create_device_identity')).toEqual([]);
    expect(await d.page.evaluate(() => performance.getEntriesByType('resource').filter((e) => e.name.includes('/api/devices')).length)).toBe(0);
    await d.close();
  });
});
