import { describe, expect, it } from 'vitest';
import { focusWindow, initialWindowState, type WindowRecord, type WindowState } from '../windows/windowModel';
import { eventOnDay, eventTimeRange, formatClock, formatDayLine, monthGrid, type DayEvent } from './clock';
import { committedLabel, parseIcons, snapToGrid, sortedIcons, withShortcut, type DesktopIcon } from './desktopIcons';
import { launchpadEntries, LAUNCHPAD_APPS } from './launchpadApps';
import { focusKindOf, nextInCycle, runShortcut, shortcutFor, type ShortcutAction, type ShortcutTarget } from './shortcuts';

describe('clock', () => {
  it.each([
    [new Date(2026, 0, 5, 9, 7), 'Mon Jan 5 09:07'],
    [new Date(2026, 2, 1, 0, 5), 'Sun Mar 1 00:05'],
    [new Date(2026, 11, 31, 23, 59, 59), 'Thu Dec 31 23:59'],
  ])('%s reads %s', (date, text) => {
    expect(formatClock(date)).toBe(text);
  });

  it('names the day line with weekday, short month and day', () => {
    expect(formatDayLine(new Date(2026, 2, 1))).toBe('Sun, Mar 1');
  });
});

describe('month grid', () => {
  const key = (d: Date) => `${d.getMonth() + 1}/${d.getDate()}`;
  it.each([
    // March 2026 starts on a Sunday and ends on a Tuesday: six weeks.
    [2026, 2, '2/23', '4/5', 42],
    // February 2021 starts on a Monday and ends on a Sunday: exactly four weeks.
    [2021, 1, '2/1', '2/28', 28],
    // June 2025 starts on a Sunday, ends on a Monday.
    [2025, 5, '5/26', '7/6', 42],
  ])('%i-%i runs from %s to %s in whole weeks', (year, month, first, last, count) => {
    const days = monthGrid(year, month);
    expect(key(days[0]!)).toBe(first);
    expect(key(days[days.length - 1]!)).toBe(last);
    expect(days).toHaveLength(count);
    expect(days[0]!.getDay()).toBe(1);
    expect(days[days.length - 1]!.getDay()).toBe(0);
  });

  it('crosses a daylight-saving change without losing or repeating a day', () => {
    const days = monthGrid(2026, 9).map(key);
    expect(new Set(days).size).toBe(days.length);
  });
});

describe('date menu events', () => {
  const day = new Date(2026, 4, 12);
  const ev = (start: Date, end: Date, allDay = false): DayEvent => ({ calendarColor: '#f00', summary: 'x', start, end, allDay });
  it.each([
    ['an all-day event', ev(new Date(2026, 4, 12), new Date(2026, 4, 13), true), 'All day'],
    ['an event covering the whole day', ev(new Date(2026, 4, 11, 22), new Date(2026, 4, 13, 1)), 'All day'],
    ['a timed event', ev(new Date(2026, 4, 12, 9, 0), new Date(2026, 4, 12, 10, 30)), '09:00 – 10:30'],
  ])('%s shows %s', (_name, e, text) => {
    expect(eventTimeRange(e, day)).toBe(text);
  });

  it.each([
    ['ending at midnight', ev(new Date(2026, 4, 11, 20), new Date(2026, 4, 12)), false],
    ['starting at midnight', ev(new Date(2026, 4, 12), new Date(2026, 4, 12, 1)), true],
    ['without duration, that day', ev(new Date(2026, 4, 12, 8), new Date(2026, 4, 12, 8)), true],
    ['on the next day', ev(new Date(2026, 4, 13), new Date(2026, 4, 13, 2)), false],
  ])('an event %s touches the day: %s', (_name, e, on) => {
    expect(eventOnDay(e, day)).toBe(on);
  });
});

describe('desktop icons', () => {
  it.each([
    [130, 10, 90, 36],
    [44, 39, 0, 36],
    [46, 121, 90, 160],
    [1174, 80, 1170, 80],
  ])('dropped at (%i, %i) lands on (%i, %i)', (x, y, gx, gy) => {
    expect(snapToGrid(x, y)).toEqual({ x: gx, y: gy });
  });

  it('adds shortcuts in the right column, each below the lowest icon', () => {
    const one = withShortcut([], 'files', 'Files', 1280, 1000);
    expect(one).toEqual([{ id: 'dt-files-1000', label: 'Files', type: 'app-shortcut', appId: 'files', x: 1174, y: 80 }]);
    const two = withShortcut([...one, { id: 'f', label: 'Docs', type: 'folder', path: '/d', x: 10, y: 400 }], 'mail', 'Mail', 1000, 2000);
    expect(two[2]).toMatchObject({ id: 'dt-mail-2000', x: 894, y: 480 });
  });

  it('sorts into one column in list order', () => {
    const icons = withShortcut(withShortcut([], 'a', 'A', 800, 1), 'b', 'B', 800, 2).map((i) => ({ ...i, x: 5, y: 700 }));
    expect(sortedIcons(icons, 1280).map((i) => [i.x, i.y])).toEqual([[1174, 44], [1174, 124]]);
  });

  it('keeps only well-formed stored records', () => {
    const good: DesktopIcon = { id: 'dt-files-1', label: 'Files', type: 'app-shortcut', appId: 'files', x: 1, y: 2 };
    expect(parseIcons([good, { ...good, x: 'left' }, { ...good, type: 'link' }, null, 'x'])).toEqual([good]);
    expect(parseIcons({ icons: [good] })).toEqual([]);
  });

  it.each([['  Notes ', 'Notes'], ['   ', null], ['', null]])('a rename to %j commits %j', (text, label) => {
    expect(committedLabel(text)).toBe(label);
  });
});

