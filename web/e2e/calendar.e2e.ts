// The Calendar app in a plain browser against the workspace server stand-in.
import { beforeEach, describe, expect, it } from 'vitest';
import { openDesktop, openFromLauncher, resizeWindowBy, withHarnessAndBackend, windowOf, type Harness } from './harness';
import type { TestServer } from './testServer';

let h: Harness;
let server: TestServer;
// Wednesday 7 May 2025, 10:00 local time.
const NOW = new Date(2025, 4, 7, 10);
const at = (day: number, hour: number, minute = 0) => new Date(2025, 4, day, hour, minute).toISOString();

interface Stored {
  uid: string;
  calendarId: string;
  summary: string;
  start: { dateTime: string };
  end: { dateTime: string };
  allDay: boolean;
  etag: string;
}

let events: Stored[];

withHarnessAndBackend((harness, backend) => {
  h = harness;
  server = backend;
});

function serve(calendars: object[]) {
  events = [{ uid: 'standup', calendarId: 'work', summary: 'Standup', start: { dateTime: at(7, 9) }, end: { dateTime: at(7, 9, 30) }, allDay: false, etag: '"1"' }];
  server.requests.length = 0;
  server.on('GET', '/api/calendars', { body: calendars });
  server.on('GET', '/api/calendars/:id/events', (_req, p) => ({ body: events.filter((e) => e.calendarId === p.id) }));
  server.on('POST', '/api/calendars/:id/events', (req, p) => {
    const e = { ...(req.json() as Stored), uid: `new-${events.length}`, calendarId: p.id!, etag: '"1"' };
    events.push(e);
    return { body: e };
  });
  server.on('PUT', '/api/calendars/:id/events/:uid', (req, p) => {
    const next = { ...(req.json() as Stored), etag: '"2"' };
    events = events.map((e) => (e.uid === p.uid ? next : e));
    return { body: next };
  });
}

const WORK = { id: 'work', name: 'Work', color: '#dc2626', readOnly: false, source: 'local' };
const HOME = { id: 'home', name: 'Personal', color: '#2563eb', readOnly: false, source: 'local' };
const FEED = { id: 'sub-1', name: 'Holidays', color: '#888888', readOnly: true, source: 'subscribed', feedUrl: 'https://feeds.test/h.ics' };

async function openCalendar(storage: Record<string, string> = {}, viewport?: { width: number; height: number }) {
  const d = await openDesktop(h, { browser: true, clock: { time: NOW }, storage: { 'orlinde-calendar-view': 'week', ...storage }, ...(viewport ? { viewport } : {}) });
  await openFromLauncher(d.page, 'calendar');
  return { d, win: windowOf(d.page, 'calendar') };
}

