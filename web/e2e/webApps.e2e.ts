// Installed web apps in a plain browser against the stand-in: the SDK sample
// apps on the bus, the web-app protocol spoken by a fixture site on a second
// loopback origin inside its frame, installing from a URL under the operator's
// domain rules, a mirroring failure, and the embed test.
import { describe, expect, it } from 'vitest';
import type { Frame, Page } from 'playwright-core';
import { openDesktop, openFromLauncher, signedInStorage, withHarnessAndWorkspace, windowOf, type Desktop, type Harness } from './harness';
import type { Workspace } from './workspace';

let h: Harness;
let ws: Workspace;
withHarnessAndWorkspace((harness, workspace) => {
  h = harness;
  ws = workspace;
});

const PERMISSIONS = 'orlinde-workspace-sdk-permissions';
const INSTALLED = 'orlinde-workspace-installed-pwas';
const BRIDGE = 'orlinde-workspace-feature-pwa-bridge';
const DOMAINS = 'orlinde-workspace-domain-policies';

const grants = (extra: Array<{ appId: string; capabilities: string[] }>) =>
  JSON.stringify([
    { appId: 'hello-workspace', capabilities: ['fs.read', 'ipc.send', 'ipc.receive', 'notifications.show', 'windows.open', 'windows.list'] },
    { appId: 'ipc-lab', capabilities: ['ipc.send', 'ipc.receive'] },
    ...extra,
  ]);

const browserDesktop = (storage: Record<string, string> = {}) => openDesktop(h, { browser: true, storage });

