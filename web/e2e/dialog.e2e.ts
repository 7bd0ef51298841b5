// The desktop's one dialog in the apps that use it: the keyboard stays inside
// while it is open, Escape closes the innermost dialog first, focus goes back
// to what had it, and a tall dialog in a small window keeps its buttons in view.
import { describe, expect, it } from 'vitest';
import { openDesktop, openFromLauncher, withHarnessAndBackend, windowOf, type Desktop, type Harness } from './harness';
import type { TestServer } from './testServer';

let h: Harness;
let server: TestServer;

withHarnessAndBackend((harness, backend) => {
  h = harness;
  server = backend;
});

// Wednesday 7 May 2025, 10:00 local time.
const NOW = new Date(2025, 4, 7, 10);
const at = (hour: number, minute = 0) => new Date(2025, 4, 7, hour, minute).toISOString();

function serveCalendar() {
  const standup = { uid: 'standup', calendarId: 'work', summary: 'Standup', start: { dateTime: at(9) }, end: { dateTime: at(9, 30) }, allDay: false, etag: '"1"' };
  server.on('GET', '/api/calendars', { body: [{ id: 'work', name: 'Work', color: '#dc2626', readOnly: false, source: 'local' }] });
  server.on('GET', '/api/calendars/:id/events', { body: [standup] });
}

async function openCalendar(viewport?: { width: number; height: number }) {
  serveCalendar();
  const d = await openDesktop(h, { browser: true, clock: { time: NOW }, storage: { 'orlinde-calendar-view': 'week' }, ...(viewport ? { viewport } : {}) });
  await openFromLauncher(d.page, 'calendar');
  return { d, win: windowOf(d.page, 'calendar') };
}

const MAIL_RESULTS = {
  native_read_config_file: {
    value: JSON.stringify({
      accounts: [
        { id: 'acc1', protocol: 'imap', label: 'Mine', username: 'me@x.test', host: 'imap.x.test', port: 993, tls: 'tls' },
        { id: 'acc2', protocol: 'smtp', label: 'Out', username: 'me@x.test', host: 'smtp.x.test', port: 587, tls: 'starttls' },
      ],
    }),
  },
  native_secret_get: { value: 'pw' },
  native_imap_list_mailboxes: { value: [{ name: 'INBOX', path: 'INBOX', attributes: [], delimiter: '/' }] },
  native_imap_list_messages: { value: [] },
};

/** Whether the focused element lies inside the element the selector names. */
const focusInside = (d: Desktop, selector: string) => d.page.evaluate((s) => !!document.activeElement?.closest(s), selector);

