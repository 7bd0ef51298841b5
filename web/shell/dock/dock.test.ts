import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakePage, type FakePage } from '../testing/memoryStorage';
import { parseIconSize, parsePosition } from '../workArea/dockPlacement';
import {
  acceptServerDockApps,
  DEFAULT_DOCK_APPS,
  dockItems,
  dropTarget,
  insertionPoint,
  loadDockApps,
  reorder,
} from './dockModel';

describe('dock settings as stored', () => {
  it.each([
    ['20', 48], ['abc', 48], ['64', 64], ['32', 32], ['65', 48], ['40.5', 48], [' 40 ', 40], [null, 48],
  ])('icon size %j reads %i', (raw, size) => {
    expect(parseIconSize(raw)).toBe(size);
  });

  it.each([['left', 'left'], ['top', 'top'], ['Left', 'bottom'], ['', 'bottom'], [null, 'bottom']])('position %j reads %s', (raw, p) => {
    expect(parsePosition(raw)).toBe(p);
  });
});

describe('loading the pinned list', () => {
  it.each([
    ['nothing stored: the defaults, all seen, list not stored', null, null, [...DEFAULT_DOCK_APPS], [...DEFAULT_DOCK_APPS], false],
    ['an empty list counts as none', [], ['files'], [...DEFAULT_DOCK_APPS], [...DEFAULT_DOCK_APPS], false],
    ['a default never seen is appended once', ['files', 'mail'], ['files', 'browser', 'mail', 'letters', 'sheets'], ['files', 'mail', 'slides'], ['files', 'browser', 'mail', 'letters', 'sheets', 'slides'], true],
    ['a removed default stays away', ['files', 'mail'], [...DEFAULT_DOCK_APPS], ['files', 'mail'], [...DEFAULT_DOCK_APPS], false],
    ['an unreadable seen set appends every missing default', ['terminal'], 'junk', ['terminal', ...DEFAULT_DOCK_APPS], ['terminal', ...DEFAULT_DOCK_APPS], true],
  ])('%s', (_name, stored, seen, apps, seenAfter, storeApps) => {
    const loaded = loadDockApps(stored, seen);
    expect(loaded.dockApps).toEqual(apps);
    expect([...loaded.seen].sort()).toEqual([...seenAfter].sort());
    expect(loaded.storeApps).toBe(storeApps);
  });
});

describe('reordering', () => {
  it.each([
    [0, 2, ['b', 'c', 'a']],
    [2, 0, ['c', 'a', 'b']],
    [1, 1, ['a', 'b', 'c']],
  ])('moves %i to %i', (from, to, list) => {
    expect(reorder(['a', 'b', 'c'], from, to)).toEqual(list);
  });

  it.each([[-1, 0], [0, 3], [1.5, 0]])('ignores invalid indexes %s, %s', (from, to) => {
    expect(reorder(['a', 'b', 'c'], from, to)).toBeNull();
  });

  it.each([
    [100, 0], [130, 0], [151, 1], [210, 2], [260, 2], [263, 3], [400, 3],
  ])('a pointer at %i inserts at %i', (pointer, point) => {
    // item centres of three 48-pixel icons 8 apart
    expect(insertionPoint([150, 206, 262], pointer)).toBe(point);
  });

  const pinned = ['a', 'b', 'c', 'd'];
  it.each<[string, string[], string[], string, number, { from: number; to: number } | null]>([
    ['onto its own place (before itself)', pinned, pinned, 'b', 1, null],
    ['onto its own place (after itself)', pinned, pinned, 'b', 2, null],
    ['to the right: one less than the point', pinned, pinned, 'a', 3, { from: 0, to: 2 }],
    ['to the end', pinned, pinned, 'a', 4, { from: 0, to: 3 }],
    ['to the left', pinned, pinned, 'd', 1, { from: 3, to: 1 }],
    ['past an installed web app that is not pinned', pinned, [...pinned, 'wiki'], 'a', 5, { from: 0, to: 3 }],
    ['among pinned apps hidden from view', ['a', 'x', 'b', 'c'], ['a', 'b', 'c'], 'c', 1, { from: 3, to: 2 }],
    ['an app that is not pinned stays', pinned, [...pinned, 'wiki'], 'wiki', 0, null],
  ])('dropping %s', (_name, dockApps, shown, dragged, point, move) => {
    expect(dropTarget(dockApps, shown, dragged, point)).toEqual(move);
  });
});

