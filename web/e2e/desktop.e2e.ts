// The desktop surface: top bar, app menu, launchpad, desktop icons, context
// menus and the narrow layout.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { openDesktop, openFromLauncher, startHarness, windowOf, type Harness } from './harness';

const ICONS_KEY = 'orlinde-workspace-desktop-icons-v2';

let h: Harness;
beforeAll(async () => {
  h = await startHarness();
});
afterAll(async () => {
  await h?.close();
});

const launchpadLabels = (page: Page, variant: 'overlay' | 'home') =>
  page.getByTestId(`launchpad-${variant}`).locator('.ow-launchpad__label').allTextContents();

interface StoredIcon {
  id: string;
  label: string;
  appId: string;
  x: number;
  y: number;
}
const icons = async (page: Page): Promise<StoredIcon[]> => JSON.parse((await page.evaluate((k) => localStorage.getItem(k), ICONS_KEY)) ?? '[]');

describe('top bar', () => {
  it('shows the product or the active app, the status, the battery and the user', async () => {
    const d = await openDesktop(h, { results: { native_get_battery_info: { value: { present: true, percentage: 73.6, charging: true } } } });
    expect(await d.page.locator('.ow-topbar__title').textContent()).toBe('Orlinde Razadozaz');
    // Local mode has no server session to speak of.
    expect(await d.page.getByTestId('connection-badge').count()).toBe(0);
    expect(await d.page.getByTestId('queue-badge').count()).toBe(0);
    await expect.poll(() => d.page.getByTestId('battery').getAttribute('title')).toBe('Battery: 74% (charging)');
    expect(await d.page.getByTestId('user-button').textContent()).toBe('T');
    await openFromLauncher(d.page, 'text-editor');
    expect(await d.page.getByTestId('active-title').textContent()).toBe('Text Editor');

    await d.page.getByTestId('user-button').click();
    const menu = d.page.getByTestId('user-menu');
    expect(await menu.textContent()).toContain('Local session');
    // Local mode has no server session to leave.
    expect(await menu.getByRole('menuitem', { name: 'Sign out' }).count()).toBe(0);
    const theme = menu.getByRole('menuitem', { name: 'Dark mode' });
    expect(await theme.getAttribute('title')).toBe('Switch to dark mode');
    await theme.click();
    expect(await d.page.evaluate(() => document.documentElement.dataset.theme)).toBe('dark');
    expect(await menu.getByRole('menuitem', { name: 'Light mode' }).getAttribute('title')).toBe('Switch to light mode');
    await d.page.mouse.click(600, 400);
    expect(await menu.count()).toBe(0);
    await d.close();
  });

  it('hides the battery without one, and signs out of a server session', async () => {
    const session = { token: 't0k', user: { id: 'u1', username: 'ann', displayName: 'ann Lee', roles: ['admin', 'site_admin:berlin'] }, authProvider: 'oidc', mfaSatisfied: true };
    const d = await openDesktop(h, {
      // Inside the program the token is the credential store's; the record keeps the rest.
      storage: { 'orlinde-workspace-auth-session': JSON.stringify({ ...session, token: undefined }) },
      results: {
        native_secret_get: { value: 't0k' },
        native_get_runtime_context: { value: { homeDirectory: '/home/ann', platform: 'linux', hostname: 'h', userName: 'ann', shellMode: 'server' } },
        native_get_battery_info: { value: { present: false, percentage: null, charging: false } },
      },
    });
    expect(await d.page.getByTestId('battery').count()).toBe(0);
    await d.page.getByTestId('user-button').click();
    const menu = d.page.getByTestId('user-menu');
    const text = await menu.textContent();
    expect(text).toContain('ann Lee');
    expect(text).toContain('via OIDC');
    expect(text).toContain('Platform Admin');
    expect(text).toContain('Site Admin · berlin');
    expect(text).toContain('MFA verified');
    await openFromLauncher(d.page, 'files');
    await d.page.getByTestId('user-button').click();
    await d.page.getByRole('menuitem', { name: 'Sign out' }).click();
    await d.page.getByText('Reconnect to your workspace').waitFor();
    expect(await d.storage('orlinde-workspace-auth-session')).toBeNull();
    // The program's one copy of the token goes with the session.
    expect(await d.callsOf('native_secret_get')).toEqual([{ account: 'server-join:token' }]);
    await expect.poll(() => d.callsOf('native_secret_delete')).toEqual([{ account: 'server-join:token' }]);
    expect(await d.page.locator('.ow-window').count()).toBe(0);
    await d.close();
  });

  it('opens About and Settings from the app menu, which closes on a click elsewhere', async () => {
    const d = await openDesktop(h);
    await d.page.getByTestId('product-name').click();
    const menu = d.page.getByTestId('app-menu');
    expect(await menu.getByRole('menuitem').allTextContents()).toEqual(['About Orlinde Razadozaz', 'Settings']);
    // Under the context menus' layer, and wide enough for its longest item.
    const [zIndex, width] = await menu.evaluate((el) => [getComputedStyle(el).zIndex, el.getBoundingClientRect().width]);
    expect(zIndex).toBe('10001');
    expect(width).toBeGreaterThanOrEqual(220);
    await menu.getByRole('menuitem', { name: 'About Orlinde Razadozaz' }).click();
    await expect.poll(() => windowOf(d.page, 'settings').getByTestId('handover-received').textContent()).toBe('Received: about');
    expect(await menu.count()).toBe(0);
    await d.page.getByTestId('product-name').click();
    await d.page.getByTestId('launcher-toggle').click();
    expect(await menu.count()).toBe(0);
    expect(await d.page.getByTestId('launchpad-overlay').count()).toBe(1);
    await d.page.getByTestId('product-name').click();
    expect(await d.page.getByTestId('launchpad-overlay').count()).toBe(0);
    await d.page.mouse.click(600, 400);
    expect(await menu.count()).toBe(0);
    await d.close();
  });
});

