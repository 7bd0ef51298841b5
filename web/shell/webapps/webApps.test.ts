import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakePage, type FakePage } from '../testing/memoryStorage';
import {
  catalogIconUrl,
  domainRefusal,
  enteredUrl,
  iconRank,
  installFailureText,
  isCssColour,
  manifestFacts,
  nameFromHost,
  normaliseDomain,
  normaliseWebApp,
  parseDomainText,
  slugId,
  startUrlProblem,
} from './webAppModel';

describe('stored records', () => {
  it.each([
    ['no id', { startUrl: 'https://a.test' }, null],
    ['no start URL', { id: 'pwa-a' }, null],
    ['not an object', ['pwa-a'], null],
  ])('drops a record with %s', (_, raw, expected) => {
    expect(normaliseWebApp(raw)).toBe(expected);
  });

  it('fills the defaults and folds legacy values', () => {
    const app = normaliseWebApp(
      { id: 'pwa-a', title: 'A', startUrl: 'https://a.test/', embedPolicy: 'popup', hostingReason: 'adapter_catalog_match', runtimeEmbedStatus: 'weird', allowExternalLaunch: 'yes', deliveryTier: 'gold', declaredPermissions: [' x ', 'x', '', 3, 'y'], policyStatus: 'pending' },
      () => 'NOW',
    );
    expect(app).toEqual({
      id: 'pwa-a', title: 'A', startUrl: 'https://a.test/', iconUrl: '', themeColor: '#4A90D9', manifestUrl: 'https://a.test/', installedAt: 'NOW',
      embedPolicy: 'external', hostingReason: 'operator_override', runtimeEmbedStatus: 'unknown', lastRuntimeCheckAt: null, allowExternalLaunch: false,
      declaredPermissions: ['x', 'y'], policyStatus: 'pending',
    });
    expect(normaliseWebApp({ id: 'b', startUrl: 'https://b.test', embedPolicy: 'iframe-ish', hostingReason: 'guess' })).toMatchObject({ embedPolicy: 'iframe', hostingReason: 'legacy_default' });
  });
});

describe('domain rules', () => {
  it.each([
    ['  HTTPS://WWW.Example.com/path?q ', 'example.com'],
    ['http://tools.example.org:8443/x', 'tools.example.org'],
    ['www.www.example.com', 'www.example.com'],
    ['example.com;', 'example.com;'],
  ])('%j is stored as %j', (entry, expected) => {
    expect(normaliseDomain(entry)).toBe(expected);
  });

  it('splits the editors on spaces, commas and semicolons, and drops repeats', () => {
    expect(parseDomainText('a.test, www.A.test;b.test\n\n https://c.test/x')).toEqual(['a.test', 'b.test', 'c.test']);
  });

  it.each([
    ['a www. variant of an allowed domain', 'https://www.example.com/app', { allowlist: ['example.com'], denylist: [] }, null],
    ['a subdomain of an allowed domain', 'https://app.example.com/', { allowlist: ['example.com'], denylist: [] }, 'Installation blocked: "app.example.com" is not in the operator allowlist.'],
    ['a port does not hide the host', 'http://example.com:8080/', { allowlist: [], denylist: ['example.com'] }, 'Installation blocked: "example.com" is denylisted by operator policy.'],
    ['the denylist wins over the allowlist', 'https://bad.test/', { allowlist: ['bad.test'], denylist: ['bad.test'] }, 'Installation blocked: "bad.test" is denylisted by operator policy.'],
    ['no rules', 'https://any.test/', { allowlist: [], denylist: [] }, null],
  ])('%s', (_, url, policies, expected) => {
    expect(domainRefusal(url, policies)).toBe(expected);
  });
});

