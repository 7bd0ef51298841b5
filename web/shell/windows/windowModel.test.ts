import { describe, expect, it } from 'vitest';
import * as m from './windowModel';
import { snapRect, workAreaInsets, type DockPosition, type Rect } from '../workArea/workArea';

const APPS: Record<string, { title: string; defaultWidth: number; defaultHeight: number }> = {
  files: { title: 'Files', defaultWidth: 700, defaultHeight: 450 },
  terminal: { title: 'Terminal', defaultWidth: 600, defaultHeight: 400 },
  mail: { title: 'Mail', defaultWidth: 1080, defaultHeight: 720 },
  tasks: { title: 'Tasks', defaultWidth: 760, defaultHeight: 600 },
  paint: { title: 'Paint', defaultWidth: 980, defaultHeight: 640 },
  chat: { title: 'Chat', defaultWidth: 1100, defaultHeight: 760 },
  sheets: { title: 'Sheets', defaultWidth: 900, defaultHeight: 640 },
  'admin-console': { title: 'Admin Console', defaultWidth: 980, defaultHeight: 680 },
};

function env(overrides: Partial<m.WindowEnv> = {}): m.WindowEnv {
  return {
    viewport: { width: 1280, height: 800 },
    insets: workAreaInsets('bottom', 48),
    appInfo: (id) => APPS[id],
    modeBlockedAppIds: [],
    ...overrides,
  };
}

function openAll(ids: string[], e = env(), state = m.initialWindowState()): m.WindowState {
  return ids.reduce((s, id) => m.openApp(s, e, id), state);
}

function win(state: m.WindowState, appId: string): m.WindowRecord {
  const w = state.windows.find((x) => x.appId === appId);
  if (!w) throw new Error(`no window of ${appId}`);
  return w;
}

describe('openApp', () => {
  it('places new windows in a cascade that repeats every six windows', () => {
    const s = openAll(['files', 'terminal', 'mail', 'tasks', 'paint', 'chat', 'sheets'], env({ viewport: { width: 1920, height: 1080 } }));
    expect(s.windows.map((w) => [w.x, w.y])).toEqual([
      [80, 60], [110, 90], [140, 120], [170, 150], [200, 180], [230, 210], [80, 60],
    ]);
    expect(s.windows.map((w) => w.id)).toEqual([1, 2, 3, 4, 5, 6, 7]);
    expect(s.windows.map((w) => w.zIndex)).toEqual([10, 11, 12, 13, 14, 15, 16]);
    expect(s).toMatchObject({ activeWindowId: 7, nextId: 8, nextZIndex: 17, cascadeOffset: 7 });
    expect(win(s, 'mail')).toMatchObject({ title: 'Mail', width: 1080, height: 720, workspaceId: 1, snapped: null });
  });

  it.each<[string, string[], Partial<m.WindowEnv>, Rect]>([
    ['a window that fits keeps its place', ['files'], {}, { x: 80, y: 60, width: 700, height: 450 }],
    ['one too tall moves up and shrinks to the work area', ['mail'], {}, { x: 80, y: 28, width: 1080, height: 692 }],
    ['the sixth of the cascade moves left just enough', ['files', 'terminal', 'tasks', 'paint', 'sheets', 'mail'], {}, { x: 200, y: 28, width: 1080, height: 692 }],
    ['on a small screen it fills the work area', ['mail'], { viewport: { width: 900, height: 600 } }, { x: 0, y: 28, width: 900, height: 492 }],
    ['it stays clear of a wide dock at the left', ['files'], { insets: workAreaInsets('left', 64) }, { x: 96, y: 60, width: 700, height: 450 }],
    ['it stays clear of the dock at the top', ['files'], { insets: workAreaInsets('top', 48) }, { x: 80, y: 108, width: 700, height: 450 }],
  ])('new window: %s', (_name, ids, overrides, rect) => {
    const s = openAll(ids, env(overrides));
    expect(win(s, ids[ids.length - 1]!)).toMatchObject(rect);
  });

  it.each([
    ['an app that is not registered', 'nope', env()],
    ['a blocked app', 'files', env()],
    ['an app hidden in local mode', 'admin-console', env({ modeBlockedAppIds: ['admin-console'] })],
  ])('ignores %s', (_name, appId, e) => {
    const start = m.setBlockedApps(m.initialWindowState(), ['files']);
    expect(m.openApp(start, e, appId)).toBe(start);
  });

  it('brings an existing window forward on its own desktop without switching', () => {
    let s = openAll(['files']);
    s = m.addWorkspace(m.addWorkspace(s));
    s = m.moveWindowToWorkspace(s, 1, 3);
    s = m.openApp(s, env(), 'terminal');
    s = m.openApp(s, env(), 'files');
    expect(s.windows).toHaveLength(2);
    expect(s.activeWindowId).toBe(1);
    expect(s.activeWorkspaceId).toBe(1);
    expect(win(s, 'files').zIndex).toBe(12);
  });

  it.each([
    ['far to the left', { x: -2000, y: 100 }, { x: 0, y: 100 }],
    ['below the screen', { x: 300, y: 900 }, { x: 300, y: 750 }],
    ['above the top', { x: 300, y: -40 }, { x: 300, y: 28 }],
    ['beyond the right edge', { x: 1260, y: 100 }, { x: 1230, y: 100 }],
    ['reachable (left as it is)', { x: -600, y: 100 }, { x: -600, y: 100 }],
  ])('pulls a window that is %s back on screen', (_name, at, expected) => {
    let s = openAll(['files']);
    s = m.updatePosition(s, 1, at.x, at.y);
    s = m.openApp(s, env(), 'files');
    expect(win(s, 'files')).toMatchObject(expected);
  });

  it('restores a minimized window in front instead of opening another', () => {
    let s = openAll(['files', 'terminal']);
    s = m.minimizeWindow(s, 1);
    s = m.openApp(s, env(), 'files');
    expect(s.windows).toHaveLength(2);
    expect(win(s, 'files')).toMatchObject({ minimized: false, zIndex: 12 });
    expect(s.activeWindowId).toBe(1);
    expect(s.cascadeOffset).toBe(2);
  });
});

