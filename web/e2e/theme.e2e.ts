// Theme, wallpaper and its policy, reduced effects, and the preference sync
// against a loopback workspace server served at the page's origin.
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { openDesktop, startHarness, type DesktopOptions, type Harness } from './harness';
import { startTestServer, type TestServer } from './testServer';

const DEFAULT_LIGHT = 'linear-gradient(135deg, #667eea 0%, #764ba2 100%)';
const DEFAULT_DARK = 'linear-gradient(135deg, #1a1a2e 0%, #16213e 30%, #0f3460 60%, #533483 100%)';
const OCEAN_LIGHT = 'linear-gradient(135deg, #43cea2 0%, #185a9d 100%)';
const OCEAN_DARK = 'linear-gradient(135deg, #0a1628 0%, #0d2847 40%, #134e6f 70%, #1b3a5c 100%)';
const CORPORATE = 'linear-gradient(90deg, #003366 0%, #0066cc 100%)';
const WALLPAPER_KEY = 'orlinde-workspace-wallpaper-v1';
const TOKEN = 'session-token-1';

let h: Harness;
let server: TestServer;
beforeAll(async () => {
  h = await startHarness();
});
afterAll(async () => {
  await h?.close();
});
afterEach(async () => {
  h.server.setBackend(null);
  await server?.close();
});

async function backend(): Promise<TestServer> {
  server = await startTestServer();
  h.server.setBackend(server.origin);
  return server;
}

const wallpaper = (page: Page) => page.locator('.ow-desktop').evaluate((el) => (el as HTMLElement).style.getPropertyValue('--ow-wallpaper'));

/** Outside the shell, signed in with a token: the preference sync runs. */
function signedIn(extra: DesktopOptions = {}): DesktopOptions {
  return { browser: true, ...extra, storage: { 'orlinde-workspace-auth-token': TOKEN, ...extra.storage } };
}

describe('wallpaper', () => {
  it('paints the Default pair for the theme, and unsafe stored values fall back to it', async () => {
    const s = await backend();
    const d = await openDesktop(h, { storage: { [WALLPAPER_KEY]: JSON.stringify({ lightWallpaper: 'red; position: fixed', darkWallpaper: '' }), 'orlinde-workspace-dark-mode': 'yes' } });
    expect(await wallpaper(d.page)).toBe(DEFAULT_LIGHT);
    expect(await d.page.evaluate(() => document.documentElement.hasAttribute('data-theme'))).toBe(false);
    await d.page.getByTestId('user-button').click();
    await d.page.getByRole('menuitem', { name: 'Dark mode' }).click();
    expect(await wallpaper(d.page)).toBe(DEFAULT_DARK);
    expect(await d.storage('orlinde-workspace-dark-mode')).toBe('true');
    // The policy is asked for once, without the user's credentials.
    const asked = s.requests.filter((r) => r.path === '/policy/wallpaper');
    expect(asked).toHaveLength(1);
    expect(asked[0]!.headers.authorization).toBeUndefined();
    await d.close();
  });

  it('a corporate default replaces only the Default preset', async () => {
    const s = await backend();
    s.on('GET', '/policy/wallpaper', { body: { mode: 'corporate_default', corporateLight: CORPORATE, corporateDark: null } });
    const d = await openDesktop(h);
    await expect.poll(() => wallpaper(d.page)).toBe(CORPORATE);
    await d.page.getByTestId('user-button').click();
    await d.page.getByRole('menuitem', { name: 'Dark mode' }).click();
    expect(await wallpaper(d.page)).toBe(DEFAULT_DARK);
    await d.close();

    const ocean = await openDesktop(h, { storage: { [WALLPAPER_KEY]: JSON.stringify({ lightWallpaper: OCEAN_LIGHT, darkWallpaper: OCEAN_DARK }) } });
    await expect.poll(() => s.requests.filter((r) => r.path === '/policy/wallpaper').length).toBe(2);
    expect(await wallpaper(ocean.page)).toBe(OCEAN_LIGHT);
    await ocean.close();
  });

  it.each([
    ['light', 'false', CORPORATE],
    ['dark, without a corporate dark wallpaper', 'true', OCEAN_DARK],
  ])('an enforced corporate wallpaper in the %s theme', async (_name, dark, shown) => {
    const s = await backend();
    s.on('GET', '/policy/wallpaper', { body: { mode: 'corporate_enforced', corporateLight: CORPORATE } });
    const d = await openDesktop(h, { storage: { 'orlinde-workspace-dark-mode': dark, [WALLPAPER_KEY]: JSON.stringify({ lightWallpaper: OCEAN_LIGHT, darkWallpaper: OCEAN_DARK }) } });
    await expect.poll(() => s.requests.length).toBeGreaterThan(0);
    await expect.poll(() => wallpaper(d.page)).toBe(shown);
    await d.close();
  });

  it('ignores a policy whose wallpaper is not a plain background, and failed answers', async () => {
    const s = await backend();
    s.on('GET', '/policy/wallpaper', { body: { mode: 'corporate_enforced', corporateLight: 'url(http://tracker.example/pixel.gif)' } });
    const d = await openDesktop(h);
    await expect.poll(() => s.requests.length).toBeGreaterThan(0);
    await d.page.waitForTimeout(200);
    expect(await wallpaper(d.page)).toBe(DEFAULT_LIGHT);
    await d.close();
    s.on('GET', '/policy/wallpaper', { status: 500, body: { mode: 'corporate_enforced', corporateLight: CORPORATE } });
    const failed = await openDesktop(h);
    await expect.poll(() => s.requests.length).toBe(2);
    await failed.page.waitForTimeout(200);
    expect(await wallpaper(failed.page)).toBe(DEFAULT_LIGHT);
    await failed.close();
  });
});

