// Window gestures, snapping, desktops and restoring, in headless Chromium.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { boxOf, dragTitle, openDesktop, openFromLauncher, startHarness, windowOf, type Harness } from './harness';

const STATE_KEY = 'orlinde-workspace-window-state-v1';

let h: Harness;
beforeAll(async () => {
  h = await startHarness();
});
afterAll(async () => {
  await h?.close();
});

interface SavedWindow {
  id: number;
  appId: string;
  x: number;
  y: number;
  width: number;
  height: number;
  minimized: boolean;
  maximized: boolean;
  workspaceId: number;
  snapped: string | null;
  zIndex: number;
}

function saved(text: string | null | undefined): { windows: SavedWindow[]; activeWindowId: number | null } {
  if (!text) throw new Error('nothing saved');
  return JSON.parse(text);
}

describe.each([
  ['in a plain browser', { browser: true }],
  ['in the shell', {}],
])('window frames %s', (_name, options) => {
  it('opens an app in its own lazily loaded window', async () => {
    const d = await openDesktop(h, options);
    const scripts = () => d.page.evaluate(() => performance.getEntriesByType('resource').map((e) => e.name).filter((n) => n.endsWith('.js')));
    expect((await scripts()).some((n) => n.includes('Calculator'))).toBe(false);
    await openFromLauncher(d.page, 'calculator');
    const win = windowOf(d.page, 'calculator');
    await expect.poll(() => win.getByTestId('calculator-display').textContent(), { timeout: 10_000 }).toBe('0');
    expect(await win.locator('.ow-window__title').textContent()).toBe('Calculator');
    expect(await boxOf(d.page, 'calculator')).toEqual({ x: 80, y: 60, width: 280, height: 400 });
    expect((await scripts()).some((n) => /\/assets\/CalculatorApp-[^/]+\.js$/.test(n))).toBe(true);
    await d.close();
  });
});

describe('new windows', () => {
  it.each([
    ['1280 × 800, sixth in the cascade', { width: 1280, height: 800 }, ['files', 'terminal', 'tasks', 'paint', 'sheets']],
    ['900 × 600', { width: 900, height: 600 }, []],
  ])('on %s lie wholly inside the desktop area, with the resize handle in reach', async (_name, viewport, before) => {
    const d = await openDesktop(h, { viewport });
    for (const appId of before) await openFromLauncher(d.page, appId);
    await openFromLauncher(d.page, 'mail');
    const box = await boxOf(d.page, 'mail');
    expect(box.x).toBeGreaterThanOrEqual(0);
    expect(box.y).toBeGreaterThanOrEqual(28);
    expect(box.x + box.width).toBeLessThanOrEqual(viewport.width);
    // The dock keeps its icons plus 32 pixels at the bottom.
    expect(box.y + box.height).toBeLessThanOrEqual(viewport.height - 80);
    const handle = await d.page.evaluate(([x, y]) => document.elementFromPoint(x!, y!)?.className, [box.x + box.width - 4, box.y + box.height - 4]);
    expect(handle).toBe('ow-window__resize');
    await d.close();
  });
});

describe('moving', () => {
  it('a drag moves the window and saves once; a press without movement changes nothing', async () => {
    const d = await openDesktop(h);
    await openFromLauncher(d.page, 'files');
    const writesBefore = (await d.writesOf(STATE_KEY)).length;

    // press and release, and a 2-pixel wobble below the drag threshold
    await dragTitle(d.page, 'files', 0, 0);
    await dragTitle(d.page, 'files', 2, -2);
    expect(await d.writesOf(STATE_KEY)).toHaveLength(writesBefore);
    expect(await boxOf(d.page, 'files')).toMatchObject({ x: 80, y: 60 });

    await dragTitle(d.page, 'files', 150, 90);
    expect(await boxOf(d.page, 'files')).toMatchObject({ x: 230, y: 150 });
    const writes = await d.writesOf(STATE_KEY);
    expect(writes).toHaveLength(writesBefore + 1);
    expect(saved(writes.at(-1)).windows[0]).toMatchObject({ x: 230, y: 150 });
    await d.close();
  });

  it('keeps the title bar below the top bar and within reach', async () => {
    const d = await openDesktop(h);
    await openFromLauncher(d.page, 'files');
    await dragTitle(d.page, 'files', 0, 0, { to: { x: 400, y: 5 } });
    expect((await boxOf(d.page, 'files')).y).toBe(28);
    await dragTitle(d.page, 'files', 0, 0, { to: { x: 1200, y: 790 } });
    const box = await boxOf(d.page, 'files');
    expect(box.x).toBeLessThanOrEqual(1280 - 50);
    expect(box.y).toBe(800 - 50);
    await d.close();
  });

  it('follows the pointer during the drag and announces every frame', async () => {
    const d = await openDesktop(h);
    await openFromLauncher(d.page, 'files');
    await d.page.evaluate(() => {
      (window as unknown as { layout: number[] }).layout = [];
      window.addEventListener('orlinde:window-layout-changed', (e) =>
        (window as unknown as { layout: number[] }).layout.push((e as CustomEvent).detail.windowId));
    });
    const box = await boxOf(d.page, 'files');
    await d.page.mouse.move(box.x + 300, box.y + 20);
    await d.page.mouse.down();
    await d.page.mouse.move(box.x + 400, box.y + 120, { steps: 5 });
    await expect.poll(async () => (await boxOf(d.page, 'files')).x).toBe(180);
    expect(saved(await d.storage(STATE_KEY)).windows[0]).toMatchObject({ x: 80, y: 60 });
    await d.page.mouse.up();
    const layout = await d.page.evaluate(() => (window as unknown as { layout: number[] }).layout);
    expect(layout.length).toBeGreaterThan(0);
    expect(new Set(layout)).toEqual(new Set([1]));
    await d.close();
  });
});

