// The Web Browser and the Collabora host in a plain browser: web pages through
// the server's proxy in a sandboxed frame, and the editor's post-message
// conversation with a loopback editor page of another origin.
import { afterAll, describe, expect, it } from 'vitest';
import type { Frame, Page } from 'playwright-core';
import { openDesktop, openFromLauncher, withHarnessAndBackend, windowOf, type Harness } from './harness';
import { startTestServer, type TestServer } from './testServer';

const TOKEN_KEY = 'orlinde-workspace-auth-token';
const BOOKMARKS_KEY = 'orlinde-workspace-browser-bookmarks';

let h: Harness;
let server: TestServer;
let editor: TestServer;

// The editor: it reports a loaded document once told to, records what the host
// sends it, and holds a frame of its own origin that may pretend to be it.
const EDITOR_PAGE = `<!doctype html><html><body><p>editor</p><iframe id="inner" src="/inner.html"></iframe><script>
window.received = [];
window.addEventListener('message', (e) => { if (e.source === parent) window.received.push({ origin: e.origin, data: e.data }); });
window.reportLoaded = () => parent.postMessage(JSON.stringify({ MessageId: 'App_LoadingStatus', Values: { Status: 'Document_Loaded' } }), '*');
</script></body></html>`;
const INNER_PAGE = `<!doctype html><html><body><script>
window.pretend = () => top.postMessage(JSON.stringify({ MessageId: 'App_LoadingStatus', Values: { Status: 'Document_Loaded' } }), '*');
</script></body></html>`;
const PROXIED_PAGE = `<!doctype html><html><body><p id="proxied">proxied page</p></body></html>`;

withHarnessAndBackend(async (harness, backend) => {
  h = harness;
  server = backend;
  editor = await startTestServer();
  server.on('GET', '/api/proxy', () => ({ body: PROXIED_PAGE, headers: { 'content-type': 'text/html' } }));
  server.on('GET', '/api/preferences', { body: {} });
  server.on('GET', '/api/files/:path', (_req, { path }) =>
    !/\.\w+$/.test(path!)
      ? { body: { kind: 'folder', entries: [{ name: 'doc.odt', kind: 'file', size: 10 }, { name: 'photo.png', kind: 'file', size: 10 }, { name: 'secret.png', kind: 'file', size: 10 }] } }
      : { body: { kind: 'file', content: 'x' } },
  );
  server.on('POST', '/api/files/wopi/open', () => ({ body: { editorUrl: `${editor.origin}/cool.html?WOPISrc=x&access_token=t` } }));
  server.on('POST', '/api/files/insert-image/grant', (req) =>
    (req.json() as { path: string }).path.endsWith('photo.png')
      ? { body: { url: `${server.origin}/images/one-time` } }
      : { status: 403, body: ' not yours \n' },
  );
  editor.on('GET', '/cool.html', { body: EDITOR_PAGE, headers: { 'content-type': 'text/html' } });
  editor.on('GET', '/inner.html', { body: INNER_PAGE, headers: { 'content-type': 'text/html' } });
});
afterAll(async () => {
  await editor?.close();
});

async function go(page: Page, address: string): Promise<void> {
  const field = windowOf(page, 'browser').getByLabel('Address');
  await field.fill(address);
  await field.press('Enter');
}