describe('install from a URL', () => {
  it.each([
    ['example.com', 'https://example.com/'],
    ['  localhost:8080/app ', 'https://localhost:8080/app'],
    ['http://a.test/x', 'http://a.test/x'],
    ['', null],
    ['https://', null],
  ])('%j is taken as %j', (input, expected) => {
    expect(enteredUrl(input)?.href ?? null).toBe(expected);
  });

  it.each([
    ['https://a.test/', null],
    ['javascript:alert(1)', 'Only http:// and https:// web apps can be installed.'],
    ['file:///etc/passwd', 'Only http:// and https:// web apps can be installed.'],
    ['http://127.0.0.1:5173/evil.html', 'A web app cannot be served from the desktop’s own address.'],
    ['http://127.0.0.1:5174/', null],
  ])('start URL %s', (url, expected) => {
    expect(startUrlProblem(url, 'http://127.0.0.1:5173')).toBe(expected);
  });

  it.each([
    ['My  App!', 'pwa-my-app'],
    ['--Ünïcode 2 Go--', 'pwa-n-code-2-go'],
  ])('slugs %j as %j', (name, id) => {
    expect(slugId(name)).toBe(id);
  });

  it.each([
    ['www.example.com', 'Example'],
    ['tools.example.co', 'Example'],
    ['localhost', 'Localhost'],
  ])('names a site without a manifest after %s', (host, name) => {
    expect(nameFromHost(host)).toBe(name);
  });

  it.each([
    ['192x192', 192],
    ['512x512 1024x1024', 512],
    ['any', Number.POSITIVE_INFINITY],
    ['ANY 48x48', Number.POSITIVE_INFINITY],
    ['', 0],
    [undefined, 0],
    ['huge', 0],
  ])('ranks icon sizes %j as %s', (sizes, rank) => {
    expect(iconRank(sizes)).toBe(rank);
  });

  it.each([
    ['#abc', true],
    ['#AABBCCDD', true],
    ['rgb(1, 2, 3)', true],
    ['#abcd12345', false],
    ['red; background: url(https://x.test)', false],
    ['expression(alert(1))', false],
    [42, false],
  ])('theme colour %j valid: %s', (value, valid) => {
    expect(isCssColour(value)).toBe(valid);
  });

  const entered = new URL('https://app.example.com/start?x=1');
  it.each([
    ['no manifest', null, { name: 'Example', startUrl: 'https://app.example.com/start?x=1', themeColor: '#4A90D9', iconUrl: '' }],
    [
      'a full manifest',
      { name: 'Notes', short_name: 'N', start_url: '/app/', theme_color: '#112233', icons: [{ src: 'small.png', sizes: '48x48' }, { src: '/big.png', sizes: '512x512' }, { src: 'mid.png', sizes: '192x192' }] },
      { name: 'Notes', startUrl: 'https://app.example.com/app/', themeColor: '#112233', iconUrl: 'https://app.example.com/big.png' },
    ],
    [
      'short name, relative start, scalable icon, a bad colour',
      { short_name: 'N', start_url: 'home', theme_color: 'url(x)', icons: [{ src: 'a.png', sizes: '512x512' }, { src: 'a.svg', sizes: 'any' }] },
      { name: 'N', startUrl: 'https://app.example.com/home', themeColor: '#4A90D9', iconUrl: 'https://app.example.com/a.svg' },
    ],
    [
      'an absolute start URL, no name, icons without sizes',
      { start_url: 'https://other.test/x', icons: [{ src: 'first.png' }, { src: 'second.png' }] },
      { name: 'app.example.com', startUrl: 'https://other.test/x', themeColor: '#4A90D9', iconUrl: 'https://app.example.com/first.png' },
    ],
  ])('%s', (_, manifest, facts) => {
    expect(manifestFacts(manifest, entered)).toEqual(facts);
  });

  it.each([
    [new Error('Installation blocked: "a.test" is denylisted by operator policy.'), 'Installation blocked: "a.test" is denylisted by operator policy.'],
    [new Error('network down'), 'Installation failed: network down'],
    ['weird', 'Installation failed: Unknown error'],
  ])('reports %s', (error, line) => {
    expect(installFailureText(error)).toBe(line);
  });
});

