import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { BUILT_IN_APPS, getApp, listApps, registerWebApp, unregisterWebApp, useInstalledApps } from '../apps/appRegistry';
import { installFakePage, type FakePage } from '../testing/memoryStorage';
import { initialWindowState } from './windowModel';
import { startWindowPersistence, useWindowStore } from './windowStore';

const STATE_KEY = 'orlinde-workspace-window-state-v1';
let page: FakePage;
let open: ReturnType<typeof vi.fn>;

beforeEach(() => {
  open = vi.fn(() => null);
  page = installFakePage({ open });
  useWindowStore.setState(initialWindowState());
  useInstalledApps.setState({ installed: [] });
});
afterEach(() => vi.unstubAllGlobals());

describe('app registry', () => {
  it('lists the 30 built-in apps in registry order, each with its own view', () => {
    expect(BUILT_IN_APPS.map((a) => a.id)).toEqual([
      'files', 'terminal', 'calendar', 'contacts', 'tasks', 'mail', 'text-editor', 'settings', 'browser', 'collabora',
      'nextcloud', 'onlyoffice', 'photos', 'passwords', 'image-viewer', 'pdf-viewer', 'video-player', 'music-player',
      'paint', 'screenshots', 'app-store', 'hello-workspace', 'ipc-lab', 'admin-console', 'ai-chat', 'chat',
      'calculator', 'letters', 'sheets', 'slides',
    ]);
    expect(new Set(BUILT_IN_APPS.map((a) => a.view)).size).toBe(30);
    expect(getApp('pdf-viewer')).toMatchObject({ title: 'PDF Editor', defaultWidth: 900, defaultHeight: 720, fileTypes: ['pdf'] });
  });

  it('merges installed web apps without shadowing anything', () => {
    const app = { id: 'wiki', title: 'Wiki', iconUrl: '/i.png', themeColor: '#123456', startUrl: 'https://wiki.example/' };
    registerWebApp(app);
    registerWebApp({ ...app, title: 'Second' });
    registerWebApp({ ...app, id: 'files', title: 'Not Files' });
    expect(getApp('files')!.title).toBe('Files');
    expect(getApp('wiki')).toMatchObject({ title: 'Wiki', defaultWidth: 900, defaultHeight: 600, isPwa: true, embedPolicy: 'iframe' });
    expect(listApps().map((a) => a.id).slice(30)).toEqual(['wiki']);
    registerWebApp({ ...app, id: 'drawio', startUrl: 'https://example.org' });
    registerWebApp({ ...app, id: 'diagrams', startUrl: 'https://app.diagrams.net/' });
    expect(getApp('drawio')!.view).toBe(getApp('diagrams')!.view);
    expect(getApp('drawio')!.view).not.toBe(getApp('wiki')!.view);
    unregisterWebApp('files');
    unregisterWebApp('wiki');
    expect(getApp('files')).toBeDefined();
    expect(getApp('wiki')).toBeUndefined();
  });
});

describe('opening installed web apps', () => {
  const app = { id: 'site', title: 'Site', iconUrl: '', themeColor: '#fff', startUrl: 'https://site.example/' };

  it.each([
    ['embed policy external in a browser: a new tab', { embedPolicy: 'external' as const }, undefined, false, true],
    ['the installed record overrides the registry', {}, '[{"id":"site","embedPolicy":"newtab"}]', false, true],
    ['the installed record says iframe', { embedPolicy: 'external' as const }, '[{"id":"site","embedPolicy":"iframe"}]', false, false],
    ['inside the shell it always gets a window', { embedPolicy: 'external' as const }, undefined, true, false],
  ])('%s', (_name, extra, installed, shell, tab) => {
    if (shell) installFakePage({ open, __ORLINDE__: { invoke: async () => null, listen: async () => () => {}, convertFileSrc: String } });
    if (installed) window.localStorage.setItem('orlinde-workspace-installed-pwas', installed);
    registerWebApp({ ...app, ...extra });
    useWindowStore.getState().openApp('site');
    expect(open.mock.calls).toEqual(tab ? [['https://site.example/', '_blank', 'noopener,noreferrer']] : []);
    expect(useWindowStore.getState().windows).toHaveLength(tab ? 0 : 1);
  });
});

describe('persistence', () => {
  it('restores into an empty store, then saves changes made together once', async () => {
    page.storage.setItem(STATE_KEY, JSON.stringify({
      windows: [{ id: 3, appId: 'files', title: 'Files', x: 100, y: 100, width: 700, height: 450, zIndex: 20, minimized: false, maximized: false }],
      activeWindowId: 3,
    }));
    page.storage.writes = [];
    const stop = startWindowPersistence();
    expect(useWindowStore.getState()).toMatchObject({ nextId: 4, nextZIndex: 21, activeWindowId: 3 });
    const s = useWindowStore.getState();
    s.snapWindow(3, 'left');
    s.unsnap(3);
    s.updatePosition(3, 200, 300);
    await Promise.resolve();
    expect(page.storage.writes.map(([k]) => k)).toEqual([STATE_KEY]);
    expect(JSON.parse(page.storage.getItem(STATE_KEY)!).windows[0]).toMatchObject({ x: 200, y: 300, snapped: null });
    s.switchWorkspace(1);
    s.addWorkspace();
    await Promise.resolve();
    expect(page.storage.writes).toHaveLength(1);
    stop();
  });

  it('works on without storage', async () => {
    page.storage.failWrites = true;
    const stop = startWindowPersistence();
    useWindowStore.getState().openApp('files');
    await Promise.resolve();
    expect(useWindowStore.getState().windows).toHaveLength(1);
    stop();
  });
});