describe('keyboard shortcuts', () => {
  const k = (key: string, mods: Partial<Record<'ctrlKey' | 'metaKey' | 'shiftKey', boolean>> = { ctrlKey: true }) => ({
    key,
    ctrlKey: false,
    metaKey: false,
    shiftKey: false,
    ...mods,
  });
  it.each<[string, ReturnType<typeof k>, 'text' | 'other', boolean, ShortcutAction | null]>([
    ['Ctrl+W', k('w'), 'other', false, 'close-window'],
    ['Meta+W', k('w', { metaKey: true }), 'other', false, 'close-window'],
    ['Ctrl+Shift+W (capital letter)', k('W', { ctrlKey: true, shiftKey: true }), 'other', false, 'close-window'],
    ['Ctrl+W while typing', k('w'), 'text', false, null],
    ['Ctrl+W while locked', k('w'), 'other', true, null],
    ['W alone', k('w', {}), 'other', false, null],
    ['Ctrl+M', k('m'), 'other', false, 'minimize-window'],
    ['Ctrl+Q', k('q'), 'other', false, 'close-app'],
    ['Ctrl+N', k('n'), 'other', false, 'open-app'],
    ['Ctrl+Space while typing', k(' '), 'text', false, 'toggle-launchpad'],
    ['Ctrl+Tab while typing', k('Tab'), 'text', false, 'next-window'],
    ['Ctrl+Tab while locked', k('Tab'), 'other', true, null],
    ['Ctrl+Right', k('ArrowRight'), 'other', false, 'next-desktop'],
    ['Ctrl+Left', k('ArrowLeft'), 'other', false, 'previous-desktop'],
    ['Meta+Right', k('ArrowRight', { metaKey: true }), 'other', false, null],
    ['Ctrl+Meta+Right', k('ArrowRight', { ctrlKey: true, metaKey: true }), 'other', false, null],
    ['Ctrl+Shift+Right', k('ArrowRight', { ctrlKey: true, shiftKey: true }), 'other', false, 'move-window-next-desktop'],
    ['Ctrl+Shift+Left', k('ArrowLeft', { ctrlKey: true, shiftKey: true }), 'other', false, 'move-window-previous-desktop'],
    ['Ctrl+Right while typing', k('ArrowRight'), 'text', false, null],
    ['Ctrl+X', k('x'), 'other', false, null],
  ])('%s', (_name, input, focus, locked, action) => {
    const found = shortcutFor(input, focus, locked);
    expect(found?.action ?? null).toBe(action);
    if (found) expect(found.preventDefault).toBe(true);
  });

  it.each([
    [{ tagName: 'INPUT', type: 'text' }, 'text'],
    [{ tagName: 'INPUT', type: 'password' }, 'text'],
    [{ tagName: 'INPUT', type: 'checkbox' }, 'other'],
    [{ tagName: 'TEXTAREA' }, 'text'],
    [{ tagName: 'SELECT' }, 'text'],
    [{ tagName: 'DIV', isContentEditable: true }, 'text'],
    [{ tagName: 'DIV', isContentEditable: false }, 'other'],
    [null, 'other'],
  ])('focus on %j counts as %s', (el, kind) => {
    expect(focusKindOf(el as unknown as EventTarget)).toBe(kind);
  });

  const win = (id: number, z: number, extra: Partial<WindowRecord> = {}): WindowRecord => ({
    id, appId: `app${id}`, title: `App ${id}`, x: 0, y: 0, width: 300, height: 200, zIndex: z,
    minimized: false, maximized: false, workspaceId: 1, snapped: null, preSnapGeometry: null, ...extra,
  });
  const state = (windows: WindowRecord[], active: number | null, more: Partial<WindowState> = {}): WindowState => ({
    ...initialWindowState(), windows, activeWindowId: active, workspaceCount: 3, ...more,
  });

  it.each([
    ['front to back after the active one', state([win(1, 11), win(2, 13), win(3, 12)], 2), 3],
    ['wrapping from the back', state([win(1, 11), win(2, 13), win(3, 12)], 1), 2],
    ['skipping minimized and other desktops', state([win(1, 11), win(2, 13, { minimized: true }), win(3, 12, { workspaceId: 2 }), win(4, 10)], 1), 4],
    ['nothing with one visible window', state([win(1, 11), win(2, 13, { minimized: true })], 1), undefined],
    ['the front one when none is active', state([win(1, 11), win(2, 13)], null), 2],
  ])('Ctrl+Tab focuses %s', (_name, s, next) => {
    expect(nextInCycle(s, null)?.id).toBe(next);
  });

  it('Ctrl+Tab held down visits every window once, in the order it found them', () => {
    let s = state([win(1, 13), win(2, 12), win(3, 11)], 1);
    let held: number[] | null = null;
    const visited: number[] = [];
    for (let press = 0; press < 3; press++) {
      const next: { id: number; order: number[] } = nextInCycle(s, held)!;
      held = next.order;
      s = focusWindow(s, next.id);
      visited.push(next.id);
    }
    expect(visited).toEqual([2, 3, 1]);
    // A window closed during the cycle drops out, one opened comes last.
    expect(nextInCycle(state([win(1, 13), win(3, 11), win(4, 14)], 1), [1, 2, 3])).toEqual({ id: 3, order: [1, 3, 4] });
  });

  function run(action: ShortcutAction, s: WindowState) {
    const calls: string[] = [];
    const t: ShortcutTarget = {
      state: () => s,
      closeWindow: (id) => calls.push(`close ${id}`),
      minimizeWindow: (id) => calls.push(`minimize ${id}`),
      openApp: (id) => calls.push(`open ${id}`),
      focusWindow: (id) => calls.push(`focus ${id}`),
      switchWorkspace: (n) => calls.push(`show ${n}`),
      moveWindowToWorkspace: (id, n) => calls.push(`move ${id} ${n}`),
      toggleLaunchpad: () => calls.push('launchpad'),
      heldCycle: () => null,
      holdCycle: () => {},
    };
    runShortcut(action, t);
    return calls;
  }

  it.each<[string, ShortcutAction, WindowState, string[]]>([
    ['Ctrl+Q closes every window of the app', 'close-app', state([win(1, 11), win(2, 12, { appId: 'app1', workspaceId: 2 }), win(3, 13)], 1), ['close 1', 'close 2']],
    ['Ctrl+W with a minimized active window does nothing', 'close-window', state([win(1, 11, { minimized: true })], 1), []],
    ['Ctrl+Right on the last desktop does nothing', 'next-desktop', state([], null, { activeWorkspaceId: 3 }), []],
    ['Ctrl+Left on desktop 2 shows desktop 1', 'previous-desktop', state([], null, { activeWorkspaceId: 2 }), ['show 1']],
    ['Ctrl+Shift+Right with no active window does nothing', 'move-window-next-desktop', state([win(1, 11)], null), []],
    ['Ctrl+Shift+Right moves the window and shows its desktop', 'move-window-next-desktop', state([win(1, 11)], 1), ['move 1 2', 'show 2', 'focus 1']],
    ['Ctrl+Shift+Left on desktop 1 does nothing', 'move-window-previous-desktop', state([win(1, 11)], 1), []],
    ['Ctrl+N brings the app forward', 'open-app', state([win(1, 11)], 1), ['open app1']],
  ])('%s', (_name, action, s, calls) => {
    expect(run(action, s)).toEqual(calls);
  });
});

describe('launchpad', () => {
  const e = (id: string, label: string) => ({ id, label });
  it('lists the 25 built-in apps', () => {
    expect(LAUNCHPAD_APPS).toHaveLength(25);
    expect(LAUNCHPAD_APPS).not.toContain('collabora');
    expect(LAUNCHPAD_APPS).not.toContain('image-viewer');
  });

  it('sorts by label, leaves out blocked apps, and puts the dock first in the narrow layout', () => {
    const builtIn = [e('files', 'Files'), e('mail', 'Mail'), e('chat', 'Chat'), e('admin-console', 'Admin Console')];
    const web = [e('wiki', 'wiki')];
    const blocked = new Set(['admin-console']);
    expect(launchpadEntries(builtIn, web, blocked, null, 'en').map((a) => a.id)).toEqual(['chat', 'files', 'mail', 'wiki']);
    expect(launchpadEntries(builtIn, web, blocked, ['mail', 'admin-console', 'gone', 'files'], 'en').map((a) => a.id)).toEqual(['mail', 'files', 'chat', 'wiki']);
  });
});