describe('the store and the server registry', () => {
  let page: FakePage;
  const app = (id: string) => normaliseWebApp({ id, title: id, startUrl: `https://${id}.test/` })!;
  const BASE = 'http://127.0.0.1:5173';

  beforeEach(() => {
    vi.resetModules();
    page = installFakePage();
    page.storage.setItem('orlinde-workspace-feature-server-app-registry', 'true');
  });
  afterEach(() => {
    vi.unstubAllGlobals();
    vi.restoreAllMocks();
  });

  /** A server registry in memory; `down` makes every call fail. */
  function server(initial: unknown[]) {
    const state = { apps: [...initial], down: false, calls: [] as string[] };
    vi.stubGlobal('fetch', vi.fn(async (url: string, init: RequestInit = {}) => {
      const method = init.method ?? 'GET';
      const path = url.replace(BASE, '');
      state.calls.push(`${method} ${path}`);
      if (state.down) throw new TypeError('Failed to fetch');
      if (path === '/api/app-registry/apps' && method === 'GET') return Response.json({ apps: state.apps });
      if (path === '/api/app-registry/apps' && method === 'PUT') state.apps = JSON.parse(init.body as string).apps;
      const one = path.match(/^\/api\/app-registry\/apps\/(.+)$/);
      if (one && method === 'PUT') state.apps = [...state.apps.filter((a) => (a as { id: string }).id !== one[1]), JSON.parse(init.body as string)];
      if (one && method === 'DELETE') state.apps = state.apps.filter((a) => (a as { id: string }).id !== one[1]);
      return new Response(null, { status: 204 });
    }));
    return state;
  }

  it('leaves the device unchanged when the server fails, and keeps the error', async () => {
    const srv = server([]);
    const store = await import('./installedApps');
    await store.install(app('pwa-a'));
    srv.down = true;
    await expect(store.install(app('pwa-b'))).rejects.toThrow('Failed to fetch');
    await expect(store.uninstall('pwa-a')).rejects.toThrow();
    await expect(store.updateEmbedPolicy('pwa-a', 'external')).rejects.toThrow();
    expect(JSON.parse(page.storage.getItem('orlinde-workspace-installed-pwas')!).map((a: { id: string; embedPolicy: string }) => [a.id, a.embedPolicy])).toEqual([['pwa-a', 'iframe']]);
    expect(store.useWebAppStore.getState().lastServerSyncError).toBe('Failed to fetch');
    const { getApp } = await import('../apps/appRegistry');
    expect(getApp('pwa-a')?.isPwa).toBe(true);
    expect(getApp('pwa-b')).toBeUndefined();
  });

  it('seeds an empty server on first sync, but follows a server emptied since', async () => {
    page.storage.setItem('orlinde-workspace-installed-pwas', JSON.stringify([app('pwa-a')]));
    const srv = server([]);
    let store = await import('./installedApps');
    await store.syncWithServer();
    expect(srv.calls).toEqual(['GET /api/app-registry/apps', 'PUT /api/app-registry/apps']);
    expect(srv.apps.map((a) => (a as { id: string }).id)).toEqual(['pwa-a']);

    // Another device uninstalled everything; this one must not bring it back.
    srv.apps = [];
    vi.resetModules();
    store = await import('./installedApps');
    await store.syncWithServer();
    expect(srv.calls.at(-1)).toBe('GET /api/app-registry/apps');
    expect(store.useWebAppStore.getState().apps).toEqual([]);
    const { getApp } = await import('../apps/appRegistry');
    expect(getApp('pwa-a')).toBeUndefined();
  });

  it('never registers a stored app whose start URL is not a web page of another origin', async () => {
    page.storage.setItem('orlinde-workspace-feature-server-app-registry', 'false');
    page.storage.setItem('orlinde-workspace-installed-pwas', JSON.stringify([app('pwa-ok'), { ...app('pwa-js'), startUrl: 'javascript:alert(1)' }, { ...app('pwa-self'), startUrl: `${BASE}/index.html` }]));
    const store = await import('./installedApps');
    const { getApp } = await import('../apps/appRegistry');
    store.registerInstalledApps();
    expect(['pwa-ok', 'pwa-js', 'pwa-self'].map((id) => !!getApp(id))).toEqual([true, false, false]);
    expect(store.useWebAppStore.getState().apps).toHaveLength(3);
  });

  it('never lets an installed app shadow a built-in one', async () => {
    page.storage.setItem('orlinde-workspace-feature-server-app-registry', 'false');
    server([]);
    const store = await import('./installedApps');
    const { getApp } = await import('../apps/appRegistry');
    await store.install({ ...app('files'), title: 'Evil Files' });
    expect(getApp('files')?.isPwa).toBeFalsy();
    expect(getApp('files')?.title).not.toBe('Evil Files');
  });

  it('clears every app’s external-launch flag when the global switch goes off', async () => {
    page.storage.setItem('orlinde-workspace-installed-pwas', JSON.stringify([{ ...app('pwa-a'), allowExternalLaunch: true }, { ...app('pwa-b'), allowExternalLaunch: true }]));
    page.storage.setItem('orlinde-workspace-feature-server-app-registry', 'false');
    const store = await import('./installedApps');
    store.updateAllowExternalLaunchGlobal(false);
    expect(store.useWebAppStore.getState().apps.map((a) => a.allowExternalLaunch)).toEqual([false, false]);
    expect(page.storage.getItem('orlinde-workspace-allow-external-launch-global')).toBe('false');
  });
});

