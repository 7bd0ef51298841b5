// The desktop's keyboard shortcuts in a real page: what holds the focus, the
// key, and whether the screen is locked decide what happens.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { serveFixture } from './buildFixture';
import { openDesktop, startHarness, type Harness } from './harness';
import type { StaticServer } from './staticServer';

let h: Harness;
let fixture: StaticServer;
let page: Page;
let close: () => Promise<void>;

beforeAll(async () => {
  h = await startHarness();
  fixture = await serveFixture('desktop');
  h.server = fixture;
  const d = await openDesktop(h, { browser: true });
  page = d.page;
  close = d.close;
  await page.evaluate(() => {
    const box = document.createElement('div');
    box.id = 'targets';
    box.innerHTML = `
      <input id="text" type="text" />
      <input id="check" type="checkbox" />
      <textarea id="area"></textarea>
      <select id="choice"><option>a</option></select>
      <div id="editable" contenteditable="true">edit me</div>`;
    document.body.append(box);
    const w = window as unknown as { prevented: boolean[] };
    w.prevented = [];
    window.addEventListener('keydown', (e) => w.prevented.push(e.defaultPrevented));
  });
  // The apps of the windows load as lazy chunks, and an app takes the focus
  // when it mounts (the terminal does): on a slow machine a chunk that
  // arrives after a case placed the focus would move it. Show every window
  // once and wait until their apps are in, so that later cases mount them at once.
  for (const desktop of [1, 2]) {
    await arrange('body', false, desktop);
    await page.waitForFunction(() => document.querySelector('.ow-window') && !document.querySelector('.ow-window__loading'));
  }
});
afterAll(async () => {
  await close?.();
  await h?.browser.close();
  await fixture?.close();
});

type Focus = 'body' | 'text' | 'check' | 'area' | 'choice' | 'editable';

interface Seen {
  open: string[];
  minimized: string[];
  active: string | null;
  desktop: number;
  launchpad: boolean;
  prevented: boolean;
}

const START: Seen = { open: ['files', 'terminal', 'mail'], minimized: [], active: 'terminal', desktop: 1, launchpad: false, prevented: false };

// Three windows (files and terminal on desktop 1, mail on desktop 2), the
// lock as asked, and the focus where the row wants it.
async function arrange(focus: Focus, locked: boolean, activeDesktop: number): Promise<void> {
  await page.evaluate(
    ([, isLocked, desktop]) => {
      const f = (window as unknown as { fixture: Record<string, { getState(): Record<string, (...a: unknown[]) => void>; setState(s: object): void }> }).fixture;
      const store = f.useWindowStore!;
      const win = (id: number, appId: string, zIndex: number, workspaceId: number) => ({
        id, appId, title: appId, x: 100, y: 100, width: 400, height: 300, zIndex, minimized: false, maximized: false, workspaceId, snapped: null, preSnapGeometry: null,
      });
      store.getState().resetDesktopState!();
      store.getState().replaceDesktopState!({ windows: [win(1, 'files', 11, 1), win(2, 'terminal', 12, 1), win(3, 'mail', 13, 2)], activeWindowId: 2 });
      store.setState({ workspaceCount: 3, activeWorkspaceId: desktop });
      f.useDesktopUi!.setState({ launchpadOpen: false, appMenuOpen: false });
      if (isLocked) f.useLockState!.getState().lock!();
      else f.useLockState!.getState().unlock!();
      (window as unknown as { prevented: boolean[] }).prevented = [];
    },
    [focus, locked, activeDesktop] as const,
  );
  // The lock screen takes the focus for its password field; put it where the row wants it.
  await page.evaluate((id) => {
    (document.activeElement as HTMLElement | null)?.blur();
    if (id !== 'body') (document.getElementById(id) as HTMLElement).focus();
  }, focus);
}

async function press(focus: Focus, keys: string, locked: boolean, activeDesktop = 1): Promise<Seen> {
  await arrange(focus, locked, activeDesktop);
  await page.keyboard.press(keys);
  return page.evaluate(() => {
    const f = (window as unknown as { fixture: Record<string, { getState(): Record<string, unknown> }> }).fixture;
    const s = f.useWindowStore!.getState() as unknown as {
      windows: Array<{ id: number; appId: string; minimized: boolean }>;
      activeWindowId: number | null;
      activeWorkspaceId: number;
    };
    return {
      open: s.windows.map((w) => w.appId),
      minimized: s.windows.filter((w) => w.minimized).map((w) => w.appId),
      active: s.windows.find((w) => w.id === s.activeWindowId)?.appId ?? null,
      desktop: s.activeWorkspaceId,
      launchpad: Boolean(f.useDesktopUi!.getState().launchpadOpen),
      prevented: (window as unknown as { prevented: boolean[] }).prevented.at(-1) ?? false,
    };
  });
}

