import { afterEach, describe, expect, it, vi } from 'vitest';
import { installFakeShell } from '../accounts/testing/fakeShell';
import { addSubscription, deleteEvent, freeBusy, getEvent, listCalendars, listEvents, removeSubscription, updateEvent } from './calendarService';
import { expandOccurrences } from './recurrence';
import { createReminderScheduler, planReminders, reminderRange, reminderText, type InAppReminder } from './reminders';
import { BackendNotConnectedError } from './serverCalendars';
import { inLocalZone } from './testZone';
import type { CalendarEvent, CalendarInfo } from './types';

inLocalZone('Europe/Berlin');
afterEach(() => vi.unstubAllGlobals());

const FEED = [
  'BEGIN:VCALENDAR',
  'BEGIN:VEVENT', 'UID:old-series', 'DTSTART;VALUE=DATE:20100101', 'RRULE:FREQ=YEARLY', 'SUMMARY:New year', 'DESCRIPTION:<b>not html</b>', 'END:VEVENT',
  'BEGIN:VEVENT', 'UID:inside', 'DTSTART:20240310T100000Z', 'DTEND:20240310T110000Z', 'SUMMARY:In', 'END:VEVENT',
  'BEGIN:VEVENT', 'UID:before', 'DTSTART:20231010T100000Z', 'DTEND:20231010T110000Z', 'SUMMARY:Out', 'END:VEVENT',
  'BEGIN:VEVENT', 'UID:all-day-on-start', 'DTSTART;VALUE=DATE:20240101', 'SUMMARY:Touches', 'END:VEVENT',
  'END:VCALENDAR',
].join('\r\n');

describe('subscriptions', () => {
  it('are kept in their file, read their feed over webcal as https, and filter single events by range', async () => {
    const shell = await installFakeShell({ dav: () => ({ status: 200, body: FEED }) });
    await expect(addSubscription({ name: 'x', feedUrl: 'ftp://x', color: '#000' })).rejects.toThrow('Subscription URL must start with http:// or https://.');
    const added = (await addSubscription({ name: '  ', feedUrl: ' webcals://feeds.example.test/holidays.ics ', color: '#f00' }))!;
    expect(added).toMatchObject({ name: 'Subscription', feedUrl: 'webcals://feeds.example.test/holidays.ics', color: '#f00' });
    expect(Object.keys(added)).toEqual(['id', 'name', 'feedUrl', 'color', 'createdAt', 'updatedAt']);
    expect(added.id).toMatch(/^sub-/);
    expect(added.createdAt).toBe(added.updatedAt);
    const file = shell.files.get('calendar-subscriptions.json')!;
    expect(file).toBe(JSON.stringify({ subscriptions: [added] }, null, 2));

    const calendars = await listCalendars();
    expect(calendars).toEqual([{ id: `local-sub:${added.id}`, name: 'Subscription', color: '#f00', readOnly: true, source: 'subscribed', feedUrl: added.feedUrl }]);
    const range = { start: '2024-01-01T00:00:00+01:00', end: '2024-04-01T00:00:00Z' };
    const events = await listEvents(calendars[0]!.id, range);
    expect(shell.dav.at(-1)).toEqual({ method: 'GET', url: 'https://feeds.example.test/holidays.ics', headers: null, body: null });
    expect(events.map((e) => e.uid)).toEqual(['old-series', 'inside', 'all-day-on-start']);
    expect(events.every((e) => e.calendarId === calendars[0]!.id && e.etag === undefined && e.href === undefined)).toBe(true);
    const occurrences = expandOccurrences(events, range.start, range.end);
    expect(occurrences.find((o) => o.uid === 'old-series')?.start).toEqual({ date: '2024-01-01' });
    // A feed's event opens from the feed itself (there is no server to ask in local mode).
    expect(await getEvent(calendars[0]!.id, 'before')).toMatchObject({ summary: 'Out', calendarId: calendars[0]!.id });
    expect((await getEvent(calendars[0]!.id, 'old-series'))?.description).toBe('<b>not html</b>');
    expect(await getEvent(calendars[0]!.id, 'missing')).toBeNull();

    await removeSubscription(`local-sub:${added.id}`);
    expect(await listCalendars()).toEqual([]);
    shell.setDav(() => ({ status: 503 }));
    const again = (await addSubscription({ name: 'Feed', feedUrl: 'http://f.test/x.ics', color: '#0f0' }))!;
    await expect(listEvents(`local-sub:${again.id}`, range)).rejects.toThrow('Calendar feed fetch failed (503)');
  });

  it('a file that is not a subscription list reads as none', async () => {
    const shell = await installFakeShell();
    for (const text of ['', 'nope', '{"subscriptions": {}}']) {
      shell.files.set('calendar-subscriptions.json', text);
      expect(await listCalendars()).toEqual([]);
    }
  });
});