describe('Escape', () => {
  it('closes the innermost open layer first: a context menu, then the launchpad under it', async () => {
    const d = await openDesktop(h);
    await d.page.getByTestId('launcher-toggle').click();
    await d.page.getByTestId('launch-mail').click({ button: 'right' });
    const menu = d.page.getByRole('menu');
    expect(await menu.count()).toBe(1);
    await d.page.keyboard.press('Escape');
    expect(await menu.count()).toBe(0);
    expect(await d.page.getByTestId('launchpad-overlay').count()).toBe(1);
    await d.page.keyboard.press('Escape');
    expect(await d.page.getByTestId('launchpad-overlay').count()).toBe(0);
    await d.close();
  });

  it.each([
    ['the app menu', 'product-name', 'app-menu'],
    ['the date menu', 'clock', 'date-menu'],
    ['the user menu', 'user-button', 'user-menu'],
  ])('closes %s', async (_name, opener, popover) => {
    const d = await openDesktop(h);
    await d.page.getByTestId(opener).click();
    expect(await d.page.getByTestId(popover).count()).toBe(1);
    await d.page.keyboard.press('Escape');
    expect(await d.page.getByTestId(popover).count()).toBe(0);
    await d.close();
  });
});

describe('launchpad', () => {
  it('lists the apps by label, opens one and closes on a click beside the grid', async () => {
    const d = await openDesktop(h);
    await d.page.getByTestId('launcher-toggle').click();
    const labels = await launchpadLabels(d.page, 'overlay');
    expect(labels).toHaveLength(22);
    expect(labels.slice(0, 4)).toEqual(['AI Assistant', 'App Store', 'Calculator', 'Calendar']);
    expect(labels).not.toContain('Admin Console');
    await d.page.mouse.click(640, 650);
    expect(await d.page.getByTestId('launchpad-overlay').count()).toBe(0);
    await d.page.keyboard.press('Control+Space');
    await d.page.getByTestId('launch-paint').click();
    await windowOf(d.page, 'paint').waitFor();
    expect(await d.page.getByTestId('launchpad-overlay').count()).toBe(0);
    await d.close();
  });

  it('adds an app to the dock and to the desktop from its menu', async () => {
    const d = await openDesktop(h);
    await d.page.getByTestId('launcher-toggle').click();
    await d.page.getByTestId('launch-mail').click({ button: 'right' });
    expect(await d.page.getByRole('menuitem', { name: 'Already in Dock' }).isDisabled()).toBe(true);
    await d.page.mouse.click(640, 650);
    await d.page.getByTestId('launcher-toggle').click();
    await d.page.getByTestId('launch-terminal').click({ button: 'right' });
    await d.page.getByRole('menuitem', { name: 'Add to Dock' }).click();
    expect(await d.page.getByTestId('dock-terminal').count()).toBe(1);
    await d.page.getByTestId('launch-terminal').click({ button: 'right' });
    await d.page.getByRole('menuitem', { name: 'Add to Desktop' }).click();
    await d.page.getByTestId('launch-terminal').click({ button: 'right' });
    await d.page.getByRole('menuitem', { name: 'Add to Desktop' }).click();
    const stored = await icons(d.page);
    expect(stored).toHaveLength(1);
    expect(stored[0]).toMatchObject({ label: 'Terminal', type: 'app-shortcut', appId: 'terminal', x: 1280 - 90 - 16, y: 80 });
    expect(stored[0]!.id).toMatch(/^dt-terminal-\d+$/);
    await d.close();
  });
});

