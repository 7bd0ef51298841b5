// The native webview host element: placement in physical pixels, hiding
// while covered, locked or without a URL, and recreation on reload.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { serveFixture } from './buildFixture';
import { openDesktop, startHarness, type Desktop, type Harness } from './harness';
import type { StaticServer } from './staticServer';

let h: Harness;
let fixture: StaticServer;
beforeAll(async () => {
  h = await startHarness();
  fixture = await serveFixture('host');
  h.server = fixture;
});
afterAll(async () => {
  await h?.browser.close();
  await fixture?.close();
});


const fx = (page: Page, body: string) =>
  page.evaluate(`(() => { const f = window.fixture; ${body} })()`) as Promise<unknown>;

async function webviewCalls(d: Desktop): Promise<Array<[string, unknown]>> {
  const { calls } = await d.bridge();
  return calls.filter((c) => c.command.includes('embedded_webview')).map((c) => [c.command, c.args]);
}

async function settle(d: Desktop): Promise<void> {
  await d.page.evaluate(() => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 50))));
}

async function open(scale = 1): Promise<Desktop> {
  const d = await openDesktop(h, {
    readySelector: '#host-window',
    deviceScaleFactor: scale,
    results: {
      native_show_embedded_webview: { value: null },
      native_update_embedded_webview_bounds: { value: null },
      native_hide_embedded_webview: { value: null },
      native_close_embedded_webview: { value: null },
    },
  });
  return d;
}

// The browser window is at (80, 60), 800 × 550; the placeholder is inset by
// 10 at the sides and the bottom and 40 at the top: (90, 100), 780 × 500.
describe('native webview host', () => {
  it.each([
    [1, 0, { x: 90, y: 100, width: 780, height: 500 }],
    [2, 0, { x: 180, y: 200, width: 1560, height: 1000 }],
    [1, 44, { x: 90, y: 144, width: 780, height: 456 }],
  ])('at scale %i with top gap %i shows the view over its placeholder', async (scale, gap, bounds) => {
    const d = await open(scale);
    expect(await webviewCalls(d)).toEqual([]);
    await fx(d.page, `f.setProps({ url: ' https://example.org/ ', topGap: ${gap} })`);
    await settle(d);
    // The show's own bounds update layers the new view over the page.
    expect(await webviewCalls(d)).toEqual([
      ['native_show_embedded_webview', { viewId: 'browser', url: 'https://example.org/', bounds }],
      ['native_update_embedded_webview_bounds', { viewId: 'browser', bounds }],
    ]);
    await d.close();
  });

  it('follows its window, hides while covered, locked or minimized, and shows the same URL again', async () => {
    const d = await open();
    await fx(d.page, `f.setProps({ url: 'https://example.org/' })`);
    await settle(d);
    await fx(d.page, `f.store.getState().updatePosition(1, 200, 100)`);
    await settle(d);
    expect((await webviewCalls(d)).at(-1)).toEqual([
      'native_update_embedded_webview_bounds', { viewId: 'browser', bounds: { x: 210, y: 140, width: 780, height: 500 } },
    ]);

    // A maximized window in front covers it, even without overlapping geometry.
    await fx(d.page, `const s = f.store.getState(); s.openApp('files'); s.updatePosition(2, 1000, 700); s.maximizeWindow(2);`);
    await settle(d);
    expect((await webviewCalls(d)).at(-1)).toEqual(['native_hide_embedded_webview', { viewId: 'browser' }]);
    await fx(d.page, `f.store.getState().minimizeWindow(2)`);
    await settle(d);
    expect((await webviewCalls(d)).slice(-2)).toEqual([
      ['native_show_embedded_webview', { viewId: 'browser', url: 'https://example.org/', bounds: { x: 210, y: 140, width: 780, height: 500 } }],
      ['native_update_embedded_webview_bounds', { viewId: 'browser', bounds: { x: 210, y: 140, width: 780, height: 500 } }],
    ]);

    // A window in front on another desktop does not cover it.
    await fx(d.page, `const s = f.store.getState(); s.addWorkspace(); s.openApp('files'); s.maximizeWindow(2); s.moveWindowToWorkspace(2, 2); s.focusWindow(2);`);
    await settle(d);
    expect((await webviewCalls(d)).at(-1)?.[0]).not.toBe('native_hide_embedded_webview');

    await fx(d.page, `f.lock.getState().lock()`);
    await settle(d);
    expect((await webviewCalls(d)).at(-1)).toEqual(['native_hide_embedded_webview', { viewId: 'browser' }]);
    await fx(d.page, `f.lock.getState().unlock()`);
    await settle(d);
    expect((await webviewCalls(d)).slice(-2).map((c) => c[0])).toEqual(['native_show_embedded_webview', 'native_update_embedded_webview_bounds']);

    await fx(d.page, `f.store.getState().minimizeWindow(1)`);
    await settle(d);
    expect((await webviewCalls(d)).at(-1)).toEqual(['native_hide_embedded_webview', { viewId: 'browser' }]);
    await d.close();
  });

  it('closes the view on a reload token and when it goes away; passes on its own navigations', async () => {
    const d = await open();
    await fx(d.page, `f.setProps({ url: 'https://example.org/' })`);
    await settle(d);
    await fx(d.page, `f.setProps({ reloadToken: 1 })`);
    await settle(d);
    const calls = (await webviewCalls(d)).map((c) => c[0]);
    expect(calls).toEqual([
      'native_show_embedded_webview', 'native_update_embedded_webview_bounds',
      'native_close_embedded_webview',
      'native_show_embedded_webview', 'native_update_embedded_webview_bounds',
    ]);

    await d.emit('embedded-webview-navigated', { viewId: 'other', url: 'https://x.example/' });
    await d.emit('embedded-webview-navigated', { viewId: 'browser', url: '' });
    await d.emit('embedded-webview-navigated', { viewId: 'browser', url: 'https://example.org/next' });
    expect(await fx(d.page, `return f.navigations`)).toEqual(['https://example.org/next']);

    await fx(d.page, `f.setProps({ url: null })`);
    await settle(d);
    expect((await webviewCalls(d)).at(-1)?.[0]).toBe('native_hide_embedded_webview');
    await fx(d.page, `f.setProps({ mounted: false })`);
    await settle(d);
    expect((await webviewCalls(d)).at(-1)).toEqual(['native_close_embedded_webview', { viewId: 'browser' }]);
    await d.close();
  });

  it('retries a show that failed at the next placement', async () => {
    const d = await open();
    await d.setResult('native_show_embedded_webview', { error: 'Failed to show embedded webview: busy' });
    await fx(d.page, `f.setProps({ url: 'https://example.org/' })`);
    await settle(d);
    await d.setResult('native_show_embedded_webview', { value: null });
    await d.page.setViewportSize({ width: 1200, height: 780 });
    await settle(d);
    const shows = (await webviewCalls(d)).filter((c) => c[0] === 'native_show_embedded_webview');
    expect(shows).toHaveLength(2);
    await d.close();
  });

  it('renders the browser content outside the shell', async () => {
    const d = await openDesktop(h, { browser: true, readySelector: '#host-window' });
    expect(await d.page.getByText('Nothing to show').count()).toBe(1);
    await fx(d.page, `f.setProps({ url: 'about:blank' })`);
    await d.page.getByTitle('Browser content').waitFor();
    await d.close();
  });
});