describe('the server client', () => {
  function serve(status: number, body: string) {
    const fetch = vi.fn(async (_url: string, _init?: RequestInit) => new Response(status === 204 ? null : body, { status }));
    vi.stubGlobal('fetch', fetch);
    return fetch;
  }

  it('sends the bearer token, encodes path and query, and reads failures', async () => {
    await installFakeShell({ mode: 'server' });
    localStorage.setItem('orlinde-workspace-auth-token', 'tok');
    const fetch = serve(204, '');
    await deleteEvent('cal/1', 'a b', { dateTime: '2024-03-04T09:00:00', timeZone: 'Europe/Berlin' }, 'instance');
    expect(fetch.mock.calls[0]![0]).toBe('/api/calendars/cal%2F1/events/a%20b?recurrenceId=2024-03-04T09%3A00%3A00&recurrenceTimeZone=Europe%2FBerlin&scope=instance');
    expect(fetch.mock.calls[0]![1]).toMatchObject({ method: 'DELETE', headers: { authorization: 'Bearer tok' } });

    serve(200, '{"uid":"u"}');
    await updateEvent('c', 'u', { uid: 'u' } as CalendarEvent, 'series');
    serve(401, '{"error":"backend_not_connected"}');
    await expect(listCalendars()).rejects.toThrow(BackendNotConnectedError);
    serve(500, 'boom');
    await expect(listCalendars()).rejects.toThrow('calendar request failed (500): boom');
    const none = serve(200, '[]');
    expect(await freeBusy([], { start: 'a', end: 'b' })).toEqual([]);
    expect(none).not.toHaveBeenCalled();
  });
});