describe('resizing', () => {
  it('resizes from the corner with a minimum, saving once', async () => {
    const d = await openDesktop(h);
    await openFromLauncher(d.page, 'files');
    const writesBefore = (await d.writesOf(STATE_KEY)).length;
    const box = await boxOf(d.page, 'files');
    const corner = { x: box.x + box.width - 5, y: box.y + box.height - 5 };

    await d.page.mouse.move(corner.x, corner.y);
    await d.page.mouse.down();
    await d.page.mouse.up();
    expect(await d.writesOf(STATE_KEY)).toHaveLength(writesBefore);

    await d.page.mouse.move(corner.x, corner.y);
    await d.page.mouse.down();
    await d.page.mouse.move(corner.x + 100, corner.y + 50, { steps: 6 });
    await d.page.mouse.up();
    expect(await boxOf(d.page, 'files')).toMatchObject({ width: 800, height: 500 });
    expect(await d.writesOf(STATE_KEY)).toHaveLength(writesBefore + 1);

    const now = await boxOf(d.page, 'files');
    await d.page.mouse.move(now.x + now.width - 5, now.y + now.height - 5);
    await d.page.mouse.down();
    await d.page.mouse.move(now.x + 10, now.y + 10, { steps: 6 });
    await d.page.mouse.up();
    expect(await boxOf(d.page, 'files')).toMatchObject({ width: 300, height: 200 });
    expect(saved(await d.storage(STATE_KEY)).windows[0]).toMatchObject({ width: 300, height: 200 });
    await d.close();
  });
});

describe('snapping', () => {
  it('previews the half, snaps on release, and dragging away restores the earlier size', async () => {
    const d = await openDesktop(h);
    await openFromLauncher(d.page, 'files');
    const box = await boxOf(d.page, 'files');
    await d.page.mouse.move(box.x + 300, box.y + 20);
    await d.page.mouse.down();
    await d.page.mouse.move(3, 300, { steps: 8 });
    await expect.poll(() => d.page.getByTestId('snap-preview').getAttribute('data-side')).toBe('left');
    expect(await d.page.getByTestId('snap-preview').boundingBox()).toEqual({ x: 4, y: 32, width: 632, height: 684 });
    await d.page.mouse.up();
    await expect.poll(() => d.page.getByTestId('snap-preview').count()).toBe(0);
    expect(await boxOf(d.page, 'files')).toEqual({ x: 0, y: 28, width: 640, height: 692 });

    await dragTitle(d.page, 'files', 0, 0, { to: { x: 1278, y: 300 } });
    expect(await boxOf(d.page, 'files')).toEqual({ x: 640, y: 28, width: 640, height: 692 });
    expect(saved(await d.storage(STATE_KEY)).windows[0]).toMatchObject({ snapped: 'right' });

    await dragTitle(d.page, 'files', -300, 200);
    expect(await boxOf(d.page, 'files')).toMatchObject({ width: 700, height: 450 });
    expect(saved(await d.storage(STATE_KEY)).windows[0]).toMatchObject({ snapped: null });
    await d.close();
  });
});

