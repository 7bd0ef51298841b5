// The dock: items, reordering by drag, menus, edges, and the Calendar drop target.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { boxOf, openDesktop, openFromLauncher, startHarness, windowOf, type Harness } from './harness';

const APPS_KEY = 'orlinde-workspace-dock-apps-v1';

let h: Harness;
beforeAll(async () => {
  h = await startHarness();
});
afterAll(async () => {
  await h?.close();
});

const dockIds = (page: Page) =>
  page.locator('[data-testid="dock"] [data-testid^="dock-"]:not([data-testid^="dock-running"])').evaluateAll((els) =>
    els.map((e) => e.getAttribute('data-testid')!.slice('dock-'.length)).filter((id) => id !== 'insert'),
  );

async function centre(page: Page, appId: string) {
  const box = (await page.getByTestId(`dock-${appId}`).boundingBox())!;
  return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
}

describe('dock', () => {
  it('shows the pinned apps and which of them run; a click opens or finds the app', async () => {
    const d = await openDesktop(h);
    expect(await dockIds(d.page)).toEqual(['files', 'browser', 'mail', 'letters', 'sheets', 'slides']);
    const dock = (await d.page.getByTestId('dock').boundingBox())!;
    expect(dock.height).toBe(48 + 24);
    expect(800 - (dock.y + dock.height)).toBe(8);
    await d.page.getByTestId('dock-mail').click();
    await windowOf(d.page, 'mail').waitFor();
    expect(await d.page.getByTestId('dock-running-mail').count()).toBe(1);
    expect(await d.page.getByTestId('dock-running-files').count()).toBe(0);

    // A window on another desktop: the click shows that desktop.
    await d.page.getByRole('button', { name: 'Add workspace' }).click();
    await d.page.getByRole('button', { name: 'Desktop 2' }).click();
    await d.page.getByTestId('dock-mail').click();
    expect(await d.page.getByRole('button', { name: 'Desktop 1' }).getAttribute('aria-pressed')).toBe('true');
    expect(await windowOf(d.page, 'mail').isVisible()).toBe(true);
    await d.close();
  });

  it('reorders by dragging, marking the insertion point; a drop on its own place changes nothing', async () => {
    const d = await openDesktop(h);
    const from = await centre(d.page, 'files');
    const mail = await centre(d.page, 'mail');
    await d.page.mouse.move(from.x, from.y);
    await d.page.mouse.down();
    await d.page.mouse.move(mail.x + 10, mail.y, { steps: 6 });
    const line = (await d.page.getByTestId('dock-insert').boundingBox())!;
    expect(line.width).toBe(2);
    expect(line.height).toBeCloseTo(48 * 0.6, 0);
    expect(line.x).toBeGreaterThan(mail.x + 24);
    expect(await d.page.getByTestId('dock-files').getAttribute('class')).toContain('ow-dock__item--dragged');
    await d.page.mouse.up();
    expect(await dockIds(d.page)).toEqual(['browser', 'mail', 'files', 'letters', 'sheets', 'slides']);
    expect(JSON.parse((await d.storage(APPS_KEY))!)).toEqual(['browser', 'mail', 'files', 'letters', 'sheets', 'slides']);
    // The drag did not open the app.
    expect(await d.page.locator('.ow-window').count()).toBe(0);

    const writes = (await d.writesOf(APPS_KEY)).length;
    const sheets = await centre(d.page, 'sheets');
    await d.page.mouse.move(sheets.x, sheets.y);
    await d.page.mouse.down();
    await d.page.mouse.move(sheets.x + 12, sheets.y, { steps: 4 });
    await d.page.mouse.up();
    expect(await d.writesOf(APPS_KEY)).toHaveLength(writes);

    // Moving right to the far end of the pinned apps.
    const browser = await centre(d.page, 'browser');
    const slides = await centre(d.page, 'slides');
    await d.page.mouse.move(browser.x, browser.y);
    await d.page.mouse.down();
    await d.page.mouse.move(slides.x + 20, slides.y, { steps: 8 });
    await d.page.mouse.up();
    expect(await dockIds(d.page)).toEqual(['mail', 'files', 'letters', 'sheets', 'slides', 'browser']);
    await d.close();
  });

  it('adds, removes, moves to another edge and resets from its menus', async () => {
    const d = await openDesktop(h);
    const dockBox = (await d.page.getByTestId('dock').boundingBox())!;
    const background = { x: dockBox.x + 6, y: dockBox.y + dockBox.height / 2 };
    await d.page.mouse.click(background.x, background.y, { button: 'right' });
    await d.page.getByRole('menuitem', { name: 'Add to Dock' }).hover();
    const submenu = d.page.getByRole('menu', { name: 'Add to Dock' });
    expect(await submenu.getByRole('menuitem').allTextContents()).not.toContain('Files');
    await submenu.getByRole('menuitem', { name: 'Calendar' }).click();
    expect((await dockIds(d.page)).at(-1)).toBe('calendar');

    await d.page.getByTestId('dock-files').click({ button: 'right' });
    await d.page.getByRole('menuitem', { name: 'Remove from Dock' }).click();
    expect(await dockIds(d.page)).not.toContain('files');
    expect(JSON.parse((await d.storage('orlinde-workspace-dock-hidden-apps-v1'))!)).toEqual(['files']);

    await d.page.mouse.click(background.x, background.y, { button: 'right' });
    await d.page.getByRole('menuitem', { name: 'Dock Position' }).hover();
    const positions = d.page.getByRole('menu', { name: 'Dock Position' });
    expect(await positions.getByRole('menuitemradio', { checked: true }).textContent()).toContain('Bottom');
    await positions.getByRole('menuitemradio', { name: 'Left' }).click();
    expect(await d.page.getByTestId('dock').getAttribute('data-position')).toBe('left');
    expect(await d.storage('orlinde-workspace-dock-position')).toBe('left');
    const left = (await d.page.getByTestId('dock').boundingBox())!;
    expect(left.x).toBe(8);
    expect(left.width).toBe(72);
    // Maximized windows leave the dock's side free.
    await openFromLauncher(d.page, 'terminal');
    await windowOf(d.page, 'terminal').getByRole('button', { name: 'Maximize' }).click();
    expect(await boxOf(d.page, 'terminal')).toEqual({ x: 80, y: 28, width: 1200, height: 772 });

    const leftBox = (await d.page.getByTestId('dock').boundingBox())!;
    await d.page.mouse.click(leftBox.x + leftBox.width / 2, leftBox.y + 6, { button: 'right' });
    await d.page.getByRole('menuitem', { name: 'Reset dock to default' }).click();
    expect(await dockIds(d.page)).toEqual(['files', 'browser', 'mail', 'letters', 'sheets', 'slides']);
    await d.close();
  });

  it('keeps a pinned app that is blocked in its place without showing it', async () => {
    const d = await openDesktop(h, { storage: { [APPS_KEY]: JSON.stringify(['files', 'admin-console', 'mail']) } });
    expect(await dockIds(d.page)).toEqual(['files', 'mail', 'browser', 'letters', 'sheets', 'slides']);
    expect(JSON.parse((await d.storage(APPS_KEY))!)).toEqual(['files', 'admin-console', 'mail', 'browser', 'letters', 'sheets', 'slides']);
    await d.close();
  });
});