describe('focus, close and minimize', () => {
  it('focus raises without restoring a minimized window', () => {
    let s = m.minimizeWindow(openAll(['files', 'terminal']), 1);
    s = m.focusWindow(s, 1);
    expect(win(s, 'files')).toMatchObject({ minimized: true, zIndex: 12 });
    expect(s.activeWindowId).toBe(1);
  });

  it('after closing the active window, the next active one is visible on the shown desktop', () => {
    // files (desktop 1), terminal (desktop 2, highest), mail (desktop 1, minimized), tasks (desktop 1, active)
    let s = openAll(['files', 'terminal', 'mail', 'tasks']);
    s = m.addWorkspace(s);
    s = m.moveWindowToWorkspace(s, 2, 2);
    s = m.focusWindow(s, 2);
    s = m.minimizeWindow(m.focusWindow(s, 3), 3);
    s = m.focusWindow(s, 4);
    s = m.closeWindow(s, 4);
    expect(s.activeWindowId).toBe(1);
    s = m.closeWindow(s, 1);
    expect(s.activeWindowId).toBeNull();
  });

  it('closing an inactive window keeps the active one', () => {
    const s = m.closeWindow(openAll(['files', 'terminal']), 1);
    expect(s.activeWindowId).toBe(2);
  });

  it('minimizing hands the focus to the front visible window', () => {
    let s = openAll(['files', 'terminal', 'mail']);
    s = m.minimizeWindow(s, 3);
    expect(s.activeWindowId).toBe(2);
    s = m.minimizeWindow(s, 2);
    s = m.minimizeWindow(s, 1);
    expect(s.activeWindowId).toBeNull();
  });

  it('only a visible active window is offered to shortcuts', () => {
    let s = openAll(['files']);
    expect(m.visibleActiveWindow(s)?.id).toBe(1);
    s = m.addWorkspace(s);
    s = { ...s, activeWorkspaceId: 2 };
    expect(m.visibleActiveWindow(s)).toBeUndefined();
  });
});