describe('reduced effects', () => {
  const renderer = (name: string | null) => `
    const original = HTMLCanvasElement.prototype.getContext;
    HTMLCanvasElement.prototype.getContext = function (kind, ...rest) {
      if (kind !== 'webgl' && kind !== 'experimental-webgl') return original.call(this, kind, ...rest);
      ${name === null ? 'return null;' : `return { getExtension: () => ({ UNMASKED_RENDERER_WEBGL: 0x9246 }), getParameter: () => ${JSON.stringify(name)} };`}
    };`;
  const blur = (page: Page) => page.locator('.ow-topbar').evaluate((el) => getComputedStyle(el).backdropFilter);

  it.each([
    ['auto', 'llvmpipe (LLVM 15.0.7, 256 bits)', true],
    ['auto', null, true],
    ['auto', 'ANGLE (NVIDIA, NVIDIA GeForce RTX 3060)', false],
    ['on', 'ANGLE (NVIDIA, NVIDIA GeForce RTX 3060)', true],
    ['off', 'llvmpipe (LLVM 15.0.7, 256 bits)', false],
  ])('%s with renderer %s reduces: %s', async (setting, name, reduced) => {
    const d = await openDesktop(h, { initScript: renderer(name), storage: { 'orlinde-workspace-reduce-effects': setting } });
    expect(await d.page.evaluate(() => document.documentElement.getAttribute('data-reduced-effects'))).toBe(reduced ? 'true' : null);
    expect(await blur(d.page)).toBe(reduced ? 'none' : 'blur(20px)');
    await d.close();
  });

  it.each([
    ['auto', 'llvmpipe (LLVM 15.0.7, 256 bits)', 'true', [[1, 1]]],
    ['auto', 'ANGLE (NVIDIA, NVIDIA GeForce RTX 3060)', null, [[1, 1]]],
    ['on', 'llvmpipe (LLVM 15.0.7, 256 bits)', 'true', []],
    ['off', 'llvmpipe (LLVM 15.0.7, 256 bits)', null, []],
  ])('%s with renderer %s: settled before the first render, by one 1×1 probe on "auto" only', async (setting, name, attribute, probes) => {
    // Notes every WebGL context asked for, with its canvas's size, and the
    // attribute when the desktop first puts anything into its root.
    const watch = `
      window.__webglAsked = [];
      const counted = HTMLCanvasElement.prototype.getContext;
      HTMLCanvasElement.prototype.getContext = function (kind, ...rest) {
        if (kind === 'webgl') window.__webglAsked.push([this.width, this.height]);
        return counted.call(this, kind, ...rest);
      };
      new MutationObserver((_records, observer) => {
        const root = document.getElementById('root');
        if (!root || !root.firstChild) return;
        window.__atFirstRender = document.documentElement.getAttribute('data-reduced-effects');
        observer.disconnect();
      }).observe(document, { childList: true, subtree: true });`;
    const d = await openDesktop(h, { initScript: renderer(name) + watch, storage: { 'orlinde-workspace-reduce-effects': setting } });
    const seen = await d.page.evaluate(() => {
      const w = window as unknown as { __webglAsked: number[][]; __atFirstRender?: string | null };
      return { asked: w.__webglAsked, atFirstRender: w.__atFirstRender };
    });
    expect(seen).toEqual({ asked: probes, atFirstRender: attribute });
    await d.close();
  });
});