describe('the SDK sample apps', () => {
  it('exchange messages both ways and show the newest first', async () => {
    const d = await browserDesktop();
    try {
      await openFromLauncher(d.page, 'hello-workspace');
      await openFromLauncher(d.page, 'ipc-lab');
      const hello = windowOf(d.page, 'hello-workspace');
      const lab = windowOf(d.page, 'ipc-lab');
      await lab.getByRole('textbox', { name: 'Message' }).fill('first');
      await lab.getByRole('button', { name: 'Send to Hello Razadozaz' }).click();
      await lab.getByRole('textbox', { name: 'Message' }).fill('second');
      await lab.getByRole('button', { name: 'Send to Hello Razadozaz' }).click();
      await expect.poll(() => hello.getByTestId('last-ipc').textContent()).toMatch(/^Last IPC message: ipc-lab -> hello-workspace \(/);

      // IPC Lab's window lies over this one.
      await hello.getByRole('button', { name: 'SDK: ipc.send to IPC Lab' }).dispatchEvent('click');
      await expect.poll(() => hello.getByTestId('sample-status').textContent()).toBe('Sent IPC message to IPC Lab');
      await expect.poll(() => lab.getByRole('heading', { name: /Received Messages/ }).textContent()).toBe('Received Messages (1)');
      expect(await lab.getByTestId('ipc-messages').textContent()).toContain('Hello from Hello Razadozaz');
      expect(await lab.getByTestId('sample-status').textContent()).toMatch(/^Received from hello-workspace at /);

      await hello.getByRole('button', { name: 'SDK: fs.readDir' }).dispatchEvent('click');
      await expect.poll(() => hello.getByTestId('sample-status').textContent()).toMatch(/^Loaded \d+ entries from \/home\/user\/Documents$/);
    } finally {
      await d.close();
    }
  });

  it('show the refusals of withdrawn capabilities', async () => {
    const d = await browserDesktop({
      [PERMISSIONS]: JSON.stringify([
        { appId: 'hello-workspace', capabilities: ['ipc.send', 'ipc.receive'] },
        { appId: 'ipc-lab', capabilities: ['ipc.send'] },
      ]),
    });
    try {
      await openFromLauncher(d.page, 'ipc-lab');
      const lab = windowOf(d.page, 'ipc-lab');
      await expect.poll(() => lab.getByTestId('sample-status').textContent()).toBe('Permission denied: "ipc-lab" lacks capability "ipc.receive"');
      await openFromLauncher(d.page, 'hello-workspace');
      const hello = windowOf(d.page, 'hello-workspace');
      await hello.getByRole('button', { name: 'SDK: ipc.send to IPC Lab' }).click();
      await expect.poll(() => hello.getByTestId('sample-status').textContent()).toBe('Permission denied: "ipc-lab" lacks capability "ipc.receive"');
      await hello.getByRole('button', { name: 'SDK: notifications.show' }).click();
      await expect.poll(() => hello.getByTestId('sample-status').textContent()).toBe('Permission denied: "hello-workspace" lacks capability "notifications.show"');
      await hello.getByRole('button', { name: 'SDK: fs.readDir' }).click();
      await expect.poll(() => hello.getByTestId('sample-status').textContent()).toBe('Permission denied: "hello-workspace" lacks capability "fs.read"');
    } finally {
      await d.close();
    }
  });
});

/** The fixture site's frame inside the app's window. */
async function siteFrame(page: Page, origin: string): Promise<Frame> {
  await expect.poll(() => page.frames().some((f) => f.url().startsWith(origin))).toBe(true);
  const frame = page.frames().find((f) => f.url().startsWith(origin))!;
  await frame.waitForFunction(() => typeof (window as unknown as { fixtureSend?: unknown }).fixtureSend === 'function');
  return frame;
}

const received = (frame: Frame) => frame.evaluate(() => (window as unknown as { received: unknown[] }).received);
const sendFrom = (frame: Frame, message: unknown) => frame.evaluate((m) => (window as unknown as { fixtureSend(m: unknown): void }).fixtureSend(m), message);
const answerTo = async (frame: Frame, id: string) => {
  await expect.poll(async () => (await received(frame)).some((m) => (m as { id?: string }).id === id)).toBe(true);
  return (await received(frame)).find((m) => (m as { id?: string }).id === id);
};

describe('the web-app protocol in a frame', () => {
  async function openFixture(options: { consent?: object; grants?: string[] } = {}): Promise<{ d: Desktop; site: Workspace; frame: Frame }> {
    const site = await ws.instance();
    await ws.control('POST', '/catalog', {
      entries: [{ id: 'pwa-fixture', title: 'Fixture', appType: 'web-app', ...(options.consent ? { ipcCapability: options.consent } : {}) }],
    });
    const { token } = await ws.token('ada');
    const d = await browserDesktop({
      'orlinde-workspace-auth-token': token,
      [BRIDGE]: 'true',
      [INSTALLED]: JSON.stringify([{ id: 'pwa-fixture', title: 'Fixture', startUrl: `${site.origin}/app/` }]),
      [PERMISSIONS]: grants([{ appId: 'pwa-fixture', capabilities: options.grants ?? ['ipc.send', 'ipc.receive', 'notifications.show'] }]),
    });
    await openFromLauncher(d.page, 'pwa-fixture');
    return { d, site, frame: await siteFrame(d.page, site.origin) };
  }

  it('answers calls by version and id, and refuses what consent and grants refuse', async () => {
    const { d, site, frame } = await openFixture({ consent: { send: ['ipc-lab'], receive: true, accepts: ['ipc-lab'] } });
    try {
      await sendFrom(frame, { v: '2', kind: 'sdk-call', id: 'v2', module: 'system', method: 'getTheme' });
      await sendFrom(frame, { v: '2', kind: 'sdk-call', module: 'system', method: 'getTheme' });
      await sendFrom(frame, { kind: 'sdk-call', module: 'system', method: 'getTheme' });
      await sendFrom(frame, { v: '1', kind: 'sdk-call', id: 'theme', module: 'system', method: 'getTheme' });
      expect(await answerTo(frame, 'theme')).toEqual({ kind: 'sdk-response', id: 'theme', ok: true, value: 'light' });
      expect(await answerTo(frame, 'v2')).toEqual({ kind: 'sdk-response', id: 'v2', ok: false, error: { code: 'unknown_version', message: 'unsupported bridge version 2' } });
      // Calls without an id went unanswered; answers come in order.
      expect((await received(frame)).length).toBe(2);

      await sendFrom(frame, { v: '1', kind: 'sdk-call', id: 'ctx', module: 'system', method: 'getRuntimeContext' });
      expect(await answerTo(frame, 'ctx')).toMatchObject({ ok: true, value: { mode: 'browser', homeDirectory: null, userName: null, hostname: null } });
      await sendFrom(frame, { v: '1', kind: 'sdk-call', id: 'tok', module: 'ext', method: 'getToken' });
      expect(await answerTo(frame, 'tok')).toEqual({ kind: 'sdk-response', id: 'tok', ok: true, value: expect.stringMatching(/^app-token-pwa-fixture-/) });
      await sendFrom(frame, { v: '1', kind: 'sdk-call', id: 'bad', module: 'fs', method: 'readFile', args: ['/etc/passwd'] });
      expect(await answerTo(frame, 'bad')).toMatchObject({ ok: false, error: { code: 'invalid_args', message: 'unknown method fs.readFile' } });

      // Consent lets it reach IPC Lab; Hello Razadozaz is not on its list.
      await openFromLauncher(d.page, 'ipc-lab');
      await windowOf(d.page, 'ipc-lab').getByText('No incoming messages yet.').waitFor();
      await sendFrom(frame, { v: '1', kind: 'sdk-call', id: 'lab', module: 'ipc', method: 'send', args: ['ipc-lab', { text: 'from the site' }], sender: 'hello-workspace' });
      expect(await answerTo(frame, 'lab')).toEqual({ kind: 'sdk-response', id: 'lab', ok: true });
      await expect.poll(() => windowOf(d.page, 'ipc-lab').getByTestId('ipc-messages').textContent()).toContain('pwa-fixture');
      await sendFrom(frame, { v: '1', kind: 'sdk-call', id: 'hello', module: 'ipc', method: 'send', args: ['hello-workspace', 1] });
      expect(await answerTo(frame, 'hello')).toMatchObject({ ok: false, error: { code: 'permission_denied', message: expect.stringContaining('IPC denied') } });
      expect((await ws.requests({ path: '/api/app-registry/catalog/pwa-fixture/token' })).length).toBe(1);
    } finally {
      await d.close();
      await site.close();
    }
  });

  it('subscribes once per id, delivers bus messages and theme changes, and ignores other senders', async () => {
    const { d, site, frame } = await openFixture({ consent: { send: [], receive: true, accepts: ['ipc-lab'] } });
    try {
      await sendFrom(frame, { v: '1', kind: 'sdk-subscribe', id: 's1', module: 'ipc', event: 'message' });
      await sendFrom(frame, { v: '1', kind: 'sdk-subscribe', id: 's1', module: 'ipc', event: 'message' });
      await sendFrom(frame, { v: '1', kind: 'sdk-subscribe', id: 't1', module: 'system', event: 'theme' });
      await sendFrom(frame, { v: '1', kind: 'sdk-subscribe', id: 'w1', module: 'windows', event: 'changed' });
      expect(await answerTo(frame, 'w1')).toMatchObject({ ok: false, error: { code: 'invalid_args', message: 'only ipc/message and system/theme are subscribable' } });
      expect((await received(frame)).map((m) => (m as { id: string }).id)).toEqual(['s1', 't1', 'w1']);

      await openFromLauncher(d.page, 'ipc-lab');
      const lab = windowOf(d.page, 'ipc-lab');
      // IPC Lab only sends to Hello Razadozaz: use the bus from the page.
      await d.page.evaluate(() => document.documentElement.setAttribute('data-theme', 'dark'));
      await expect.poll(async () => (await received(frame)).filter((m) => (m as { kind: string }).kind === 'sdk-event')).toEqual([{ kind: 'sdk-event', module: 'system', event: 'theme', payload: 'dark' }]);
      expect(await lab.isVisible()).toBe(true);

      // Another window of the same site, and the desktop itself, are not the app.
      const before = (await received(frame)).length;
      await d.page.evaluate((origin) => {
        const other = document.createElement('iframe');
        other.src = `${origin}/index.html`;
        other.id = 'intruder';
        document.body.append(other);
        window.postMessage({ v: '1', kind: 'sdk-call', id: 'top', module: 'system', method: 'getTheme' }, '*');
      }, site.origin);
      const intruder = await (async () => {
        await expect.poll(() => d.page.frames().filter((f) => f.url().startsWith(site.origin)).length).toBe(2);
        return d.page.frames().find((f) => f.url() === `${site.origin}/index.html`)!;
      })();
      await intruder.waitForFunction(() => typeof (window as unknown as { fixtureSend?: unknown }).fixtureSend === 'function');
      await sendFrom(intruder, { v: '1', kind: 'sdk-call', id: 'intruder', module: 'system', method: 'getTheme' });
      await sendFrom(frame, { v: '1', kind: 'sdk-call', id: 'mine', module: 'system', method: 'getTheme' });
      expect(await answerTo(frame, 'mine')).toMatchObject({ ok: true, value: 'dark' });
      expect((await received(frame)).slice(before).map((m) => (m as { id?: string }).id)).toEqual(['mine']);
      expect(await received(intruder)).toEqual([]);
    } finally {
      await d.close();
      await site.close();
    }
  });

  it('refuses everything to a web app whose consent the catalog does not give', async () => {
    const { d, site, frame } = await openFixture();
    try {
      await sendFrom(frame, { v: '1', kind: 'sdk-call', id: 'x', module: 'ipc', method: 'send', args: ['ipc-lab', 1] });
      expect(await answerTo(frame, 'x')).toMatchObject({ ok: false, error: { code: 'permission_denied', message: 'IPC denied: "pwa-fixture" and "ipc-lab" have not both consented to this peer' } });
      await sendFrom(frame, { v: '1', kind: 'sdk-call', id: 'e', module: 'ipc', method: 'send', args: ['', 1] });
      expect(await answerTo(frame, 'e')).toMatchObject({ ok: false, error: { code: 'invalid_args', message: 'ipc.send: recipient must be a non-empty string' } });
    } finally {
      await d.close();
      await site.close();
    }
  });
});

describe('installing from a URL', () => {
  async function installVia(d: Desktop, url: string): Promise<string> {
    const store = windowOf(d.page, 'app-store');
    await store.getByLabel('Install from URL').fill(url);
    await store.getByRole('button', { name: 'Install', exact: true }).first().click();
    await expect.poll(() => store.getByTestId('store-message').textContent()).not.toMatch(/^(Fetching manifest|Installing)/);
    return (await store.getByTestId('store-message').textContent()) ?? '';
  }
  const installed = async (d: Desktop) => JSON.parse((await d.storage(INSTALLED)) ?? '[]') as Array<Record<string, unknown>>;

  it('reads each kind of manifest and follows the domain lists', async () => {
    const site = await ws.instance();
    const port = new URL(site.origin).port;
    await ws.control('POST', '/catalog', { embeddability: { [`localhost:${port}`]: 'external' } });
    const d = await browserDesktop({ [DOMAINS]: JSON.stringify({ allowlist: [], denylist: ['www.127.0.0.1'] }) });
    try {
      await openFromLauncher(d.page, 'app-store');
      expect(await installVia(d, `${site.origin}/`)).toBe('Installation blocked: "127.0.0.1" is denylisted by operator policy.');

      await site.control('POST', '/site', {
        manifest: { name: 'Fixture Notes', start_url: 'app/', theme_color: 'red;background:url(x)', icons: [{ src: '/icons/a.png', sizes: '512x512' }, { src: '/icons/b.svg', sizes: 'any' }] },
        manifestPath: '/site.webmanifest',
      });
      expect(await installVia(d, 'javascript:alert(1)')).toBe('Installation failed: Only http:// and https:// web apps can be installed.');
      expect(await installVia(d, `http://localhost:${port}/`)).toBe('"Fixture Notes" installed successfully!');
      expect((await installed(d)).at(-1)).toMatchObject({
        id: 'pwa-fixture-notes', title: 'Fixture Notes', startUrl: `http://localhost:${port}/app/`, themeColor: '#4A90D9',
        iconUrl: `http://localhost:${port}/icons/b.svg`, manifestUrl: `http://localhost:${port}/`, embedPolicy: 'external', hostingReason: 'server_blocked', allowExternalLaunch: false,
      });
      expect(await installVia(d, `http://localhost:${port}/other`)).toBe('"Fixture Notes" is already installed.');

      await site.control('POST', '/site', { manifest: null });
      expect(await installVia(d, `http://localhost:${port}/`)).toBe('"Localhost" installed successfully!');
      const plain = (await installed(d)).at(-1)!;
      expect([plain.id, plain.iconUrl, plain.themeColor, plain.embedPolicy]).toEqual(['pwa-localhost', '', '#4A90D9', 'external']);
      // No icon lookup leaves the machine without a configured service.
      expect((await ws.requests()).some((r) => /favicon/i.test(r.path))).toBe(false);

      await d.page.evaluate((key) => localStorage.setItem(key, JSON.stringify({ allowlist: ['localhost'], denylist: [] })), DOMAINS);
      await d.page.reload();
      await openFromLauncher(d.page, 'app-store');
      await site.control('POST', '/site', { manifest: { short_name: 'Elsewhere', start_url: `${site.origin}/` }, manifestPath: '/manifest.json' });
      expect(await installVia(d, `http://localhost:${port}/`)).toBe('Installation blocked: "127.0.0.1" is not in the operator allowlist.');
      expect((await installed(d)).map((a) => a.id)).toEqual(['pwa-fixture-notes', 'pwa-localhost']);
    } finally {
      await d.close();
      await site.close();
    }
  });

  it('changes nothing on this device when the server registry refuses the install', async () => {
    const site = await ws.instance();
    const { token } = await ws.token('ada');
    await ws.fault({ method: 'PUT', path: '/api/app-registry/apps/*', status: 503 });
    const before = JSON.stringify([{ id: 'pwa-old', title: 'Old', startUrl: 'https://old.test/' }]);
    const d = await browserDesktop({ [INSTALLED]: before, 'orlinde-workspace-feature-server-app-registry': 'true', 'orlinde-workspace-auth-token': token });
    try {
      await openFromLauncher(d.page, 'app-store');
      expect(await installVia(d, `${site.origin}/`)).toBe('Installation failed: app registry upsert failed: status 503');
      expect(await windowOf(d.page, 'app-store').getByRole('alert').first().textContent()).toContain('App registry server unavailable: app registry upsert failed: status 503');
      expect((await installed(d)).map((a) => a.id)).toEqual(['pwa-old']);
      const puts = await ws.requests({ method: 'PUT', path: '/api/app-registry/apps/*' });
      expect(puts[0]?.headers.authorization).toBe(`Bearer ${token}`);
    } finally {
      await d.close();
      await site.close();
    }
  });
});

describe('catalog icons', () => {
  it('show the shipped pictures and images, and a letter tile for anything else', async () => {
    const site = await ws.instance();
    const entry = (id: string, title: string, iconUrl: string) => ({ id, title, appType: 'web-app', iconUrl, themeColor: 'red;background:url(x)', webAppConfig: { verifiedStartUrl: `${site.origin}/app/` } });
    await ws.control('POST', '/catalog', {
      entries: [
        entry('drawio', 'Diagrams', '/app-icons/drawio.svg'),
        entry('remote', 'Remote', `${site.origin}/icons/r.png`),
        entry('markup', 'Markup', 'data:image/svg+xml,<svg xmlns="http://www.w3.org/2000/svg" onload="parent.pwned=1"/>'),
        entry('script', 'scripted', 'javascript:parent.pwned=1'),
      ],
    });
    const d = await browserDesktop();
    try {
      await openFromLauncher(d.page, 'app-store');
      const store = windowOf(d.page, 'app-store');
      const card = (id: string) => store.getByTestId(`catalog-${id}`);
      await card('script').waitFor();
      // The shipped picture and the site's image load as images.
      for (const id of ['drawio', 'remote']) {
        await expect.poll(() => card(id).locator('img').evaluate((img: HTMLImageElement) => img.complete && img.naturalWidth > 0)).toBe(true);
      }
      expect(await card('drawio').locator('img').getAttribute('src')).toBe('/app-icons/drawio.svg');
      // Markup and script addresses never reach an image: the tile shows the first letter.
      for (const [id, letter] of [['markup', 'M'], ['script', 'S']] as const) {
        expect(await card(id).locator('img').count()).toBe(0);
        expect(await card(id).locator('.ow-store__icon--letter').textContent()).toBe(letter);
      }
      expect(await d.page.evaluate(() => (window as unknown as { pwned?: number }).pwned)).toBeUndefined();
      expect(await card('script').locator('.ow-store__icon--letter').evaluate((el) => getComputedStyle(el).backgroundImage)).toBe('none');

      // Installing from the catalog keeps the shipped picture for the launcher.
      await card('drawio').getByRole('button', { name: 'Install' }).click();
      await expect.poll(() => store.getByTestId('store-message').textContent()).toBe('"Diagrams" installed!');
      expect(JSON.parse((await d.storage(INSTALLED)) ?? '[]')[0]).toMatchObject({ id: 'pwa-diagrams', iconUrl: '/app-icons/drawio.svg' });
    } finally {
      await d.close();
      await site.close();
    }
  });
});

describe('the embed test', () => {
  it('switches a site whose frame never loads to outside the workspace, for good', async () => {
    const site = await ws.instance();
    await site.fault({ method: 'GET', path: '/app/', hang: true });
    const d = await browserDesktop({ [INSTALLED]: JSON.stringify([{ id: 'pwa-slow', title: 'Slow', startUrl: `${site.origin}/app/` }]) });
    try {
      await openFromLauncher(d.page, 'pwa-slow');
      const win = windowOf(d.page, 'pwa-slow');
      expect(await win.locator('iframe').getAttribute('data-embed-status')).toBe('loading');
      await win.getByTestId('webapp-external').waitFor();
      expect(await win.getByTestId('webapp-external').textContent()).toContain('This app blocks embedding due to its security policy.');
      await expect.poll(async () => JSON.parse((await d.storage(INSTALLED))!)[0]).toMatchObject({ embedPolicy: 'external', hostingReason: 'runtime_iframe_blocked', runtimeEmbedStatus: 'blocked' });
    } finally {
      await d.close();
      await site.close();
    }
  });
});

describe('the diagram host', () => {
  // Plays the editor: announces itself, keeps what the host sends, and asks to save.
  const EDITOR = `<!doctype html><html><body><script>
    window.got = [];
    window.addEventListener('message', (e) => { if (e.source === window.parent) window.got.push(e.data); });
    window.parent.postMessage('not json', '*');
    window.parent.postMessage(JSON.stringify({ action: 'no event' }), '*');
    window.parent.postMessage(JSON.stringify({ event: 'init' }), '*');
  </script></body></html>`;

  it('loads the editor with its parameters and answers its announcement with an empty diagram', async () => {
    const site = await ws.instance();
    await site.fault({ method: 'GET', path: '/', status: 200, body: EDITOR, headers: { 'content-type': 'text/html' } });
    const d = await browserDesktop({ [INSTALLED]: JSON.stringify([{ id: 'drawio', title: 'draw.io', startUrl: `${site.origin}/` }]) });
    try {
      await openFromLauncher(d.page, 'drawio');
      const win = windowOf(d.page, 'drawio');
      const src = new URL((await win.locator('iframe').getAttribute('src'))!);
      expect([src.origin, src.pathname, src.searchParams.get('proto'), src.searchParams.get('embed'), src.searchParams.has('dark')]).toEqual([site.origin, '/', 'json', '1', false]);
      expect(await win.locator('iframe').getAttribute('sandbox')).toBe('allow-scripts allow-forms allow-same-origin allow-popups allow-downloads');
      const editor = await (async () => {
        await expect.poll(() => d.page.frames().some((f) => f.url().startsWith(site.origin))).toBe(true);
        return d.page.frames().find((f) => f.url().startsWith(site.origin))!;
      })();
      await expect.poll(() => editor.evaluate(() => (window as unknown as { got: string[] }).got)).toEqual([JSON.stringify({ action: 'load', xml: '', autosave: 1 })]);
      await expect.poll(() => win.getByRole('status').textContent()).not.toBe('Loading draw.io…');
    } finally {
      await d.close();
      await site.close();
    }
  });
});

describe('the catalog editor', () => {
  it('adds an entry, asks before deleting one, and closes on Escape', async () => {
    await ws.control('POST', '/catalog', { entries: [{ id: 'old', title: 'Old Tool', appType: 'web-app', webAppConfig: { verifiedStartUrl: 'https://old.example/' } }] });
    await ws.control('POST', '/users', { username: 'reggie', password: 'long-enough-password', roles: ['app_registry_admin'] });
    const t = await ws.control<{ token: string; user: unknown }>('POST', '/tokens', { username: 'reggie' });
    const d = await openDesktop(h, { browser: true, serverAuth: 'through', storage: signedInStorage(t) });
    try {
      await openFromLauncher(d.page, 'app-store');
      const store = windowOf(d.page, 'app-store');
      await store.getByRole('button', { name: 'Manage Catalog' }).click();
      const editor = store.getByRole('dialog', { name: 'Manage Catalog — Web Apps' });
      await editor.getByLabel('Title').fill('New Tool');
      await editor.getByLabel('Verified start URL').fill('https://new.example/');
      await editor.getByRole('button', { name: 'Save' }).click();
      await expect.poll(() => store.getByTestId('store-message').textContent()).toBe('Saved "New Tool".');

      // Delete asks in the desktop's dialog; Cancel keeps the entry.
      const row = editor.locator('li', { hasText: 'Old Tool' });
      await row.getByRole('button', { name: 'Delete' }).click();
      const ask = store.getByRole('dialog', { name: 'Delete catalog entry' });
      expect(await ask.textContent()).toContain('Delete "Old Tool" from the catalog?');
      await ask.getByRole('button', { name: 'Cancel' }).click();
      expect((await ws.control<{ entries: Array<{ id: string }> }>('POST', '/catalog', {})).entries.map((e) => e.id).sort()).toEqual(['new-tool', 'old']);
      await row.getByRole('button', { name: 'Delete' }).click();
      // Escape closes the question first, then the editor.
      await d.page.keyboard.press('Escape');
      await ask.waitFor({ state: 'detached' });
      expect(await editor.count()).toBe(1);
      await row.getByRole('button', { name: 'Delete' }).click();
      await ask.getByRole('button', { name: 'Delete' }).click();
      await expect.poll(() => store.getByTestId('store-message').textContent()).toBe('Removed "Old Tool".');
      expect((await ws.control<{ entries: Array<{ id: string }> }>('POST', '/catalog', {})).entries.map((e) => e.id)).toEqual(['new-tool']);
      await d.page.keyboard.press('Escape');
      await editor.waitFor({ state: 'detached' });
    } finally {
      await d.close();
    }
  });
});