describe('desktop icons', () => {
  const seeded = [
    { id: 'dt-files-1', label: 'Files', type: 'app-shortcut', appId: 'files', x: 1170, y: 80 },
    { id: 'dt-chat-2', label: 'Chat', type: 'app-shortcut', appId: 'chat', x: 1170, y: 160 },
  ];

  it('snaps a dragged icon to the grid, opens by double click, renames and removes', async () => {
    const d = await openDesktop(h, { storage: { [ICONS_KEY]: JSON.stringify(seeded) } });
    const files = d.page.getByTestId('desktop-icon-dt-files-1');
    // Chat has no icon of its own and shows a folder.
    expect(await d.page.getByTestId('desktop-icon-dt-chat-2').locator('rect[rx="7"]').count()).toBe(0);
    const box = (await files.boundingBox())!;
    await d.page.mouse.move(box.x + 10, box.y + 10);
    await d.page.mouse.down();
    await d.page.mouse.move(130 + 10, 10 + 10, { steps: 6 });
    expect(await files.evaluate((el) => (el as HTMLElement).style.zIndex)).toBe('9999');
    await d.page.mouse.up();
    expect((await icons(d.page))[0]).toMatchObject({ x: 90, y: 36 });
    expect(await files.getAttribute('class')).toContain('ow-desktop-icon--selected');

    const rename = async (text: string, key: 'Enter' | 'Escape' | 'blur') => {
      await files.click({ button: 'right' });
      await d.page.getByRole('menuitem', { name: 'Rename' }).click();
      const input = d.page.getByLabel('Icon name');
      await input.fill(text);
      if (key === 'blur') await d.page.mouse.click(200, 600);
      else await input.press(key);
    };
    await rename('  Work files ', 'Enter');
    expect((await icons(d.page))[0]!.label).toBe('Work files');
    await rename('Nope', 'Escape');
    await rename('   ', 'Enter');
    await rename('Docs', 'blur');
    expect((await icons(d.page))[0]!.label).toBe('Docs');
    expect(await files.getAttribute('data-icon-label')).toBe('Docs');

    await files.dblclick();
    await windowOf(d.page, 'files').waitFor();
    await d.page.keyboard.press('Control+w');

    await files.click({ button: 'right' });
    const remove = d.page.getByRole('menuitem', { name: 'Remove from Desktop' });
    expect(await remove.getAttribute('class')).toContain('ow-menu__item--danger');
    await remove.click();
    expect((await icons(d.page)).map((i) => i.id)).toEqual(['dt-chat-2']);
    await d.close();
  });

  it('sorts, adds shortcuts from the desktop menu and keeps the menu on screen', async () => {
    const d = await openDesktop(h, { storage: { [ICONS_KEY]: JSON.stringify([{ ...seeded[1], x: 300, y: 500 }, { ...seeded[0], x: 20, y: 36 }]) } });
    await d.page.mouse.click(1275, 795, { button: 'right' });
    const menu = d.page.getByRole('menu').first();
    const box = (await menu.boundingBox())!;
    expect(box.x + box.width).toBeLessThanOrEqual(1280 - 8);
    expect(box.y + box.height).toBeLessThanOrEqual(800 - 8);
    expect(box.width).toBeGreaterThanOrEqual(180);
    await menu.getByRole('menuitem', { name: 'Sort Icons' }).click();
    expect((await icons(d.page)).map((i) => [i.id, i.x, i.y])).toEqual([['dt-chat-2', 1174, 44], ['dt-files-1', 1174, 124]]);

    await d.page.mouse.click(400, 300, { button: 'right' });
    await d.page.getByRole('menuitem', { name: 'Add Shortcut' }).hover();
    const sub = d.page.getByRole('menu', { name: 'Add Shortcut' });
    const offered = await sub.getByRole('menuitem').allTextContents();
    expect(offered).not.toContain('Files');
    // Local mode hides the Admin Console.
    expect(offered).not.toContain('Admin Console');
    expect(offered).toContain('Terminal');
    await sub.getByRole('menuitem', { name: 'Mail' }).click();
    expect((await icons(d.page)).at(-1)).toMatchObject({ appId: 'mail', label: 'Mail', x: 1174, y: 204 });

    await d.page.mouse.click(400, 300, { button: 'right' });
    await d.page.getByRole('menuitem', { name: 'Change Wallpaper' }).click();
    await expect.poll(() => windowOf(d.page, 'settings').getByTestId('handover-received').textContent()).toBe('Received: appearance');
    await d.close();
  });

  it('takes requests from any part of the page, once per app', async () => {
    const d = await openDesktop(h);
    await d.page.evaluate(() => {
      for (let i = 0; i < 2; i++) window.dispatchEvent(new CustomEvent('orlinde:add-desktop-icon', { detail: { appId: 'sheets', label: 'My sheets' } }));
    });
    expect((await icons(d.page)).map((i) => i.label)).toEqual(['My sheets']);
    await d.close();
  });
});