/** Drags the Calendar window's resize corner by dx pixels: the window's width changes, the screen's does not. */
describe('calendar app', () => {
  beforeEach(() => serve([WORK, FEED]));

  it('shows the week from Monday, creates an event in a clicked slot and moves one by dragging', async () => {
    const { d, win } = await openCalendar();
    expect(await win.getByTestId('calendar-title').textContent()).toBe('May 5 – 11, 2025');
    const standup = win.getByTestId('grid-event').filter({ hasText: 'Standup' });
    await standup.waitFor();
    expect(await win.locator('.ow-cal-side').textContent()).toContain('Holidays');

    // 14:10 on Thursday rounds to 14:00.
    const thursday = win.locator('[data-day="2025-05-08"]');
    await thursday.click({ position: { x: 20, y: 14 * 48 + 8 } });
    const editor = win.getByTestId('event-editor');
    expect(await editor.getByLabel('Start time').inputValue()).toBe('14:00');
    await editor.getByRole('button', { name: 'Create' }).click();
    await expect.poll(() => editor.locator('[role="alert"]').textContent()).toBe('Title is required.');
    await editor.getByLabel('Title').fill('  Review  ');
    await editor.getByRole('button', { name: 'Create' }).click();
    await editor.waitFor({ state: 'detached' });
    const created = server.requests.find((r) => r.method === 'POST')!.json() as Record<string, unknown>;
    expect(created).toMatchObject({ summary: 'Review', start: { dateTime: at(8, 14) }, end: { dateTime: at(8, 15) }, allDay: false, alarms: [{ action: 'display', trigger: '-PT15M' }] });
    await win.getByTestId('grid-event').filter({ hasText: 'Review' }).waitFor();

    // Ten pixels down moves by a quarter of an hour.
    const box = (await standup.boundingBox())!;
    await d.page.mouse.move(box.x + 10, box.y + 5);
    await d.page.mouse.down();
    await d.page.mouse.move(box.x + 10, box.y + 10, { steps: 3 });
    await d.page.mouse.move(box.x + 10, box.y + 15, { steps: 3 });
    await d.page.mouse.up();
    await expect.poll(() => server.requests.filter((r) => r.method === 'PUT').length).toBe(1);
    const moved = server.requests.find((r) => r.method === 'PUT')!;
    expect(moved.path).toBe('/api/calendars/work/events/standup');
    expect(moved.json()).toMatchObject({ start: { dateTime: at(7, 9, 15) }, end: { dateTime: at(7, 9, 45) }, allDay: false });
    expect(await editor.count()).toBe(0);

    // A press without movement opens the event.
    await win.getByTestId('grid-event').filter({ hasText: 'Standup' }).click();
    expect(await editor.getByLabel('Title').inputValue()).toBe('Standup');
    expect(await editor.locator('h2').textContent()).toBe('Edit event');
    await editor.getByRole('button', { name: 'Cancel' }).click();
    const scroller = win.locator('.ow-cal-grid__scroll');
    expect(await scroller.evaluate((el) => el.scrollTop)).toBe(8 * 48 - 16);
    await scroller.evaluate((el) => void (el.scrollTop = 600));

    await win.getByRole('button', { name: 'Month', exact: true }).click();
    expect(await win.getByTestId('calendar-title').textContent()).toBe('May 2025');
    expect(await win.locator('.ow-cal-month__cell').count()).toBe(42);
    await expect.poll(() => win.locator('.ow-cal-chip').allTextContents()).toEqual(['Standup', 'Review']);
    expect(await d.storage('orlinde-calendar-view')).toBe('month');
    // The week stays drawn behind the month, unseen, inert and out of the accessibility tree.
    expect(await win.getByTestId('time-grid').evaluate((el) => [!!el.closest('[hidden][inert]'), el.checkVisibility()])).toEqual([true, false]);
    expect(await win.getByRole('button', { name: '09:15 Standup' }).count()).toBe(0);
    expect(await win.getByTestId('month-view').evaluate((el) => el.checkVisibility())).toBe(true);

    // Back to a week seen before: it shows at once, and what changed on the server since arrives too.
    events.push({ uid: 'late', calendarId: 'work', summary: 'Late addition', start: { dateTime: at(9, 11) }, end: { dateTime: at(9, 12) }, allDay: false, etag: '"1"' });
    await win.getByRole('button', { name: 'Week', exact: true }).click();
    await win.getByTestId('grid-event').filter({ hasText: 'Late addition' }).waitFor();
    expect(await win.getByTestId('grid-event').allTextContents()).toEqual(['09:15 Standup', '14:00 Review', '11:00 Late addition']);
    // Shown again where it was left; the month now waits unseen.
    expect(await scroller.evaluate((el) => el.scrollTop)).toBe(600);
    expect(await win.getByRole('button', { name: '09:15 Standup' }).count()).toBe(1);
    expect(await win.getByTestId('month-view').evaluate((el) => [!!el.closest('[hidden][inert]'), el.checkVisibility()])).toEqual([true, false]);
    await win.getByTestId('grid-event').filter({ hasText: 'Standup' }).click();
    expect(await editor.getByLabel('Title').inputValue()).toBe('Standup');
    await d.close();
  });

  it('attaches a workspace file through the picker and saves it with the event', async () => {
    const files: Record<string, object> = {
      '/home/user': { kind: 'folder', entries: [{ name: 'Agenda.pdf', kind: 'file', size: 10, modified: '2025-05-01T10:00:00Z' }, { name: 'tool.exe', kind: 'file', size: 10, modified: '2025-05-01T10:00:00Z' }, { name: 'notes\u202Efdp.txt', kind: 'file', size: 10, modified: '2025-05-01T10:00:00Z' }] },
    };
    server.on('GET', '/api/files/:path', (_req, p) => {
      const entry = files[decodeURIComponent(p.path!)];
      return entry ? { body: entry } : { status: 404, body: 'no such file' };
    });
    const { d, win } = await openCalendar();
    await win.getByRole('button', { name: 'New event' }).click();
    const editor = win.getByTestId('event-editor');
    expect(await editor.getByText('None', { exact: true }).count()).toBe(1);
    await editor.getByRole('button', { name: 'Attach file…' }).click();
    const picker = d.page.getByTestId('file-picker');
    await picker.getByText('Attach a Razadozaz file').waitFor();
    await picker.locator('[data-name="Agenda.pdf"]').waitFor();
    // Only the kinds of file an event may carry are offered.
    expect(await picker.locator('[data-name="tool.exe"]').count()).toBe(0);
    // A name that hides its real extension behind a right-to-left override reads as stored.
    expect(await picker.locator('[data-name="notes\u202Efdp.txt"]').textContent()).toBe(' notesfdp.txt');
    // Escape leaves the picker, not the editor.
    await d.page.keyboard.press('Escape');
    await picker.waitFor({ state: 'detached' });
    expect(await editor.count()).toBe(1);
    await editor.getByRole('button', { name: 'Attach file…' }).click();
    await picker.locator('[data-name="Agenda.pdf"]').dblclick();
    await picker.waitFor({ state: 'detached' });
    expect(await editor.locator('.ow-cal-editor__attachments li').allTextContents()).toEqual(['Agenda.pdf×']);
    await editor.getByLabel('Title').fill('Planning');
    await editor.getByRole('button', { name: 'Create' }).click();
    await editor.waitFor({ state: 'detached' });
    const created = server.requests.find((r) => r.method === 'POST')!.json() as Record<string, unknown>;
    expect(created.attachments).toEqual([{ url: 'workspace://files/home/user/Agenda.pdf', filename: 'Agenda.pdf', workspacePath: '/home/user/Agenda.pdf' }]);
    expect(await d.storage('ow-file-picker:calendar-attach:last-dir')).toBe('/home/user');
    await d.close();
  });

  it('suggests attendees from the people directory as the user types, and says when the search fails', async () => {
    server.on('GET', '/api/contacts/search', (req) =>
      req.query.get('q') === 'ali'
        ? {
            body: [
              { uid: 'u1', addressBookId: 'b', formattedName: 'Alice Martin', emails: [{ value: 'alice@example.org' }, { value: 'am@home.example' }] },
              { uid: 'u2', addressBookId: 'b', formattedName: 'No Address' },
            ],
          }
        : { status: 502, body: 'down' },
    );
    const { d, win } = await openCalendar({ 'orlinde-workspace-auth-token': 'tok' });
    await win.getByRole('button', { name: 'New event' }).click();
    const editor = win.getByTestId('event-editor');
    const field = editor.getByLabel('Add attendee');
    const options = editor.locator('.ow-cal-editor__suggestions [role="option"]');
    await field.fill('ali');
    await expect.poll(() => options.allTextContents()).toEqual(['Alice Martin alice@example.org', 'Alice Martin am@home.example']);
    const asked = server.requests.filter((r) => r.path === '/api/contacts/search');
    expect(asked.map((r) => [r.query.get('q'), r.query.get('limit'), r.headers.authorization])).toEqual([['ali', '8', 'Bearer tok']]);
    await field.press('ArrowDown');
    await field.press('Enter');
    await expect.poll(() => editor.locator('.ow-cal-editor__who').allTextContents()).toContain('Alice Martin am@home.example');
    expect(await field.inputValue()).toBe('');
    // An address already among the attendees is not offered again.
    await field.fill('ali');
    await expect.poll(() => options.allTextContents()).toEqual(['Alice Martin alice@example.org']);
    await field.fill('bob');
    await expect.poll(() => editor.locator('.ow-cal-editor__error').textContent()).toBe('Lookup failed (502): down');
    expect(await options.count()).toBe(0);
    await d.close();
  });

  it('puts the signed-in user in the chair of a new event, ahead of the people a mail message brings', async () => {
    server.on('POST', '/api/calendars/free-busy', { body: [] });
    const session = { token: 'tok', user: { id: 'u-ada', username: 'ada', displayName: 'Ada Lovelace', email: 'ada@example.org', roles: ['user'] } };
    const prefill = { summary: 'Budget', description: '', attendees: [{ email: 'ADA@example.org', name: 'Ada' }, { email: 'bob@example.org', name: 'Bob' }] };
    const { d, win } = await openCalendar({ 'orlinde-workspace-auth-session': JSON.stringify(session), 'orlinde-workspace-calendar-pending-mail-prefill': JSON.stringify(prefill) });
    const editor = win.getByTestId('event-editor');
    await expect.poll(() => editor.locator('.ow-cal-editor__who').allTextContents()).toEqual(['Ada Lovelace ada@example.org', 'Bob bob@example.org']);
    expect(await editor.getByLabel('Role of ada@example.org').inputValue()).toBe('chair');
    await editor.getByRole('button', { name: 'Create' }).click();
    // The hand-over was read before the calendars had loaded: the event still goes to the default calendar.
    await editor.waitFor({ state: 'detached' });
    expect((server.requests.find((r) => r.method === 'POST' && r.path === '/api/calendars/work/events')!.json() as { attendees: unknown }).attendees).toEqual([
      { email: 'ada@example.org', name: 'Ada Lovelace', role: 'chair', partstat: 'accepted', rsvp: false },
      { email: 'bob@example.org', name: 'Bob', role: 'required', partstat: 'needs-action', rsvp: true },
    ]);
    await d.close();
  });

  it('in a narrow window offers the agenda, day and month, starting at the agenda, and keeps the wide choice for later', async () => {
    const { d, win } = await openCalendar({ 'orlinde-calendar-view': 'month' });
    const views = win.getByRole('group', { name: 'View' }).getByRole('button');
    const pressed = win.getByRole('group', { name: 'View' }).locator('[aria-pressed="true"]');
    await expect.poll(() => views.allTextContents()).toEqual(['Day', 'Week', 'Month', 'Year', 'Agenda']);
    expect(await pressed.textContent()).toBe('Month');

    // Narrowed to 768 pixels on the same wide screen.
    await resizeWindowBy(d.page, 'calendar', 768 - (await win.locator('.ow-cal-host').evaluate((el) => el.clientWidth)));
    await expect.poll(() => views.allTextContents()).toEqual(['Agenda', 'Day', 'Month']);
    expect(await pressed.textContent()).toBe('Agenda');
    await expect.poll(() => win.getByTestId('agenda-view').textContent()).toContain('Standup');
    expect(await win.getByTestId('calendar-title').textContent()).toBe('May 2025');
    // A choice made in a narrow window is not kept.
    await views.filter({ hasText: 'Day' }).click();
    expect(await win.getByTestId('calendar-title').textContent()).toBe('Wednesday, May 7, 2025');
    expect(await d.storage('orlinde-calendar-view')).toBe('month');

    await resizeWindowBy(d.page, 'calendar', 1);
    await expect.poll(() => views.allTextContents()).toEqual(['Day', 'Week', 'Month', 'Year', 'Agenda']);
    expect(await pressed.textContent()).toBe('Month');
    await d.close();
  });

  it('starts at the agenda in the desktop’s narrow layout, and a phone-wide one starts new events from the toolbar', async () => {
    const { d, win } = await openCalendar({}, { width: 420, height: 800 });
    const views = win.getByRole('group', { name: 'View' }).getByRole('button');
    await expect.poll(() => views.allTextContents()).toEqual(['Agenda', 'Day', 'Month']);
    await expect.poll(() => win.getByTestId('agenda-view').textContent()).toContain('Standup');
    // The week was never asked for.
    expect(server.requests.filter((r) => r.path === '/api/calendars/work/events').map((r) => r.query.get('start'))).not.toContain(at(5, 0));
    expect(await win.locator('.ow-cal-side').isVisible()).toBe(false);
    await win.getByRole('button', { name: 'New event' }).click();
    expect(await win.getByTestId('event-editor').locator('h2').textContent()).toBe('New event');
    await d.close();
  });

  it('asks which calendar an invitation goes to when several can take it', async () => {
    serve([WORK, HOME, FEED]);
    server.on('POST', '/api/calendars/:id/import', (req, p) => ({
      body: { status: 'imported', event: { ...events[0], uid: 'inv', calendarId: p.id, summary: String((req.json() as { ics: string }).ics.match(/SUMMARY:(.*)/)?.[1]) } },
    }));
    const ics = 'BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:inv\r\nSUMMARY:Offsite\r\nDTSTART:20250507T090000Z\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n';
    const { d, win } = await openCalendar({ 'orlinde-workspace-calendar-pending-ics-import': JSON.stringify({ ics, filename: 'offsite.ics' }) });
    const dialog = win.getByRole('dialog', { name: 'Importing offsite.ics' });
    await dialog.waitFor();
    expect(await dialog.getByLabel('Calendar').inputValue()).toBe('home');
    await dialog.getByRole('button', { name: 'Import' }).click();
    await expect.poll(() => server.requests.find((r) => r.method === 'POST')?.path).toBe('/api/calendars/home/import');
    const editor = win.getByTestId('event-editor');
    await expect.poll(() => editor.getByLabel('Title').inputValue()).toBe('Offsite');
    expect(await d.storage('orlinde-workspace-calendar-pending-ics-import')).toBeNull();
    await d.close();
  });

  it('keeps a moved event’s length, fits whole events in small month cells, and drops a load error once events load', async () => {
    let failing = true;
    server.on('GET', '/api/calendars/:id/events', (_req, p) => (failing ? { status: 500, body: 'REPORT failed' } : { body: events.filter((e) => e.calendarId === p.id) }));
    for (let n = 0; n < 5; n++) events.push({ ...events[0]!, uid: `busy-${n}`, summary: `Busy ${n}`, start: { dateTime: at(7, 11 + n) }, end: { dateTime: at(7, 11 + n, 30) } });
    // A window as small as the desktop is at twice the scale.
    const { win } = await openCalendar({ 'orlinde-calendar-view': 'month' }, { width: 880, height: 560 });
    const banner = win.locator('.ow-cal-banner[role="alert"]');
    await expect.poll(() => banner.textContent()).toContain('REPORT failed');
    failing = false;
    await win.getByRole('button', { name: 'Next' }).click();
    await win.getByRole('button', { name: 'Previous' }).click();
    await expect.poll(() => banner.count()).toBe(0);

    const cell = win.locator('.ow-cal-month__cell').filter({ has: win.page().locator('.ow-cal-month__day', { hasText: /^7$/ }) }).first();
    await expect.poll(() => cell.locator('.ow-cal-month__more').textContent()).toMatch(/^\+\d more$/);
    const [shown, more, cut] = await cell.evaluate((el) => {
      const box = el.getBoundingClientRect();
      const chips = [...el.querySelectorAll('.ow-cal-chip')];
      return [chips.length, Number(/\+(\d)/.exec(el.querySelector('.ow-cal-month__more')!.textContent!)![1]), chips.filter((c) => c.getBoundingClientRect().bottom > box.bottom + 0.5).length];
    });
    expect([shown + more, cut]).toEqual([6, 0]);

    // A click on a day starts a 09:00–10:00 event there.
    await win.locator('.ow-cal-month__cell').filter({ has: win.page().locator('.ow-cal-month__day', { hasText: /^8$/ }) }).first().click({ position: { x: 4, y: 30 } });
    const editor = win.getByTestId('event-editor');
    await editor.getByLabel('Start time').fill('15:00');
    expect(await editor.getByLabel('End time').inputValue()).toBe('16:00');
  });
});