describe('the desktop dialog', () => {
  it('keeps Tab inside, closes the innermost dialog on Escape and gives focus back each time', async () => {
    const { d, win } = await openCalendar();
    const event = win.getByTestId('grid-event').filter({ hasText: 'Standup' });
    await event.click();
    const editor = win.getByTestId('event-editor');
    await expect.poll(() => focusInside(d, '[data-testid="event-editor"]')).toBe(true);

    // Round the whole card both ways: focus never leaves it, and it wraps.
    const stops = await editor.evaluate((card) => card.querySelectorAll('input:not([disabled]), select:not([disabled]), textarea, button:not([disabled])').length);
    for (const key of ['Tab', 'Shift+Tab']) {
      for (let i = 0; i < stops + 2; i++) {
        await d.page.keyboard.press(key);
        expect(await focusInside(d, '[data-testid="event-editor"]'), `${key} #${i + 1}`).toBe(true);
      }
    }
    await editor.getByLabel('Title').focus();
    await d.page.keyboard.press('Shift+Tab');
    expect(await d.page.evaluate(() => document.activeElement?.textContent)).toBe('Save');

    // A question over the editor: Escape closes it alone, and Delete has focus again.
    const deleteButton = editor.getByRole('button', { name: 'Delete' });
    await deleteButton.click();
    const question = win.getByRole('dialog', { name: 'Delete' });
    await question.waitFor();
    expect(await focusInside(d, '[role="dialog"][aria-label="Delete"]')).toBe(true);
    await d.page.keyboard.press('Escape');
    await question.waitFor({ state: 'detached' });
    expect(await editor.count()).toBe(1);
    expect(await deleteButton.evaluate((b) => b === document.activeElement)).toBe(true);

    // The next Escape closes the editor and the event that opened it has focus.
    await d.page.keyboard.press('Escape');
    await editor.waitFor({ state: 'detached' });
    expect(await event.evaluate((e) => e.contains(document.activeElement))).toBe(true);
    await d.close();
  });

  it('asks for a playlist name in its own dialog, not the engine prompt, and Escape answers nothing', async () => {
    const d = await openDesktop(h, { browser: true });
    const prompts: string[] = [];
    d.page.on('dialog', (dialog) => {
      prompts.push(dialog.message());
      void dialog.dismiss();
    });
    await openFromLauncher(d.page, 'music-player');
    const music = windowOf(d.page, 'music-player');
    const create = music.getByRole('button', { name: 'New Playlist', exact: true });
    await create.click();
    const naming = music.getByRole('dialog', { name: 'New Playlist' });
    expect(await naming.getByLabel('New playlist name:').evaluate((input) => input === document.activeElement)).toBe(true);
    await naming.getByLabel('New playlist name:').fill('Ignored');
    await d.page.keyboard.press('Escape');
    await naming.waitFor({ state: 'detached' });
    expect(await create.evaluate((b) => b === document.activeElement)).toBe(true);
    expect(await music.locator('.ow-music__nav', { hasText: 'Ignored' }).count()).toBe(0);
    expect(prompts).toEqual([]);
    await d.close();
  });

  // The size of a 1920×1080 screen at twice the scale, and a short laptop screen.
  it.each([
    ['the Calendar editor', { width: 960, height: 540 }, 'calendar', '[data-testid="event-editor"]', 'Create'],
    ['the Calendar editor', { width: 1440, height: 560 }, 'calendar', '[data-testid="event-editor"]', 'Create'],
    ["Mail's compose card", { width: 960, height: 540 }, 'mail', '[data-testid="mail-compose"]', 'Send'],
  ])('keeps the buttons of %s in view in a %j window', async (_name, viewport, app, selector, button) => {
    let d: Desktop;
    if (app === 'calendar') {
      ({ d } = await openCalendar(viewport));
      await windowOf(d.page, 'calendar').getByRole('button', { name: 'New event' }).click();
    } else {
      d = await openDesktop(h, { viewport, results: MAIL_RESULTS });
      await openFromLauncher(d.page, 'mail');
      await windowOf(d.page, 'mail').getByRole('button', { name: 'New Message' }).click();
    }
    const win = windowOf(d.page, app);
    const card = win.locator(selector);
    await card.waitFor();
    const action = card.getByRole('button', { name: button, exact: true });
    const [cardBox, actionBox, content] = await Promise.all([
      card.boundingBox(),
      action.boundingBox(),
      win.locator('.ow-window__content').boundingBox(),
    ]);
    const dock = await d.page.getByTestId('dock').boundingBox();
    // The card fits the window's content, the button lies on the card and on screen, clear of the dock.
    expect(cardBox!.y + cardBox!.height).toBeLessThanOrEqual(content!.y + content!.height + 0.5);
    expect(actionBox!.y + actionBox!.height).toBeLessThanOrEqual(cardBox!.y + cardBox!.height);
    expect(actionBox!.y + actionBox!.height).toBeLessThanOrEqual(viewport.height);
    if (dock) expect(actionBox!.y + actionBox!.height <= dock.y || actionBox!.x + actionBox!.width <= dock.x || actionBox!.x >= dock.x + dock.width).toBe(true);
    // The fields scroll beneath a button row that stays where it is.
    const body = card.locator('.ow-dialog__body');
    const scrolls = await body.evaluate((el) => el.scrollHeight > el.clientHeight);
    if (scrolls) {
      await body.evaluate((el) => void (el.scrollTop = el.scrollHeight));
      expect((await action.boundingBox())!.y).toBe(actionBox!.y);
    }
    await action.click({ trial: true });
    await d.close();
  });
});