describe('narrow layout', () => {
  it('shows the home launchpad with the dock first, a bottom bar and one window at a time', async () => {
    const d = await openDesktop(h, { viewport: { width: 600, height: 800 } });
    expect(await d.page.getByTestId('dock').count()).toBe(0);
    expect(await d.page.locator('.ow-topbar__title').count()).toBe(0);
    expect(await d.page.getByTestId('connection-badge').count()).toBe(0);
    expect((await launchpadLabels(d.page, 'home')).slice(0, 7)).toEqual(['Files', 'Web Browser', 'Mail', 'Letters', 'Sheets', 'Slides', 'AI Assistant']);
    const bar = d.page.getByRole('navigation', { name: 'Open apps' });
    expect(await bar.textContent()).toContain('No open apps');
    expect(await bar.getByRole('button', { name: 'Home' }).getAttribute('class')).toContain('--active');

    await d.page.getByTestId('launch-mail').click();
    await windowOf(d.page, 'mail').waitFor();
    expect(await bar.getByRole('button', { name: 'Home' }).getAttribute('class')).not.toContain('--active');
    expect(await bar.getByRole('button', { name: 'Close Mail' }).getAttribute('title')).toBe('Close Mail');
    await bar.getByRole('button', { name: 'Home' }).click();
    expect(await windowOf(d.page, 'mail').isVisible()).toBe(false);
    await d.page.getByTestId('launch-files').click();
    await bar.getByRole('button', { name: 'Mail', exact: true }).click();
    expect(await windowOf(d.page, 'mail').isVisible()).toBe(true);
    expect(await windowOf(d.page, 'files').isVisible()).toBe(false);
    await bar.getByRole('button', { name: 'Close Mail' }).click();
    expect(await windowOf(d.page, 'mail').count()).toBe(0);
    // The desktop's menu and icons belong to the wide layout.
    await d.page.mouse.click(300, 400, { button: 'right' });
    expect(await d.page.getByRole('menuitem', { name: 'Sort Icons' }).count()).toBe(0);
    await d.close();
  });
});
