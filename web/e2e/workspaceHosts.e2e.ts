// The office and cloud hosts inside the shell (scripted bridge): the native
// view, the status probe against a loopback editor server, reload, close,
// and a real toast over the view.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { serveFixture } from './buildFixture';
import { openDesktop, startHarness, windowOf, type Desktop, type Harness } from './harness';
import type { StaticServer } from './staticServer';
import { startTestServer, type TestServer } from './testServer';

let h: Harness;
let fixture: StaticServer;
let editor: TestServer;
let statusReplies: string[] = [];

beforeAll(async () => {
  h = await startHarness();
  fixture = await serveFixture('desktop');
  h.server = fixture;
  editor = await startTestServer();
  editor.on('GET', '/api/files/onlyoffice/status/:id', () => ({ body: { status: statusReplies.shift() ?? 'ready' } }));
});
afterAll(async () => {
  await h?.browser.close();
  await fixture?.close();
  await editor?.close();
});

const NATIVE = {
  native_show_embedded_webview: { value: null },
  native_update_embedded_webview_bounds: { value: null },
  native_hide_embedded_webview: { value: null },
  native_close_embedded_webview: { value: null },
};

async function webviewCalls(d: Desktop) {
  return (await d.bridge()).calls.filter((c) => /embedded_webview/.test(c.command)).map((c) => [c.command, c.args] as const);
}

const openApp = (page: Page, appId: string) =>
  page.evaluate((id) => (window as unknown as { fixture: { useWindowStore: { getState(): { openApp(id: string): void } } } }).fixture.useWindowStore.getState().openApp(id), appId);

describe('hosts inside the shell', () => {
  it('shows the editor natively, follows its status, reloads, steps aside for a toast and closes', async () => {
    statusReplies = ['loading', 'starting'];
    const editorUrl = `${editor.origin}/api/files/onlyoffice/editor/doc42?token=x`;
    const d = await openDesktop(h, { results: NATIVE, storage: { 'orlinde-workspace-onlyoffice-pending-url': ` ${editorUrl} ` } });
    await openApp(d.page, 'onlyoffice');
    const host = windowOf(d.page, 'onlyoffice');
    expect(await host.getByTestId('host-state').textContent()).toBe('Embedded');
    await expect.poll(async () => (await webviewCalls(d))[0]?.[1]).toMatchObject({ viewId: 'onlyoffice', url: editorUrl });
    expect(await d.storage('orlinde-workspace-onlyoffice-pending-url')).toBeNull();
    await expect.poll(() => host.getByTestId('host-state').textContent(), { timeout: 15_000 }).toBe('Connected');
    const probes = editor.requests.filter((r) => r.path === '/api/files/onlyoffice/status/doc42');
    expect(probes).toHaveLength(3);
    expect(probes.every((r) => r.headers.cookie === undefined && r.query.size === 0)).toBe(true);

    // Reload makes the native view anew and starts over.
    const before = (await webviewCalls(d)).length;
    await host.getByRole('button', { name: 'Reload' }).click();
    expect(await host.getByTestId('host-state').textContent()).toBe('Embedded');
    await expect.poll(async () => (await webviewCalls(d)).slice(before).map((c) => c[0]).slice(0, 3)).toEqual([
      'native_close_embedded_webview', 'native_show_embedded_webview', 'native_update_embedded_webview_bounds',
    ]);
    await expect.poll(() => host.getByTestId('host-state').textContent(), { timeout: 15_000 }).toBe('Connected');

    // A toast over the window hides the view until it goes.
    await d.page.evaluate(() =>
      (window as unknown as { fixture: { notifications: { show(r: object, s: string): Promise<unknown> } } }).fixture.notifications.show({ title: 'Saved', body: 'over the editor' }, 'files'),
    );
    await d.page.getByTestId('toast').waitFor();
    await expect.poll(async () => (await webviewCalls(d)).at(-1)).toEqual(['native_hide_embedded_webview', { viewId: 'onlyoffice' }]);
    const hidden = (await webviewCalls(d)).length;
    await d.page.getByTestId('toast').getByRole('button', { name: 'Dismiss' }).click();
    await expect.poll(async () => (await webviewCalls(d)).slice(hidden).map((c) => c[0])).toContain('native_show_embedded_webview');

    // The close event empties the host and closes its view.
    await d.page.evaluate(() => window.dispatchEvent(new CustomEvent('orlinde:onlyoffice-close')));
    await host.getByText('No ONLYOFFICE workspace is open.').waitFor();
    expect(await host.getByTestId('host-state').textContent()).toBe('Embedded');
    await expect.poll(async () => (await webviewCalls(d)).at(-1)).toEqual(['native_close_embedded_webview', { viewId: 'onlyoffice' }]);
    await d.close();
  });

  it.each([
    ['a Collabora URL without an access token stays Embedded without a probe', 'collabora', 'WOPISRC-ONLY'],
    ['a blank pending URL leaves the empty message', 'nextcloud', '   '],
  ])('%s', async (_, appId, pending) => {
    if (pending === 'WOPISRC-ONLY') pending = `${editor.origin}/cool.html?WOPISrc=${encodeURIComponent(`${editor.origin}/wopi/files/1`)}`;
    const d = await openDesktop(h, { results: NATIVE, storage: { [`orlinde-workspace-${appId}-pending-url`]: pending } });
    await openApp(d.page, appId);
    const host = windowOf(d.page, appId);
    await host.getByTestId('host-state').waitFor();
    await d.page.waitForTimeout(2000);
    expect(await host.getByTestId('host-state').textContent()).toBe('Embedded');
    const shows = (await webviewCalls(d)).filter((c) => c[0] === 'native_show_embedded_webview');
    if (pending.trim()) {
      expect(shows.length).toBeGreaterThan(0);
      expect(editor.requests.filter((r) => r.path.startsWith('/api/files/wopi/status'))).toEqual([]);
    } else {
      expect(shows).toEqual([]);
      await host.getByText('No Nextcloud workspace is open.').waitFor();
    }
    await d.close();
  });
});