describe('snapping', () => {
  it.each<[DockPosition, 'left' | 'right', object]>([
    ['bottom', 'left', { x: 0, y: 28, width: 640, height: 692 }],
    ['bottom', 'right', { x: 640, y: 28, width: 640, height: 692 }],
    ['top', 'left', { x: 0, y: 108, width: 640, height: 692 }],
    ['left', 'left', { x: 80, y: 28, width: 600, height: 772 }],
    ['left', 'right', { x: 680, y: 28, width: 600, height: 772 }],
    ['right', 'right', { x: 600, y: 28, width: 600, height: 772 }],
  ])('dock %s, %s half', (dock, side, expected) => {
    expect(snapRect(side, { width: 1280, height: 800 }, workAreaInsets(dock, 48))).toEqual(expected);
  });

  it('rounds odd half widths', () => {
    expect(snapRect('right', { width: 1281, height: 800 }, workAreaInsets('bottom', 48))).toMatchObject({ x: 641, width: 641 });
  });

  it('keeps the geometry from before the first snap through later snaps and restores it', () => {
    let s = m.updateSize(openAll(['files']), 1, 500, 300);
    s = m.snapWindow(s, env(), 1, 'left');
    s = m.snapWindow(s, env(), 1, 'right');
    expect(win(s, 'files')).toMatchObject({ x: 640, snapped: 'right', preSnapGeometry: { x: 80, y: 60, width: 500, height: 300 } });
    s = m.unsnap(s, 1);
    expect(win(s, 'files')).toMatchObject({ x: 80, y: 60, width: 500, height: 300, snapped: null, preSnapGeometry: null });
  });

  it('snapping clears maximize, maximizing clears the snap, no side changes nothing', () => {
    let s = m.maximizeWindow(openAll(['files']), 1);
    expect(m.snapWindow(s, env(), 1, null)).toBe(s);
    s = m.snapWindow(s, env(), 1, 'left');
    expect(win(s, 'files')).toMatchObject({ maximized: false, snapped: 'left' });
    s = m.maximizeWindow(s, 1);
    expect(win(s, 'files')).toMatchObject({ maximized: true, snapped: null, preSnapGeometry: null });
  });

  it.each([
    [4, 'left'], [8, 'left'], [9, null], [1271, null], [1272, 'right'], [1279, 'right'],
  ])('pointer at x=%i selects zone %s', (x, zone) => {
    expect(m.snapZoneAt(x, { width: 1280, height: 800 })).toBe(zone);
  });

  it.each([
    [{ x: 100, y: 5 }, 400, { x: 100, y: 28 }],
    [{ x: -900, y: 300 }, 400, { x: -350, y: 300 }],
    [{ x: 1400, y: 900 }, 400, { x: 1230, y: 750 }],
  ])('a drop at %o (width %i) lands at %o', (at, width, expected) => {
    expect(m.clampDropPosition(at.x, at.y, width, { width: 1280, height: 800 })).toEqual(expected);
  });
});

describe('desktops', () => {
  it('adds at most six desktops', () => {
    let s = m.initialWindowState();
    for (let i = 0; i < 8; i++) s = m.addWorkspace(s);
    expect(s.workspaceCount).toBe(6);
    expect(m.addWorkspace(s)).toBe(s);
  });

  it('switching shows a desktop and activates its front visible window', () => {
    let s = m.addWorkspace(openAll(['files', 'terminal', 'mail']));
    s = m.moveWindowToWorkspace(s, 1, 2);
    s = m.moveWindowToWorkspace(s, 2, 2);
    s = m.switchWorkspace(s, 2);
    expect(s).toMatchObject({ activeWorkspaceId: 2, activeWindowId: 2 });
    expect(m.switchWorkspace(s, 3)).toBe(s);
    expect(m.switchWorkspace(s, 0)).toBe(s);
  });

  it('removing desktop 1 of three moves windows down', () => {
    let s = m.addWorkspace(m.addWorkspace(openAll(['files', 'terminal', 'mail'])));
    s = m.moveWindowToWorkspace(s, 2, 2);
    s = m.moveWindowToWorkspace(s, 3, 3);
    s = m.switchWorkspace(s, 3);
    s = m.removeWorkspace(s, 1);
    expect(s.windows.map((w) => w.workspaceId)).toEqual([1, 1, 2]);
    expect(s).toMatchObject({ workspaceCount: 2, activeWorkspaceId: 2, activeWindowId: 3 });
  });

  it('removing a middle desktop moves its windows to the one before', () => {
    let s = m.addWorkspace(m.addWorkspace(openAll(['files', 'terminal'])));
    s = m.moveWindowToWorkspace(s, 1, 2);
    s = m.moveWindowToWorkspace(s, 2, 3);
    s = m.removeWorkspace(s, 2);
    expect(s.windows.map((w) => w.workspaceId)).toEqual([1, 2]);
  });

  it.each([0, 4, 1.5])('ignores removing desktop %s', (n) => {
    const s = m.addWorkspace(m.addWorkspace(m.initialWindowState()));
    expect(m.removeWorkspace(s, n)).toBe(s);
  });

  it('never removes the last desktop', () => {
    const s = m.initialWindowState();
    expect(m.removeWorkspace(s, 1)).toBe(s);
  });
});

describe('blocking', () => {
  it('stores sorted unique lists and closes the windows of blocked apps', () => {
    let s = openAll(['files', 'terminal', 'mail']);
    s = m.setBlockedApps(s, ['mail', 'files', 'mail']);
    expect(s.blockedAppIds).toEqual(['files', 'mail']);
    expect(s.windows.map((w) => w.appId)).toEqual(['terminal']);
    expect(s.activeWindowId).toBeNull();
    s = m.setDeploymentHiddenAppIds(s, ['terminal']);
    expect(s.windows).toEqual([]);
    expect(m.effectiveBlockedAppIds(s, { modeBlockedAppIds: ['ipc-lab'] })).toEqual(['files', 'ipc-lab', 'mail', 'terminal']);
  });
});