describe('minimise, maximise, close', () => {
  it('works from the title-bar buttons and by double click', async () => {
    const d = await openDesktop(h);
    await openFromLauncher(d.page, 'files');
    await openFromLauncher(d.page, 'terminal');
    const files = windowOf(d.page, 'files');

    await files.locator('.ow-window__titlebar').dblclick({ position: { x: 300, y: 20 } });
    expect(await boxOf(d.page, 'files')).toEqual({ x: 0, y: 28, width: 1280, height: 692 });
    expect(await files.getByRole('button', { name: 'Restore' }).count()).toBe(1);
    await files.getByRole('button', { name: 'Restore' }).click();
    expect(await boxOf(d.page, 'files')).toMatchObject({ x: 80, y: 60, width: 700 });

    await files.getByRole('button', { name: 'Minimize' }).click();
    await expect.poll(() => files.isVisible()).toBe(false);
    expect(await d.page.getByTestId('active-title').textContent()).toBe('Terminal');
    await openFromLauncher(d.page, 'files');
    await expect.poll(() => files.isVisible()).toBe(true);
    expect(await d.page.getByTestId('active-title').textContent()).toBe('Files');

    await files.getByRole('button', { name: 'Close' }).click();
    expect(await files.count()).toBe(0);
    expect(await d.page.getByTestId('active-title').textContent()).toBe('Terminal');
    await d.close();
  });

  it('a press in the frame raises the window, a press on a button does not', async () => {
    const d = await openDesktop(h);
    await openFromLauncher(d.page, 'files');
    await openFromLauncher(d.page, 'terminal');
    const z = async (app: string) => Number(await windowOf(d.page, app).evaluate((el) => (el as HTMLElement).style.zIndex));
    // Press on a title-bar button of the window behind, released elsewhere (no click).
    const button = await windowOf(d.page, 'files').getByRole('button', { name: 'Minimize' }).boundingBox();
    await d.page.mouse.move(button!.x + 6, button!.y + 6);
    await d.page.mouse.down();
    await d.page.mouse.move(600, 700);
    await d.page.mouse.up();
    expect(await z('terminal')).toBeGreaterThan(await z('files'));
    expect(await d.page.getByTestId('active-title').textContent()).toBe('Terminal');

    await windowOf(d.page, 'files').locator('.ow-window__titlebar').click({ position: { x: 300, y: 20 } });
    expect(await z('files')).toBeGreaterThan(await z('terminal'));
    expect(await d.page.getByTestId('active-title').textContent()).toBe('Files');
    await d.close();
  });
});

describe('maximized windows', () => {
  it('a press on the title bar of a maximized window behind brings it forward', async () => {
    const d = await openDesktop(h);
    await openFromLauncher(d.page, 'files');
    await windowOf(d.page, 'files').getByRole('button', { name: 'Maximize' }).click();
    await openFromLauncher(d.page, 'terminal');
    await d.page.mouse.click(900, 45);
    expect(await d.page.getByTestId('active-title').textContent()).toBe('Files');
    expect(await boxOf(d.page, 'files')).toEqual({ x: 0, y: 28, width: 1280, height: 692 });
    await d.close();
  });
});

describe('desktops', () => {
  it('shows only the windows of the shown desktop and keeps apps running on others', async () => {
    const d = await openDesktop(h);
    await openFromLauncher(d.page, 'files');
    for (let i = 0; i < 5; i++) await d.page.getByRole('button', { name: 'Add workspace' }).click();
    expect(await d.page.getByRole('button', { name: /^Desktop \d$/ }).count()).toBe(6);
    expect(await d.page.getByRole('button', { name: 'Add workspace' }).count()).toBe(0);

    await d.page.getByRole('button', { name: 'Desktop 3' }).click();
    expect(await windowOf(d.page, 'files').isVisible()).toBe(false);
    expect(await windowOf(d.page, 'files').getByTestId('files-app').count()).toBe(1);
    expect(await d.page.getByTestId('active-title').count()).toBe(0);
    await openFromLauncher(d.page, 'terminal');
    expect(saved(await d.storage(STATE_KEY)).windows.find((w) => w.appId === 'terminal')).toMatchObject({ workspaceId: 3 });

    // Opening an app whose window is on desktop 1 focuses it without switching.
    await openFromLauncher(d.page, 'terminal');
    await d.page.getByTestId('launcher-toggle').click();
    await d.page.getByTestId('launch-files').click();
    expect(await d.page.getByRole('button', { name: 'Desktop 3' }).getAttribute('aria-pressed')).toBe('true');
    expect(saved(await d.storage(STATE_KEY)).activeWindowId).toBe(1);

    // Removing desktop 1 moves its windows down.
    await d.page.getByRole('button', { name: 'Desktop 1' }).click({ button: 'right' });
    expect(await d.page.getByRole('button', { name: /^Desktop \d$/ }).count()).toBe(5);
    const ws = saved(await d.storage(STATE_KEY)).windows.map((w) => [w.appId, w.workspaceId]);
    expect(ws).toEqual([['files', 1], ['terminal', 2]]);
    await d.close();
  });
});