describe('calendar drops on the dock', () => {
  // A real drag from an element of the page that carries the given data.
  async function drag(page: Page, target: string, data: Record<string, string>) {
    await page.evaluate((items) => {
      const w = window as unknown as { over: { accepted: boolean; effect: string } | null };
      w.over = null;
      let src = document.getElementById('drag-source');
      if (!src) {
        src = document.createElement('div');
        src.id = 'drag-source';
        src.draggable = true;
        src.textContent = 'drag me';
        Object.assign(src.style, { position: 'fixed', left: '300px', top: '300px', width: '80px', height: '40px', zIndex: '60000', background: '#fff' });
        document.body.append(src);
        window.addEventListener('dragover', (e) => {
          if ((e.target as Element).closest?.('.ow-dock__item')) w.over = { accepted: e.defaultPrevented, effect: e.dataTransfer!.dropEffect };
        });
      }
      src.ondragstart = (e) => {
        for (const [type, value] of Object.entries(items)) e.dataTransfer!.setData(type, value);
      };
    }, data);
    await page.mouse.move(340, 320);
    await page.mouse.down();
    const box = (await page.getByTestId(target).boundingBox())!;
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2, { steps: 6 });
    await page.mouse.move(box.x + box.width / 2 + 2, box.y + box.height / 2, { steps: 2 });
    const outlined = (await page.getByTestId(target).getAttribute('class'))!.includes('ow-dock__item--drop');
    await page.mouse.up();
    const over = await page.evaluate(() => (window as unknown as { over: { accepted: boolean; effect: string } | null }).over);
    return { accepted: over?.accepted ?? false, effect: over?.effect ?? 'none', outlined };
  }

  it('takes a mail prefill or an ICS import on the Calendar item only', async () => {
    const d = await openDesktop(h, { storage: { [APPS_KEY]: JSON.stringify(['files', 'calendar']) } });
    const events = () => d.page.evaluate(() => (window as unknown as { seen: string[] }).seen);
    await d.page.evaluate(() => {
      const w = window as unknown as { seen: string[] };
      w.seen = [];
      for (const name of ['orlinde:calendar-mail-prefill', 'orlinde:calendar-ics-import']) {
        window.addEventListener(name, (e) => w.seen.push(`${name} ${JSON.stringify((e as CustomEvent).detail)}`));
      }
    });

    expect(await drag(d.page, 'dock-files', { 'application/x-orlinde-ics': '{"ics":"BEGIN:VCALENDAR"}' })).toMatchObject({ accepted: false, outlined: false });
    expect(await drag(d.page, 'dock-calendar', { 'text/plain': 'hello' })).toMatchObject({ accepted: false, outlined: false });
    // Calendar data that holds neither a summary nor an ICS text, or no JSON at all, does nothing.
    expect(await drag(d.page, 'dock-calendar', { 'application/x-orlinde-mail-event-prefill': '{"attendees":[]}', 'application/x-orlinde-ics': '{"filename":"x.ics"}' })).toMatchObject({ accepted: true });
    expect(await drag(d.page, 'dock-calendar', { 'application/x-orlinde-ics': '{not json' })).toMatchObject({ accepted: true });
    expect(await events()).toEqual([]);
    expect(await d.page.locator('.ow-window').count()).toBe(0);

    const prefill = { summary: 'Lunch', attendees: ['a@example.org'], description: 'x' };
    expect(await drag(d.page, 'dock-calendar', { 'application/x-orlinde-mail-event-prefill': JSON.stringify(prefill) })).toEqual({ accepted: true, effect: 'copy', outlined: true });
    const calendar = windowOf(d.page, 'calendar');
    await expect.poll(() => calendar.getByTestId('event-editor').getByLabel('Title').inputValue()).toBe('Lunch');
    expect(await events()).toEqual([`orlinde:calendar-mail-prefill ${JSON.stringify(prefill)}`]);
    await calendar.getByTestId('event-editor').getByRole('button', { name: 'Cancel' }).click();
    expect(await d.page.getByTestId('dock-calendar').getAttribute('class')).not.toContain('ow-dock__item--drop');

    const ics = { ics: 'BEGIN:VCALENDAR\r\nEND:VCALENDAR', filename: 'invite.ics' };
    await drag(d.page, 'dock-calendar', { 'application/x-orlinde-ics': JSON.stringify(ics) });
    expect((await events())[1]).toBe(`orlinde:calendar-ics-import ${JSON.stringify(ics)}`);
    // This desktop has no calendar accounts, so the import has nowhere to go.
    await expect.poll(() => calendar.locator('.ow-cal-banner').textContent()).toBe('No writeable calendar — open Calendar to add one first.×');
    await d.close();
  });
});
