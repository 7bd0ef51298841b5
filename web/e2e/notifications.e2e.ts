// Notifications on a controlled clock: toasts, the bell's count, the centre's
// entries with their ages, links and call actions; and the date menu.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { serveFixture } from './buildFixture';
import { openDesktop, startHarness, windowOf, type Desktop, type DesktopOptions, type Harness } from './harness';
import type { StaticServer } from './staticServer';

const LOG_KEY = 'orlinde-workspace-notification-log';
// Sunday, 1 March 2026, five past midnight, local time.
const START = new Date(2026, 2, 1, 0, 5, 0);

let h: Harness;
let fixture: StaticServer;
beforeAll(async () => {
  h = await startHarness();
  fixture = await serveFixture('desktop');
  h.server = fixture;
});
afterAll(async () => {
  await h?.browser.close();
  await fixture?.close();
});

async function open(options: DesktopOptions = {}): Promise<Desktop> {
  const d = await openDesktop(h, { clock: { time: START }, ...options });
  // From here on time moves only when the test says so.
  // A second of margin: on a busy machine the round trip alone can outlast a shorter one.
  await d.page.clock.pauseAt((await d.page.evaluate(() => Date.now())) + 1000);
  return d;
}

function show(page: Page, title: string, extra: object = {}, sender = 'files') {
  return page.evaluate(
    ([t, e, s]) => {
      const f = (window as unknown as { fixture: { notifications: { show(r: object, s: string): Promise<{ id: string }> } } }).fixture;
      return f.notifications.show({ title: t, body: `${t} body`, ...(e as object) }, s as string).then((x) => x.id, (err: Error) => `failed: ${err.message}`);
    },
    [title, extra, sender] as const,
  );
}

const toastTitles = (page: Page) => page.locator('[data-testid="toast"] .ow-toast__title').allTextContents();

describe('toasts', () => {
  it('keeps five at most, each for four seconds after it arrived', async () => {
    const d = await open();
    for (let i = 1; i <= 6; i++) {
      await show(d.page, `n${i}`);
      if (i < 6) await d.page.clock.runFor(100);
    }
    expect(await toastTitles(d.page)).toEqual(['n2', 'n3', 'n4', 'n5', 'n6']);
    // n2 arrived 400 ms before n6.
    await d.page.clock.runFor(3599);
    expect(await toastTitles(d.page)).toHaveLength(5);
    await d.page.clock.runFor(1);
    expect(await toastTitles(d.page)).toEqual(['n3', 'n4', 'n5', 'n6']);
    await d.page.getByTestId('toast').first().getByRole('button', { name: 'Dismiss' }).click();
    expect(await toastTitles(d.page)).toEqual(['n4', 'n5', 'n6']);
    await d.page.clock.runFor(400);
    expect(await toastTitles(d.page)).toEqual([]);
    // Every one of them is still in the log.
    expect(JSON.parse((await d.storage(LOG_KEY))!)).toHaveLength(6);
    await d.close();
  });

  it('shows the toast even when the desktop notification fails, and refuses apps without the right', async () => {
    const d = await open();
    expect(await show(d.page, 'From files')).toMatch(/^notif-/);
    expect(await toastTitles(d.page)).toEqual(['From files']);
    expect(await d.callsOf('native_show_notification')).toEqual([{ title: 'From files', body: 'From files body' }]);
    expect(await show(d.page, 'From a web app', {}, 'wiki')).toBe('failed: Permission denied: "wiki" lacks capability "notifications.show"');
    expect(await toastTitles(d.page)).toEqual(['From files']);
    expect(JSON.parse((await d.storage(LOG_KEY))!)).toHaveLength(1);
    await d.close();
  });
});