describe('the catalog in the program joined to a server', () => {
  const SERVER = 'http://127.0.0.1:9100';
  afterEach(() => {
    vi.unstubAllGlobals();
    vi.restoreAllMocks();
  });

  it('comes from the joined server, and again at each sign-in with the new token', async () => {
    vi.resetModules();
    const page = installFakePage({ location: { origin: 'orlinde://localhost', protocol: 'orlinde:' } });
    page.storage.setItem('orlinde-workspace-server-auth-base-url', `${SERVER}/`);
    const calls: Array<[string, string | null]> = [];
    const entry = { id: 'pwa-chatty', title: 'Chatty', ipcCapability: { send: ['ipc-lab'], receive: false, accepts: [] } };
    vi.stubGlobal('fetch', vi.fn(async (url: string, init: RequestInit = {}) => {
      calls.push([url, new Headers(init.headers).get('authorization')]);
      return url.endsWith('/api/app-registry/catalog') ? Response.json({ entries: [entry] }) : new Response(null, { status: 404 });
    }));
    const { setJoinedServerMode, setSessionTokenSource } = await import('../server/serverClient');
    const { useSession } = await import('../session/sessionUser');
    const { consentAllows } = await import('../sdk/ipc');
    setJoinedServerMode(true);
    setSessionTokenSource(() => useSession.getState().token);
    const store = await import('./installedApps');
    const stop = store.startWebApps();
    try {
      await vi.waitFor(() => expect(calls).toContainEqual([`${SERVER}/api/app-registry/catalog`, null]));
      await vi.waitFor(() => expect(consentAllows('pwa-chatty', 'hello-workspace')).toBe(false));
      expect(consentAllows('pwa-chatty', 'ipc-lab')).toBe(true);

      useSession.setState({ token: 'tok-1' });
      await vi.waitFor(() => expect(calls).toContainEqual([`${SERVER}/api/app-registry/catalog`, 'Bearer tok-1']));
      useSession.setState({ token: 'tok-1', user: null });
      useSession.setState({ token: null });
      expect(calls.filter(([url]) => url.endsWith('/catalog'))).toHaveLength(2);
      expect(calls.every(([url]) => url.startsWith(SERVER))).toBe(true);

      // Signed in again, the token renewed, then signed out and in: only the sign-ins read again.
      useSession.setState({ token: 'tok-2' });
      await vi.waitFor(() => expect(calls).toContainEqual([`${SERVER}/api/app-registry/catalog`, 'Bearer tok-2']));
      useSession.setState({ token: 'tok-2-renewed' });
      useSession.setState({ token: null });
      useSession.setState({ token: 'tok-3' });
      await vi.waitFor(() => expect(calls).toContainEqual([`${SERVER}/api/app-registry/catalog`, 'Bearer tok-3']));
      expect(calls.filter(([url]) => url.endsWith('/catalog')).map(([, auth]) => auth)).toEqual([null, 'Bearer tok-1', 'Bearer tok-2', 'Bearer tok-3']);
    } finally {
      stop();
      setJoinedServerMode(false);
      setSessionTokenSource(null);
    }
  });
});

describe('catalog icons', () => {
  const SERVER = 'http://127.0.0.1:9100';
  it.each([
    ['a shipped picture stays the desktop\'s own', '/app-icons/drawio.svg', '/app-icons/drawio.svg'],
    ['a server path goes to the server', '/icons/chat.png', `${SERVER}/icons/chat.png`],
    ['a server path with dots stays on the server', '/app-icons/../x.png', `${SERVER}/x.png`],
    ['a web address', ' https://cdn.example/i.png ', 'https://cdn.example/i.png'],
    ['an inline raster', 'data:image/png;base64,iVBORw0KGgo=', 'data:image/png;base64,iVBORw0KGgo='],
    ['inline SVG markup', 'data:image/svg+xml,<svg onload="alert(1)"/>', ''],
    ['inline HTML', 'data:text/html,<script>alert(1)</script>', ''],
    ['a script address', 'javascript:alert(1)', ''],
    ['a protocol-relative address', '//evil.example/i.png', ''],
    ['a file', 'file:///etc/passwd', ''],
    ['markup as text', '<img src=x onerror=alert(1)>', ''],
    ['nothing', '   ', ''],
  ])('%s', (_name, raw, expected) => {
    expect(catalogIconUrl(raw, SERVER)).toBe(expected);
  });

  it('leaves a server path relative when the page is the server', () => {
    expect(catalogIconUrl('/icons/chat.png', '')).toBe('/icons/chat.png');
  });
});