describe('restart', () => {
  it('comes back after a reload with geometry, state and desktops', async () => {
    const d = await openDesktop(h);
    await openFromLauncher(d.page, 'files');
    await openFromLauncher(d.page, 'terminal');
    await dragTitle(d.page, 'files', 100, 100);
    await windowOf(d.page, 'terminal').getByRole('button', { name: 'Minimize' }).click();
    const before = saved(await d.storage(STATE_KEY));

    await d.page.reload();
    await d.page.getByTestId('product-name').waitFor();
    await windowOf(d.page, 'files').waitFor();
    expect(await boxOf(d.page, 'files')).toMatchObject({ x: 180, y: 160, width: 700, height: 450 });
    expect(await windowOf(d.page, 'terminal').isVisible()).toBe(false);
    expect(saved(await d.storage(STATE_KEY))).toEqual(before);

    // A new window after the restore gets a fresh id and goes in front.
    await openFromLauncher(d.page, 'mail');
    const after = saved(await d.storage(STATE_KEY));
    const mail = after.windows.find((w) => w.appId === 'mail')!;
    expect(mail.id).toBe(3);
    expect(mail.zIndex).toBeGreaterThan(Math.max(...before.windows.map((w) => w.zIndex)));
    await d.close();
  });

  it('drops saved records it cannot trust and still starts', async () => {
    const state = {
      windows: [
        { id: 1, appId: 'files', title: 'Files', x: -5000, y: 9000, width: 700, height: 450, zIndex: 11, minimized: false, maximized: false, workspaceId: 2, snapped: null, preSnapGeometry: null },
        { id: 1, appId: 'mail', title: 'Mail', x: 10, y: 40, width: 700, height: 450, zIndex: 12, minimized: false, maximized: false },
        { id: 2, appId: 'no-such-app', title: 'X', x: 10, y: 40, width: 10, height: 10, zIndex: 13, minimized: false, maximized: false },
        { id: 3, appId: 'terminal', title: 'Terminal', x: 'left', y: 40, width: 700, height: 450, zIndex: 14, minimized: false, maximized: false },
        'garbage',
      ],
      activeWindowId: 1,
    };
    const d = await openDesktop(h, { storage: { [STATE_KEY]: JSON.stringify(state) } });
    expect(await d.page.getByRole('button', { name: /^Desktop \d$/ }).count()).toBe(2);
    await d.page.getByRole('button', { name: 'Desktop 2' }).click();
    await windowOf(d.page, 'files').waitFor();
    expect(await boxOf(d.page, 'files')).toMatchObject({ x: 0, y: 350 });
    expect(await d.page.locator('.ow-window').count()).toBe(1);
    await d.close();
  });

  it.each([['unparsable', '{windows:'], ['not a list', '{"windows":5}']])('starts empty from an %s saved value', async (_n, value) => {
    const d = await openDesktop(h, { storage: { [STATE_KEY]: value } });
    expect(await d.page.locator('.ow-window').count()).toBe(0);
    await openFromLauncher(d.page, 'files');
    await d.close();
  });
});

describe('blocked apps', () => {
  it.each([
    ['local', false],
    ['server', true],
  ])('in %s mode the server-only apps are listed: %s', async (mode, listed) => {
    const d = await openDesktop(h, {
      results: { native_get_runtime_context: { value: { homeDirectory: '/home/t', platform: 'linux', hostname: null, userName: 't', shellMode: mode } } },
    });
    await d.page.getByTestId('launcher-toggle').click();
    for (const app of ['admin-console', 'hello-workspace', 'ipc-lab']) {
      expect(await d.page.getByTestId(`launch-${app}`).count()).toBe(listed ? 1 : 0);
    }
    expect(await d.page.locator('.ow-launchpad__app').count()).toBe(listed ? 25 : 22);
    await d.close();
  });
});

describe('narrow layout', () => {
  it.each([
    [768, true],
    [769, false],
  ])('at %i pixels wide the one-window layout is %s', async (width, narrow) => {
    const d = await openDesktop(h, { viewport: { width, height: 800 } });
    await openFromLauncher(d.page, 'files');
    await openFromLauncher(d.page, 'terminal');
    if (narrow) {
      expect(await boxOf(d.page, 'terminal')).toEqual({ x: 0, y: 28, width, height: 800 - 28 - 56 });
      expect(await windowOf(d.page, 'files').isVisible()).toBe(false);
      expect(await windowOf(d.page, 'terminal').locator('.ow-window__titlebar').count()).toBe(0);
      expect(await windowOf(d.page, 'terminal').locator('.ow-window__resize').count()).toBe(0);
    } else {
      expect(await windowOf(d.page, 'files').isVisible()).toBe(true);
      expect(await boxOf(d.page, 'terminal')).toEqual({ x: 110, y: 90, width: 600, height: 400 });
    }
    await d.close();
  });
});