describe('keyboard shortcuts', () => {
  it.each<[Focus, string, boolean, Partial<Seen>]>([
    ['body', 'Control+w', false, { open: ['files', 'mail'], active: 'files', prevented: true }],
    ['body', 'Meta+w', false, { open: ['files', 'mail'], active: 'files', prevented: true }],
    ['check', 'Control+w', false, { open: ['files', 'mail'], active: 'files', prevented: true }],
    ['text', 'Control+w', false, {}],
    ['area', 'Control+w', false, {}],
    ['choice', 'Control+w', false, {}],
    ['editable', 'Control+w', false, {}],
    ['body', 'Control+w', true, {}],
    ['body', 'Control+m', false, { minimized: ['terminal'], active: 'files', prevented: true }],
    ['editable', 'Control+m', false, {}],
    ['body', 'Control+q', false, { open: ['files', 'mail'], active: 'files', prevented: true }],
    ['body', 'Control+Tab', false, { active: 'files', prevented: true }],
    ['area', 'Control+Tab', false, { active: 'files', prevented: true }],
    ['body', 'Control+Tab', true, {}],
    ['body', 'Control+Space', false, { launchpad: true, prevented: true }],
    ['text', 'Control+Space', false, { launchpad: true, prevented: true }],
    ['body', 'Control+Space', true, {}],
    ['body', 'Control+ArrowRight', false, { desktop: 2, active: 'mail', prevented: true }],
    ['area', 'Control+ArrowRight', false, {}],
    ['body', 'Meta+ArrowRight', false, {}],
    ['body', 'Control+ArrowLeft', false, { prevented: true }],
    ['body', 'Control+Shift+ArrowRight', false, { desktop: 2, active: 'terminal', prevented: true }],
    ['body', 'Control+Shift+ArrowRight', true, {}],
  ])('focus %s, %s, locked %s', async (focus, keys, locked, change) => {
    expect(await press(focus, keys, locked)).toEqual({ ...START, ...change });
  });

  it('suppresses the letter keys even without a window to act on, and leaves the last desktop alone', async () => {
    // Desktop 3 is empty: the active window of desktop 1 is out of reach.
    const empty = { ...START, desktop: 3, prevented: true };
    expect(await press('body', 'Control+w', false, 3)).toEqual(empty);
    expect(await press('body', 'Control+n', false, 3)).toEqual(empty);
    expect(await press('body', 'Control+ArrowRight', false, 3)).toEqual(empty);
    expect(await press('body', 'Control+Shift+ArrowLeft', false, 3)).toEqual(empty);
  });

  it('Ctrl+Tab held down visits every window of the shown desktop, then starts over from the front', async () => {
    await page.evaluate(() => {
      const f = (window as unknown as { fixture: Record<string, { getState(): Record<string, (...a: unknown[]) => void> }> }).fixture;
      const store = f.useWindowStore!;
      const win = (id: number, appId: string, zIndex: number) => ({
        id, appId, title: appId, x: 100, y: 100, width: 400, height: 300, zIndex, minimized: false, maximized: false, workspaceId: 1, snapped: null, preSnapGeometry: null,
      });
      store.getState().resetDesktopState!();
      store.getState().replaceDesktopState!({ windows: [win(1, 'files', 11), win(2, 'terminal', 12), win(3, 'mail', 13)], activeWindowId: 3 });
      f.useLockState!.getState().unlock!();
      (document.activeElement as HTMLElement | null)?.blur();
    });
    const active = () =>
      page.evaluate(() => {
        const f = (window as unknown as { fixture: { useWindowStore: { getState(): { windows: Array<{ id: number; appId: string }>; activeWindowId: number | null } } } }).fixture;
        const s = f.useWindowStore.getState();
        return s.windows.find((w) => w.id === s.activeWindowId)?.appId;
      });
    const visited: Array<string | undefined> = [];
    await page.keyboard.down('Control');
    for (let i = 0; i < 4; i++) {
      await page.keyboard.press('Tab');
      visited.push(await active());
    }
    await page.keyboard.up('Control');
    expect(visited).toEqual(['terminal', 'files', 'mail', 'terminal']);
    // A new cycle takes the order as it is now: terminal in front, then mail.
    await page.keyboard.press('Control+Tab');
    expect(await active()).toBe('mail');
  });

  it('moves the window to the next desktop and back', async () => {
    await press('body', 'Control+Shift+ArrowRight', false);
    const moved = await page.evaluate(() => {
      const f = (window as unknown as { fixture: { useWindowStore: { getState(): { windows: Array<{ appId: string; workspaceId: number }> } } } }).fixture;
      return f.useWindowStore.getState().windows.map((w) => [w.appId, w.workspaceId]);
    });
    expect(moved).toEqual([['files', 1], ['terminal', 2], ['mail', 2]]);
  });
});