describe('Web Browser in a plain browser', () => {
  it('selects the whole address on the click that enters the field, so typing replaces it', async () => {
    const d = await openDesktop(h, { browser: true });
    await openFromLauncher(d.page, 'browser');
    const win = windowOf(d.page, 'browser');
    await win.getByTestId('browser-start').waitFor();
    const field = win.getByLabel('Address');
    await field.click();
    await d.page.keyboard.type('example.test/typed');
    expect(await field.inputValue()).toBe('example.test/typed');
    // Once inside, a click places the caret as usual.
    const box = (await field.boundingBox())!;
    await d.page.mouse.click(box.x + box.width - 4, box.y + box.height / 2);
    await d.page.keyboard.type('/more');
    expect(await field.inputValue()).toBe('example.test/typed/more');
    await d.close();
  });

  it('shows web pages through the proxy in a sandboxed frame, with history and bookmarks', async () => {
    const d = await openDesktop(h, { browser: true });
    await openFromLauncher(d.page, 'browser');
    const win = windowOf(d.page, 'browser');
    await win.getByTestId('browser-start').waitFor();
    expect(await win.locator('.ow-browser__tile').allTextContents()).toEqual(['☁️Nextcloud', '📝Collabora', '💬Element', '📹Jitsi Meet', '📋OpenProject', '🔐CryptPad']);

    await go(d.page, 'example.test/page?x=1');
    const frame = win.getByTitle('Browser content');
    expect(await frame.getAttribute('src')).toBe('/api/proxy?url=https%3A%2F%2Fexample.test%2Fpage%3Fx%3D1');
    expect(await frame.getAttribute('sandbox')).toBe('allow-scripts allow-forms allow-popups allow-downloads');
    expect(await win.getByLabel('Address').inputValue()).toBe('https://example.test/page?x=1');
    await expect.poll(() => server.requests.filter((r) => r.path === '/api/proxy').map((r) => r.query.get('url'))).toEqual(['https://example.test/page?x=1']);
    // The proxied page has an origin of its own: it cannot reach the desktop.
    const inner = (await (await frame.elementHandle())!.contentFrame()) as Frame;
    await inner.locator('#proxied').waitFor();
    expect(await inner.evaluate(() => { try { return String(parent.document.title); } catch { return 'blocked'; } })).toBe('blocked');
    expect(await inner.evaluate(() => { try { return String(localStorage.length); } catch { return 'blocked'; } })).toBe('blocked');

    // Refused schemes leave the page where it is.
    for (const bad of ['javascript:alert(1)', 'file:///etc/passwd']) {
      await go(d.page, bad);
      expect(await win.getByRole('alert').textContent()).toBe('Only http and https addresses can be opened in the Web Browser.');
      expect(await frame.getAttribute('src')).toBe('/api/proxy?url=https%3A%2F%2Fexample.test%2Fpage%3Fx%3D1');
    }

    await win.getByRole('button', { name: 'Add bookmark' }).click();
    expect(JSON.parse((await d.storage(BOOKMARKS_KEY))!)).toEqual([{ url: 'https://example.test/page?x=1', title: 'example.test' }]);
    await win.getByRole('button', { name: 'Back' }).click();
    await win.getByTestId('browser-start').waitFor();
    expect(await win.getByRole('button', { name: 'Add bookmark' }).isDisabled()).toBe(true);
    expect(await win.getByRole('button', { name: 'Back' }).isDisabled()).toBe(true);
    await win.getByRole('button', { name: 'Forward' }).click();
    await frame.waitFor();

    // A stored bookmark of another scheme is listed but never opened.
    await d.page.evaluate((k) => localStorage.setItem(k, JSON.stringify([{ url: 'javascript:alert(1)', title: 'evil' }, { url: 'https://example.test/page?x=1', title: 'example.test' }])), BOOKMARKS_KEY);
    await win.getByRole('button', { name: 'Home' }).click();
    await d.page.reload();
    await openFromLauncher(d.page, 'browser');
    await win.getByRole('button', { name: 'evil', exact: true }).click();
    expect(await win.getByRole('alert').textContent()).toBe('Only http and https addresses can be opened in the Web Browser.');
    await win.getByTestId('browser-start').waitFor();
    await win.getByRole('button', { name: 'example.test', exact: true }).click();
    await frame.waitFor();
    await win.getByRole('button', { name: 'Remove bookmark evil' }).click();
    expect(JSON.parse((await d.storage(BOOKMARKS_KEY))!)).toEqual([{ url: 'https://example.test/page?x=1', title: 'example.test' }]);
    expect(await d.callsOf('native_show_embedded_webview')).toEqual([]);
    await d.close();
  });
});

describe('Collabora host in a plain browser', () => {
  it('answers only its editor frame, then inserts a granted image', async () => {
    const d = await openDesktop(h, { browser: true, storage: { [TOKEN_KEY]: 'tok' } });
    await openFromLauncher(d.page, 'files');
    await windowOf(d.page, 'files').locator('[data-name="doc.odt"]').dblclick();
    const host = windowOf(d.page, 'collabora');
    const frameEl = host.getByTitle('Collabora document');
    await frameEl.waitFor();
    expect(await frameEl.getAttribute('allow')).toBe('clipboard-read; clipboard-write; fullscreen');
    expect(await frameEl.getAttribute('referrerpolicy')).toBe('no-referrer');
    await expect.poll(() => host.getByTestId('host-state').textContent()).toBe('Connected');
    const editorFrame = (await (await frameEl.elementHandle())!.contentFrame()) as Frame;
    await editorFrame.locator('p').waitFor();
    const received = () => editorFrame.evaluate(() => (window as unknown as { received: Array<{ origin: string; data: string }> }).received.map((m) => ({ origin: m.origin, ...JSON.parse(m.data) })));

    // A frame inside the editor claiming the document loaded is not the editor.
    const inner = editorFrame.childFrames()[0]!;
    await inner.evaluate(() => (window as unknown as { pretend(): void }).pretend());
    await d.page.waitForTimeout(300);
    expect(await received()).toEqual([]);

    await editorFrame.evaluate(() => (window as unknown as { reportLoaded(): void }).reportLoaded());
    await expect.poll(received).toEqual([{ origin: h.server.origin, MessageId: 'Host_PostmessageReady', SendTime: expect.any(Number), Values: {} }]);

    // A refused grant is reported, and nothing reaches the editor.
    const picker = d.page.getByTestId('file-picker');
    await host.getByRole('button', { name: '📎 Insert from Nextcloud' }).click();
    await picker.locator('[data-name="secret.png"]').dblclick();
    await expect.poll(() => host.getByTestId('insert-outcome').textContent()).toBe('Insert image: grant failed (403) not yours');
    expect(await received()).toHaveLength(1);

    await host.getByRole('button', { name: '📎 Insert from Nextcloud' }).click();
    await picker.locator('[data-name="photo.png"]').dblclick();
    await expect.poll(async () => (await received()).length).toBe(2);
    expect((await received())[1]).toEqual({ origin: h.server.origin, MessageId: 'Action_InsertGraphic', SendTime: expect.any(Number), Values: { url: `${server.origin}/images/one-time` } });
    const grant = server.requests.filter((r) => r.path === '/api/files/insert-image/grant').at(-1)!;
    expect((grant.json() as { path: string }).path).toMatch(/\/photo\.png$/);
    expect(grant.headers.authorization).toBe('Bearer tok');
    await expect.poll(() => host.getByTestId('insert-outcome').textContent()).toBe('Image inserted: photo.png');
    await d.close();
  });
});