describe('notification centre', () => {
  it('counts unread entries on the bell until the centre is opened', async () => {
    const d = await open();
    const bell = d.page.getByTestId('notification-bell');
    expect(await bell.getAttribute('title')).toBe('Notifications');
    await show(d.page, 'one');
    expect(await d.page.getByTestId('notification-badge').textContent()).toBe('1');
    expect(await bell.getAttribute('title')).toBe('1 unread notification');
    for (let i = 2; i <= 12; i++) await show(d.page, `n${i}`);
    expect(await d.page.getByTestId('notification-badge').textContent()).toBe('9+');
    expect(await bell.getAttribute('title')).toBe('12 unread notifications');
    await bell.click();
    expect(await d.page.getByTestId('notification-badge').count()).toBe(0);
    expect(await bell.getAttribute('title')).toBe('Notifications');
    expect(await d.page.getByTestId('notification-entry').count()).toBe(12);
    expect(JSON.parse((await d.storage(LOG_KEY))!).every((e: { read: boolean }) => e.read)).toBe(true);
    await d.page.getByRole('button', { name: 'Clear all' }).click();
    expect(await d.page.getByTestId('notification-panel').textContent()).toContain('No notifications');
    expect(await d.storage(LOG_KEY)).toBe('[]');
    await d.close();
  });

  it('shows ages, dismisses entries and comes back after a reload', async () => {
    const now = START.getTime() + 1000;
    const stored = [
      { id: 'old', title: 'Old', body: '', variant: 'error', createdAt: new Date(now - 36 * 3600_000).toISOString(), read: true },
    ];
    const d = await open({ storage: { [LOG_KEY]: JSON.stringify(stored) } });
    await show(d.page, 'Fresh');
    await d.page.clock.fastForward(90_000);
    await d.page.getByTestId('notification-bell').click();
    const ages = await d.page.getByTestId('notification-age').allTextContents();
    expect(ages[0]).toBe('2 min ago');
    expect(ages[1]).toBe(new Date(now - 36 * 3600_000).toLocaleString('en-US', { month: 'short', day: 'numeric', hour: '2-digit', minute: '2-digit' }));
    await d.page.getByTestId('notification-entry').nth(1).getByRole('button', { name: 'Dismiss' }).click();
    expect(await d.page.getByTestId('notification-entry').count()).toBe(1);
    // A press outside closes the panel.
    await d.page.mouse.click(400, 400);
    expect(await d.page.getByTestId('notification-panel').count()).toBe(0);
    await d.page.reload();
    await d.page.getByTestId('product-name').waitFor();
    await d.page.getByTestId('notification-bell').click();
    expect(await d.page.locator('[data-testid="notification-entry"] .ow-notification__title').allTextContents()).toEqual(['Fresh']);
    await d.close();
  });

  it('opens the calendar event an entry links to', async () => {
    const d = await open();
    await show(d.page, 'Meeting', { target: { kind: 'calendar-event', calendarId: 'cal-1', uid: 'ev-9', recurrenceId: null } }, 'calendar');
    // App windows load on their own time.
    await d.page.clock.resume();
    await d.page.getByTestId('notification-bell').click();
    await d.page.getByTestId('notification-entry').press('Enter');
    await windowOf(d.page, 'calendar').waitFor();
    // The app asks for the event; this desktop's server has none.
    await expect.poll(() => windowOf(d.page, 'calendar').locator('.ow-cal-banner').textContent()).toBe('Failed to open event.×');
    expect(await d.page.getByTestId('notification-panel').count()).toBe(0);
    await d.close();
  });

  it('rings, accepts and declines calls; a failed decline still dismisses the entry', async () => {
    const d = await open();
    await d.page.evaluate(() => {
      const w = window as unknown as { handled: unknown[]; fixture: { setChatCallDecliner(f: (t: string) => Promise<void>): void } };
      w.handled = [];
      window.addEventListener('orlinde:chat-call-handled', (e) => w.handled.push((e as CustomEvent).detail));
      w.fixture.setChatCallDecliner(() => Promise.reject(new Error('decline failed')));
    });
    const call = (token: string) => ({
      target: { kind: 'chat-call', conversationToken: token, conversationName: 'Team' },
      actions: [{ id: 'accept', label: 'Accept', variant: 'success' }, { id: 'decline', label: 'Decline', variant: 'danger' }],
    });
    await show(d.page, 'Unrelated');
    await show(d.page, 'Call from Ann', call('tok-a'), 'chat');
    await show(d.page, 'Call from Bo', call('tok-b'), 'chat');
    await d.page.evaluate(() => window.dispatchEvent(new CustomEvent('orlinde:chat-call-ringing', { detail: { ringing: true } })));
    const panel = d.page.getByTestId('notification-panel');
    await panel.waitFor();
    expect(await panel.locator('.ow-notification-panel__header').textContent()).toBe('Incoming call');
    expect(await panel.locator('.ow-notification__title').allTextContents()).toEqual(['Call from Bo', 'Call from Ann']);

    await panel.getByTestId('notification-entry').first().getByRole('button', { name: 'Decline' }).click();
    await expect.poll(() => panel.count()).toBe(0);
    await d.page.evaluate(() => window.dispatchEvent(new CustomEvent('orlinde:chat-call-ringing', { detail: { ringing: true } })));
    await d.page.clock.resume();
    await panel.getByRole('button', { name: 'Accept' }).click();
    await windowOf(d.page, 'chat').waitFor();
    await expect.poll(() => d.storage('orlinde-workspace-chat-call-pending-open')).toBeNull();
    expect(await d.page.evaluate(() => (window as unknown as { handled: unknown[] }).handled)).toEqual([{ token: 'tok-b' }, { token: 'tok-a' }]);
    await d.page.evaluate(() => window.dispatchEvent(new CustomEvent('orlinde:chat-call-ringing', { detail: { ringing: false } })));
    await d.page.getByTestId('notification-bell').click();
    expect(await d.page.locator('.ow-notification__title').allTextContents()).toEqual(['Unrelated']);
    expect(await d.page.locator('.ow-notification-panel__header').textContent()).toContain('Clear all');
    await d.close();
  });
});