describe('restoring a saved desktop', () => {
  const valid = (over: Record<string, unknown> = {}) => ({
    id: 4, appId: 'files', title: 'Files', x: 100, y: 80, width: 700, height: 450, zIndex: 12,
    minimized: false, maximized: false, workspaceId: 1, snapped: null, preSnapGeometry: null, ...over,
  });

  it('derives the counters from the kept records', () => {
    const s = m.replaceDesktopState(m.initialWindowState(), env(), {
      windows: [valid(), valid({ id: 9, appId: 'mail', zIndex: 15, workspaceId: 3 })],
      activeWindowId: 9,
    });
    expect(s).toMatchObject({ nextId: 10, nextZIndex: 16, cascadeOffset: 2, workspaceCount: 3, activeWindowId: 9, activeWorkspaceId: 1 });
  });

  it('starts the stacking at 10 when every saved z-index is lower', () => {
    const s = m.replaceDesktopState(m.initialWindowState(), env(), { windows: [valid({ zIndex: 3 })], activeWindowId: 1 });
    expect(s.nextZIndex).toBe(10);
    expect(s.activeWindowId).toBeNull();
  });

  it('fills in fields that older records lack', () => {
    const { workspaceId: _w, snapped: _s, preSnapGeometry: _p, ...old } = valid();
    const s = m.replaceDesktopState(m.initialWindowState(), env(), { windows: [old], activeWindowId: 4 });
    expect(s.windows[0]).toMatchObject({ workspaceId: 1, snapped: null, preSnapGeometry: null });
  });

  it.each([
    ['an unknown app', valid({ appId: 'gone' })],
    ['a blocked app', valid({ appId: 'terminal' })],
    ['a text id', valid({ id: '4' })],
    ['a zero id', valid({ id: 0 })],
    ['a missing title', valid({ title: undefined })],
    ['a text x', valid({ x: '100' })],
    ['an infinite width', valid({ width: Infinity })],
    ['a fractional z-index', valid({ zIndex: 12.5 })],
    ['a text flag', valid({ minimized: 'false' })],
    ['desktop 7', valid({ workspaceId: 7 })],
    ['a snap to the top', valid({ snapped: 'top' })],
    ['a broken pre-snap geometry', valid({ preSnapGeometry: { x: 1 } })],
    ['a list instead of a record', [1, 2]],
    ['null', null],
  ])('drops a record with %s', (_name, record) => {
    const start = m.setBlockedApps(m.initialWindowState(), ['terminal']);
    const s = m.replaceDesktopState(start, env(), { windows: [record, valid({ id: 20, appId: 'mail' })], activeWindowId: 20 });
    expect(s.windows.map((w) => w.id)).toEqual([20]);
  });

  it('keeps the first of two records with the same id', () => {
    const s = m.replaceDesktopState(m.initialWindowState(), env(), {
      windows: [valid(), valid({ appId: 'mail' })],
      activeWindowId: 4,
    });
    expect(s.windows.map((w) => w.appId)).toEqual(['files']);
  });

  it.each([
    ['far off to the left and below', { x: -3000, y: 5000, width: 700, height: 450 }, { x: 0, y: 350, width: 700, height: 450 }],
    ['larger than the screen', { x: 10, y: 10, width: 4000, height: 3000 }, { x: 0, y: 28, width: 1280, height: 772 }],
    ['smaller than a window may be', { x: 100, y: 100, width: 20, height: 10 }, { x: 100, y: 100, width: 300, height: 200 }],
  ])('brings geometry that is %s onto the screen', (_name, geometry, expected) => {
    const s = m.replaceDesktopState(m.initialWindowState(), env(), {
      windows: [valid({ ...geometry, preSnapGeometry: geometry })],
      activeWindowId: 4,
    });
    expect(s.windows[0]).toMatchObject(expected);
    expect(s.windows[0]!.preSnapGeometry).toEqual(expected);
  });

  it.each([['not an object', 'text'], ['windows not a list', { windows: 'x' }], ['nothing', undefined]])(
    'a saved value that is %s restores nothing',
    (_name, saved) => {
      const s = m.replaceDesktopState(m.initialWindowState(), env(), saved);
      expect(s.windows).toEqual([]);
      expect(s.nextId).toBe(1);
    },
  );
});