describe('Web Browser inside the shell', () => {
  const NATIVE = {
    native_show_embedded_webview: { value: null },
    native_update_embedded_webview_bounds: { value: null },
    native_hide_embedded_webview: { value: null },
    native_close_embedded_webview: { value: null },
    native_embedded_webview_nav: { value: null },
  };
  const webviewCalls = async (d: Awaited<ReturnType<typeof openDesktop>>) =>
    (await d.bridge()).calls.filter((c) => /embedded_webview/.test(c.command)).map((c) => [c.command, c.args] as const);
  const settle = (page: Page) => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 100))));

  it('puts web pages in the native view, steers its history, and hides it under the launchpad and toasts', async () => {
    const d = await openDesktop(h, { results: NATIVE });
    await openFromLauncher(d.page, 'browser');
    const win = windowOf(d.page, 'browser');
    await go(d.page, 'example.test');
    await settle(d.page);
    const place = await win.locator('[data-native-view=browser]').boundingBox();
    const bounds = { x: Math.round(place!.x), y: Math.round(place!.y + 44), width: Math.round(place!.width), height: Math.round(place!.height - 44) };
    const [show, ...updates] = await webviewCalls(d);
    expect(show).toEqual(['native_show_embedded_webview', { viewId: 'browser', url: 'https://example.test', bounds }]);
    // The show's own update layers the new view; later placements may repeat it.
    expect(updates.length).toBeGreaterThan(0);
    for (const update of updates) expect(update).toEqual(['native_update_embedded_webview_bounds', { viewId: 'browser', bounds }]);

    // On a web page the buttons steer the native view; its navigations only change the address.
    for (const [button, action] of [['Back', 'back'], ['Forward', 'forward'], ['Refresh', 'reload']] as const) {
      await win.getByRole('button', { name: button }).click();
      await expect.poll(async () => (await webviewCalls(d)).at(-1)).toEqual(['native_embedded_webview_nav', { viewId: 'browser', action }]);
    }
    await d.emit('embedded-webview-navigated', { viewId: 'browser', url: 'https://example.test/next' });
    await expect.poll(() => win.getByLabel('Address').inputValue()).toBe('https://example.test/next');
    expect((await webviewCalls(d)).filter((c) => c[0] === 'native_show_embedded_webview')).toHaveLength(1);

    // Submitting the address shown again reloads.
    await go(d.page, 'https://example.test');
    await expect.poll(async () => (await webviewCalls(d)).at(-1)).toEqual(['native_embedded_webview_nav', { viewId: 'browser', action: 'reload' }]);

    await d.page.getByTestId('launcher-toggle').click();
    await expect.poll(async () => (await webviewCalls(d)).at(-1)).toEqual(['native_hide_embedded_webview', { viewId: 'browser' }]);
    await d.page.keyboard.press('Escape');
    await expect.poll(async () => (await webviewCalls(d)).at(-1)?.[0]).toBe('native_update_embedded_webview_bounds');

    // Any marked overlay (a toast, say) hides the view while it lies over it, and only then.
    const overlay = (id: string, box: { left: number; top: number }) =>
      d.page.evaluate(([i, b]) => {
        const el = document.createElement('div');
        el.id = i as string;
        el.setAttribute('data-desktop-overlay', '');
        Object.assign(el.style, { position: 'fixed', left: `${(b as { left: number }).left}px`, top: `${(b as { top: number }).top}px`, width: '200px', height: '60px', zIndex: '50000' });
        document.body.append(el);
      }, [id, box] as const);
    const count = (await webviewCalls(d)).length;
    await overlay('apart', { left: 0, top: 0 });
    await settle(d.page);
    expect((await webviewCalls(d)).slice(count).map((c) => c[0])).not.toContain('native_hide_embedded_webview');
    await overlay('over', { left: bounds.x + bounds.width - 100, top: bounds.y + bounds.height - 30 });
    await expect.poll(async () => (await webviewCalls(d)).at(-1)).toEqual(['native_hide_embedded_webview', { viewId: 'browser' }]);
    await d.page.evaluate(() => document.getElementById('over')!.remove());
    await expect.poll(async () => (await webviewCalls(d)).at(-1)?.[0]).toBe('native_update_embedded_webview_bounds');

    // Home leaves the web: the view goes.
    await win.getByRole('button', { name: 'Home' }).click();
    await expect.poll(async () => (await webviewCalls(d)).at(-1)).toEqual(['native_close_embedded_webview', { viewId: 'browser' }]);
    await d.close();
  });
});