describe('dock items', () => {
  it('shows pinned apps that may show, then installed web apps neither pinned nor removed', () => {
    const items = dockItems(
      ['files', 'admin-console', 'image-viewer', 'wiki', 'gone', 'mail'],
      ['notes'],
      ['notes', 'wiki', 'drawio'],
      new Set(['admin-console']),
    );
    expect(items).toEqual(['files', 'wiki', 'mail', 'drawio']);
  });
});

describe("the server's dock list", () => {
  it.each([
    ['lacks one app of a longer local list', ['files', 'mail', 'chat'], ['files', 'mail'], false],
    ['brings an app the local list lacks', ['files', 'mail'], ['files', 'mail', 'chat'], true],
    ['is the same', ['files', 'mail'], ['files', 'mail'], false],
    ['has another order', ['files', 'mail'], ['mail', 'files'], true],
    ['is shorter and different', ['files', 'mail', 'chat'], ['files', 'tasks'], true],
  ])('%s: applied %s', (_name, local, server, applied) => {
    expect(acceptServerDockApps(local, server)).toBe(applied);
  });
});

describe('dock store', () => {
  let page: FakePage;
  beforeEach(() => {
    vi.resetModules();
    page = installFakePage();
  });
  afterEach(() => vi.unstubAllGlobals());

  const load = async () => (await import('./dockStore')).useDockStore;

  it('appends a new default once and keeps it away after removal across reloads', async () => {
    page.storage.setItem('orlinde-workspace-dock-apps-v1', '["files","mail"]');
    page.storage.setItem('orlinde-workspace-dock-seen-defaults-v1', '["files","browser","mail","letters","sheets"]');
    let dock = await load();
    expect(dock.getState().dockApps).toEqual(['files', 'mail', 'slides']);
    expect(JSON.parse(page.storage.getItem('orlinde-workspace-dock-apps-v1')!)).toEqual(['files', 'mail', 'slides']);
    dock.getState().removeFromDock('slides');
    vi.resetModules();
    dock = await load();
    expect(dock.getState().dockApps).toEqual(['files', 'mail']);
    expect(dock.getState().hiddenApps).toEqual(['slides']);
  });

  it('removing and adding an installed web app hides it and pins it at the end', async () => {
    const dock = await load();
    dock.getState().removeFromDock('wiki');
    expect(dock.getState().hiddenApps).toEqual(['wiki']);
    dock.getState().addToDock('wiki');
    expect(dock.getState().hiddenApps).toEqual([]);
    expect(dock.getState().dockApps.at(-1)).toBe('wiki');
    expect(JSON.parse(page.storage.getItem('orlinde-workspace-dock-hidden-apps-v1')!)).toEqual([]);
  });

  it('stores every operation at once, and reset brings back the defaults', async () => {
    const dock = await load();
    const placement = (await import('../workArea/dockPlacement')).useDockPlacement;
    placement.getState().setPosition('left');
    placement.getState().setIconSize(20);
    dock.getState().reorderDock(0, 5);
    dock.getState().reorderDock(0, 9);
    expect(page.storage.getItem('orlinde-workspace-dock-position')).toBe('left');
    expect(page.storage.getItem('orlinde-workspace-dock-icon-size')).toBe('20');
    expect(placement.getState().iconSize).toBe(20);
    expect(JSON.parse(page.storage.getItem('orlinde-workspace-dock-apps-v1')!)).toEqual(['browser', 'mail', 'letters', 'sheets', 'slides', 'files']);
    dock.getState().removeFromDock('mail');
    dock.getState().resetDock();
    expect(dock.getState()).toMatchObject({ dockApps: [...DEFAULT_DOCK_APPS], hiddenApps: [] });
    expect(JSON.parse(page.storage.getItem('orlinde-workspace-dock-seen-defaults-v1')!)).toEqual([...DEFAULT_DOCK_APPS]);
  });

  it('works on without storage', async () => {
    page.storage.failWrites = true;
    const dock = await load();
    dock.getState().addToDock('terminal');
    expect(dock.getState().dockApps.at(-1)).toBe('terminal');
  });
});