describe('preference sync', () => {
  const puts = () => server.requests.filter((r) => r.method === 'PUT' && r.path === '/api/preferences');

  it('sends the local settings to an empty server, then one PUT for a burst of changes', async () => {
    const s = await backend();
    s.on('GET', '/api/preferences', { body: {} });
    s.on('PUT', '/api/preferences', { status: 204 });
    const d = await openDesktop(h, signedIn({ clock: { time: new Date(2026, 2, 1, 9, 0) } }));
    await expect.poll(() => puts().length).toBe(1);
    const get = s.requests.find((r) => r.method === 'GET' && r.path === '/api/preferences')!;
    expect(get.headers.authorization).toBe(`Bearer ${TOKEN}`);
    expect(puts()[0]!.headers.authorization).toBe(`Bearer ${TOKEN}`);
    expect(puts()[0]!.json()).toEqual({
      wallpaperLight: DEFAULT_LIGHT,
      wallpaperDark: DEFAULT_DARK,
      dockPosition: 'bottom',
      dockIconSize: 48,
      dockApps: ['files', 'browser', 'mail', 'letters', 'sheets', 'slides'],
    });

    await d.page.clock.pauseAt((await d.page.evaluate(() => Date.now())) + 1000);
    // Ten changes at one moment: three theme switches, a dock edge, six writes announced by other parts.
    await d.page.getByTestId('user-button').click();
    for (let i = 0; i < 3; i++) await d.page.getByTestId('user-menu').locator('.ow-menu__item').first().click();
    const dock = (await d.page.getByTestId('dock').boundingBox())!;
    await d.page.mouse.click(dock.x + 6, dock.y + dock.height / 2, { button: 'right' });
    await d.page.getByRole('menuitem', { name: 'Dock Position' }).hover();
    await d.page.getByRole('menuitemradio', { name: 'Left' }).click();
    await d.page.evaluate(() => {
      for (let i = 0; i < 6; i++) {
        const value = i % 2 === 0 ? 'true' : 'false';
        localStorage.setItem('orlinde-workspace-text-editor-word-wrap', value);
        window.dispatchEvent(new StorageEvent('storage', { key: 'orlinde-workspace-text-editor-word-wrap', newValue: value }));
      }
    });
    await d.page.clock.runFor(999);
    await d.page.waitForTimeout(300);
    expect(puts()).toHaveLength(1);
    await d.page.clock.runFor(1);
    await expect.poll(() => puts().length).toBe(2);
    expect(puts()[1]!.json()).toMatchObject({ darkMode: true, dockPosition: 'left', textEditorWordWrap: false });

    // A change that leaves the snapshot as it was sends nothing.
    await d.page.evaluate(() => window.dispatchEvent(new StorageEvent('storage', { key: 'orlinde-workspace-window-state-v1' })));
    await d.page.clock.runFor(2000);
    await d.page.waitForTimeout(300);
    expect(puts()).toHaveLength(2);
    await d.close();
  });

  it("applies the server's preferences at sign-in without sending them back", async () => {
    const s = await backend();
    s.on('GET', '/api/preferences', {
      body: { darkMode: true, wallpaperDark: OCEAN_DARK, dockPosition: 'right', dockIconSize: 40, dockApps: ['files', 'chat'], textEditorAutoSave: true },
    });
    s.on('PUT', '/api/preferences', { status: 204 });
    const d = await openDesktop(h, signedIn());
    await expect.poll(() => d.page.getByTestId('dock').getAttribute('data-position')).toBe('right');
    expect(await d.page.evaluate(() => document.documentElement.dataset.theme)).toBe('dark');
    expect(await wallpaper(d.page)).toBe(OCEAN_DARK);
    expect(await d.page.getByTestId('dock-chat').count()).toBe(1);
    expect((await d.page.getByTestId('dock-files').boundingBox())!.width).toBe(40);
    expect(await d.storage('orlinde-workspace-text-editor-auto-save')).toBe('true');
    await d.page.waitForTimeout(1500);
    expect(puts()).toHaveLength(0);
    await d.close();
  });

  it('keeps a longer local dock that holds every app of the server list', async () => {
    const s = await backend();
    s.on('GET', '/api/preferences', { body: { dockApps: ['files', 'mail'] } });
    const local = ['files', 'mail', 'chat', 'browser', 'letters', 'sheets', 'slides'];
    const d = await openDesktop(h, signedIn({ storage: { 'orlinde-workspace-dock-apps-v1': JSON.stringify(local) } }));
    await expect.poll(() => s.requests.length).toBeGreaterThan(1);
    await d.page.waitForTimeout(300);
    expect(JSON.parse((await d.storage('orlinde-workspace-dock-apps-v1'))!)).toEqual(local);
    await d.close();
  });

  it('does not sync without a token, and survives a server that fails', async () => {
    const s = await backend();
    s.on('GET', '/api/preferences', { status: 500, body: 'down' });
    s.on('PUT', '/api/preferences', { status: 503, body: 'down' });
    const local = await openDesktop(h, { browser: true });
    await local.page.waitForTimeout(500);
    expect(s.requests.filter((r) => r.path === '/api/preferences')).toHaveLength(0);
    await local.close();
    const d = await openDesktop(h, signedIn());
    // A failed read counts as an empty server: the local settings are sent.
    await expect.poll(() => puts().length).toBe(1);
    await d.page.getByTestId('user-button').click();
    await d.page.getByRole('menuitem', { name: 'Dark mode' }).click();
    await expect.poll(() => puts().length, { timeout: 5000 }).toBe(2);
    expect(await d.page.evaluate(() => document.documentElement.dataset.theme)).toBe('dark');
    await d.close();
  });
});