describe('reminders', () => {
  const at = (iso: string) => Date.parse(iso);
  const occurrence = (over: Partial<CalendarEvent>): CalendarEvent => ({
    uid: 'u', calendarId: 'c', summary: 'Call', start: { dateTime: '2024-03-04T10:00:00Z' }, end: { dateTime: '2024-03-04T11:00:00Z' }, allDay: false, ...over,
  });

  it.each([
    ['started 10 minutes ago: skipped', '2024-03-04T09:50:00Z', []],
    ['started 3 minutes ago: due now', '2024-03-04T09:57:00Z', ['u::PT0M']],
    ['alarm 15 minutes before, start later', '2024-03-04T10:15:00Z', ['u::-PT15M', 'u::PT0M']],
  ])('%s', (_, start, keys) => {
    const now = at('2024-03-04T10:00:00Z');
    const e = occurrence({ start: { dateTime: start }, alarms: [{ action: 'display', trigger: '-PT15M' }, { action: 'email', trigger: '-PT5M' }, { action: 'display', trigger: 'garbage' }] });
    expect(planReminders([e], now, new Set()).due.map((r) => r.key)).toEqual(keys);
  });

  it.each([
    [30_000, undefined, 'now'],
    [-120_000, 'Room 4', 'now · Room 4'],
    [25 * 60_000, undefined, 'in 25 min'],
    [3 * 3600_000, undefined, 'at 14:00'],
  ])('text %i ms ahead', (ahead, location, text) => {
    const now = at('2024-03-04T10:00:00Z');
    expect(reminderText(now + ahead, now, location)).toBe(text);
  });

  it('covers today and the whole day after the next 24 hours', () => {
    expect(reminderRange(at('2024-03-04T21:30:00Z'))).toEqual({ start: '2024-03-03T23:00:00.000Z', end: '2024-03-05T23:00:00.000Z' });
  });

  function harness(events: CalendarEvent[], listFails = false) {
    let now = at('2024-03-04T09:58:00Z');
    let fired: string[] = [];
    const timers: Array<{ run: () => void; at: number } | null> = [];
    const notified: InAppReminder[] = [];
    const system: string[] = [];
    const calendars: CalendarInfo[] = [{ id: 'c', name: 'C', readOnly: false, source: 'local' }];
    const listCalendars = vi.fn(async () => calendars);
    let failing = listFails;
    const scheduler = createReminderScheduler({
      now: () => now,
      setTimer: (run, ms) => timers.push({ run, at: now + ms }) - 1,
      clearTimer: (h) => void (timers[h as number] = null),
      listCalendars,
      listEvents: async () => {
        if (failing) throw new Error('offline');
        return events;
      },
      notify: (r) => notified.push(r),
      systemNotify: (title, body, tag) => system.push(`${title}|${body}|${tag}`),
      readFired: () => fired,
      writeFired: (keys) => void (fired = keys),
    });
    return {
      scheduler, notified, system, listCalendars, timers,
      get fired() { return fired; },
      setFired(keys: string[]) { fired = keys; },
      setFailing(v: boolean) { failing = v; },
      advance(ms: number) {
        now += ms;
        for (const t of timers) if (t && t.at <= now) { const run = t.run; timers[timers.indexOf(t)] = null; run(); }
      },
    };
  }

  it('fires once, remembers it across a reload, prunes keys of past occurrences, and reuses the calendar list', async () => {
    const series: CalendarEvent = occurrence({ rrule: 'FREQ=DAILY;COUNT=3', location: 'Room 4', alarms: [{ action: 'display', trigger: '-PT2M' }] });
    const h = harness([series]);
    h.setFired(['gone:2020-01-01T00:00:00.000Z:PT0M']);
    await h.scheduler.pass(true);
    expect(h.notified).toEqual([
      { title: 'Call', body: 'in 2 min · Room 4', variant: 'info', source: 'calendar', target: { kind: 'calendar-event', calendarId: 'c', uid: 'u', recurrenceId: '2024-03-04T10:00:00.000Z' } },
    ]);
    expect(h.system).toEqual(['Call|in 2 min · Room 4|ow-meeting-u-2024-03-04T10:00:00.000Z']);
    expect(h.fired).toEqual(['u:2024-03-04T10:00:00.000Z:-PT2M']);
    h.advance(2 * 60_000);
    expect(h.notified.map((n) => n.body)).toEqual(['in 2 min · Room 4', 'now · Room 4']);
    // later passes read the fired keys from storage, as after a reload, and fire nothing again
    await h.scheduler.pass();
    await h.scheduler.pass();
    expect(h.notified).toHaveLength(2);
    expect(h.listCalendars).toHaveBeenCalledTimes(1);
    await h.scheduler.pass(true);
    expect(h.listCalendars).toHaveBeenCalledTimes(2);
  });

  it('keeps fired keys while a calendar cannot be read, and stops quietly without a server', async () => {
    const h = harness([occurrence({})]);
    h.setFired(['u:x:PT0M']);
    h.setFailing(true);
    await h.scheduler.pass(true);
    expect(h.fired).toEqual(['u:x:PT0M']);
    const offline = createReminderScheduler({
      now: () => 0, setTimer: () => 0, clearTimer: () => {},
      listCalendars: async () => { throw new BackendNotConnectedError(); },
      listEvents: async () => [], notify: () => { throw new Error('no'); }, readFired: () => [], writeFired: () => {},
    });
    await expect(offline.pass(true)).resolves.toBeUndefined();
  });
});