describe('status badges', () => {
  it('follow the session and the offline queue', async () => {
    const d = await open();
    const set = (state: object) =>
      d.page.evaluate((s) => (window as unknown as { fixture: { useShellStatus: { setState(x: object): void } } }).fixture.useShellStatus.setState(s), state);
    const badge = (id: string) => d.page.getByTestId(id);
    expect(await badge('queue-badge').count()).toBe(0);
    await set({ serverMode: true, queue: { pending: 3, failed: 0, syncing: false, error: false } });
    expect(await badge('queue-badge').textContent()).toBe('⏳ 3 queued');
    expect(await badge('queue-badge').getAttribute('title')).toBe('3 file operation(s) queued');
    expect(await badge('queue-badge').getAttribute('class')).toContain('ow-badge--amber');
    await set({ queue: { pending: 2, failed: 1, syncing: true, error: true } });
    expect(await badge('queue-badge').textContent()).toBe('⟳ 2 queued');
    expect(await badge('queue-badge').getAttribute('title')).toBe('2 file operation(s) queued, 1 failed');
    expect(await badge('queue-badge').getAttribute('class')).toContain('ow-badge--red');
    await set({ online: false, offlineChangesWaiting: true });
    expect(await badge('connection-badge').textContent()).toBe('Offline sync queued');
    await set({ sessionOwned: false });
    expect(await badge('connection-badge').textContent()).toBe('Session inactive');
    await set({ sessionOwned: true, online: true, sessionSyncing: true });
    expect(await badge('connection-badge').textContent()).toBe('Syncing session');
    await d.close();
  });
});

describe('clock and date menu', () => {
  it('shows the time and the month of the selected day with its events', async () => {
    const d = await open();
    expect(await d.page.getByTestId('clock').textContent()).toBe('Sun Mar 1 00:05');
    await d.page.evaluate(() => {
      const f = (window as unknown as { fixture: { setDateMenuEventSource(s: unknown): void } }).fixture;
      f.setDateMenuEventSource(async () => [
        { calendarColor: '#f00', summary: 'Standup', start: new Date(2026, 2, 1, 9, 0), end: new Date(2026, 2, 1, 9, 15), allDay: false },
        { calendarColor: '#0f0', summary: '', start: new Date(2026, 2, 1), end: new Date(2026, 2, 2), allDay: true },
        { calendarColor: '#00f', summary: 'Trip', start: new Date(2026, 2, 3), end: new Date(2026, 2, 4), allDay: true },
      ]);
    });
    await d.page.getByTestId('clock').click();
    const menu = d.page.getByTestId('date-menu');
    await expect.poll(() => menu.locator('.ow-date-menu__event').allTextContents()).toEqual(['All day(no title)', '09:00 – 09:15Standup']);
    expect(await d.page.getByTestId('date-menu-day').textContent()).toBe('Sun, Mar 1');
    expect(await d.page.getByTestId('date-menu-month').textContent()).toBe('March 2026');
    expect(await menu.locator('.ow-date-menu__cell').count()).toBe(42);
    expect(await menu.locator('.ow-date-menu__cell--today').textContent()).toBe('1');
    expect(await menu.locator('.ow-date-menu__dot').count()).toBe(2);

    await menu.getByRole('button', { name: 'Next day' }).click();
    expect(await d.page.getByTestId('date-menu-day').textContent()).toBe('Mon, Mar 2');
    expect(await menu.locator('.ow-date-menu__events').textContent()).toContain('No events.');
    await menu.getByRole('button', { name: 'Previous day' }).click();
    await menu.getByRole('button', { name: 'Previous day' }).click();
    expect(await d.page.getByTestId('date-menu-month').textContent()).toBe('February 2026');
    await d.page.getByTestId('date-menu-day').click();
    expect(await d.page.getByTestId('date-menu-day').textContent()).toBe('Sun, Mar 1');

    await d.page.evaluate(() => {
      const f = (window as unknown as { fixture: { setDateMenuEventSource(s: unknown): void } }).fixture;
      f.setDateMenuEventSource(() => Promise.reject(new Error('Calendar request failed (500): boom')));
    });
    await menu.getByRole('button', { name: 'Next month' }).click();
    await expect.poll(() => d.page.getByTestId('date-menu-message').textContent()).toBe('Calendar request failed (500): boom');
    await d.close();
  });

  it('says when the calendar is not connected', async () => {
    const d = await open({ browser: true });
    // The calendar service answers for the menu; a server without a calendar back-end says so.
    await d.page.route('**/api/calendars', (route) =>
      route.fulfill({ status: 401, contentType: 'application/json', body: '{"error":"backend_not_connected"}' }),
    );
    await d.page.getByTestId('clock').click();
    await expect.poll(() => d.page.getByTestId('date-menu-message').textContent()).toBe('Calendar not connected.');
    // The clock follows the controlled time.
    await d.page.clock.runFor(60_000);
    expect(await d.page.getByTestId('clock').textContent()).toBe('Sun Mar 1 00:06');
    await d.close();
  });
});
