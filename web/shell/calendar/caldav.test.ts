import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { saveAccount, setAccountSecret, type DavAccount } from '../accounts';
import { FakeDavServer } from '../accounts/testing/fakeDavServer';
import { installFakeShell, type FakeShell } from '../accounts/testing/fakeShell';
import { discoverCalendars } from './caldav';
import { createEvent, deleteEvent, getEvent, listCalendars, listEvents, updateEvent } from './calendarService';
import { parseIcs } from './ics';
import { expandOccurrences } from './recurrence';
import { inLocalZone } from './testZone';
import type { CalendarEvent } from './types';

inLocalZone('Europe/Berlin');

const account: DavAccount = { id: 'acct-cal', protocol: 'caldav', label: 'Home', username: 'jürgen', serverUrl: 'https://dav.example.test/dav/' };
let server: FakeDavServer;
let shell: FakeShell;

beforeEach(async () => {
  server = new FakeDavServer({ username: 'jürgen', password: 'pässword' });
  server.addCollection('/dav/home/work/', { kind: 'calendar', displayName: ' Work ', components: ['VEVENT', 'VTODO'], color: '#FF8800FF' });
  server.addCollection('/dav/home/tasks/', { kind: 'calendar', displayName: 'Tasks', components: ['VTODO'] });
  server.addCollection('/dav/home/Fam%C3%ADlia/', { kind: 'calendar' });
  server.addCollection('/dav/home/contacts/', { kind: 'addressbook', displayName: 'Contacts' });
  shell = await installFakeShell({ dav: server.handle });
  await saveAccount(account);
  await setAccountSecret(account.id, 'pässword');
});

afterEach(() => vi.unstubAllGlobals());

const range = { start: '2024-03-01T00:00:00Z', end: '2024-04-01T00:00:00Z' };
const work = () => listCalendars().then((c) => c.find((x) => x.name === 'Work')!);
const meeting = (over: Partial<CalendarEvent> = {}): CalendarEvent => ({
  uid: '',
  calendarId: '',
  summary: 'Planning',
  start: { dateTime: '2024-03-04T09:00:00', timeZone: 'Europe/Berlin' },
  end: { dateTime: '2024-03-04T10:00:00', timeZone: 'Europe/Berlin' },
  allDay: false,
  ...over,
});

describe('discovery', () => {
  it('follows principal and home, keeps VEVENT calendars, names them by display name or path', async () => {
    const calendars = await listCalendars();
    expect(calendars.map((c) => [c.name, c.color ?? null, c.readOnly, c.source])).toEqual([
      ['Work', '#FF8800FF', false, 'local'],
      ['Família', null, false, 'local'],
    ]);
    expect(calendars[0]!.id).toBe(`local:acct-cal:${btoa(encodeURIComponent('https://dav.example.test/dav/home/work/'))}`);
    const propfinds = shell.dav.filter((c) => c.method === 'PROPFIND');
    expect(propfinds.map((c) => [c.url, c.headers?.Depth])).toEqual([
      ['https://dav.example.test/dav/', '0'],
      ['https://dav.example.test/dav/principals/me/', '0'],
      ['https://dav.example.test/dav/home/', '1'],
    ]);
    expect(propfinds[0]!.headers).toMatchObject({ 'Content-Type': 'application/xml; charset=utf-8' });
    expect(propfinds[0]!.body).toBe(
      '<?xml version="1.0" encoding="utf-8"?>\n<d:propfind xmlns:d="DAV:" xmlns:c="urn:ietf:params:xml:ns:caldav"><d:prop><d:current-user-principal/></d:prop></d:propfind>',
    );
    expect(propfinds[2]!.body).toContain('xmlns:ic="http://apple.com/ns/ical/"');
    expect(propfinds[2]!.body).toContain('<ic:calendar-color/>');
  });

  it('finds calendars under the server URL when the server has no principal', async () => {
    const bare = new FakeDavServer({ username: 'jürgen', password: 'pässword', noPrincipal: true });
    bare.addCollection('/dav/cal/', { kind: 'calendar', displayName: 'Bare' });
    shell.setDav(bare.handle);
    expect((await listCalendars()).map((c) => c.name)).toEqual(['Bare']);
  });

  it('reports an account that finds nothing or fails, and goes on with the others', async () => {
    const warn = vi.fn();
    const empty = new FakeDavServer({ username: 'u', password: 'p', origin: 'https://empty.test' });
    const log = { warn };
    shell.setDav((call) => (call.url.startsWith('https://empty.test') ? empty.handle(call) : server.handle(call)));
    await setAccountSecret('acct-empty', 'p');
    expect(await discoverCalendars({ id: 'acct-empty', protocol: 'caldav', label: 'E', username: 'u', serverUrl: 'https://empty.test/dav/' }, log)).toEqual([]);
    expect(warn).toHaveBeenCalledWith(
      '[orlinde] CalDAV discovery found 0 calendars under https://empty.test/dav/home/ (1 collection(s) returned). If this is iCloud, check the username (full Apple ID email) + app-specific password.',
    );
    await saveAccount({ id: 'acct-bad', protocol: 'caldav', label: 'Bad', username: 'x', serverUrl: 'https://dav.example.test/dav/' });
    const consoleWarn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    expect((await listCalendars()).map((c) => c.name)).toEqual(['Work', 'Família']);
    expect(consoleWarn).toHaveBeenCalledWith(
      '[orlinde] CalDAV discovery failed for "Bad" (https://dav.example.test/dav/):',
      'PROPFIND https://dav.example.test/dav/ failed (401): unauthorized',
    );
  });
});

describe('events', () => {
  it('creates with If-None-Match, lists with a time range, and refuses an update with a stale entity tag', async () => {
    const cal = await work();
    const created = (await createEvent(cal.id, meeting()))!;
    expect(created.uid).toMatch(/@orlinde-razadozaz\.local$/);
    expect(created.href).toBe(`https://dav.example.test/dav/home/work/${encodeURIComponent(created.uid)}.ics`);
    const put = shell.dav.find((c) => c.method === 'PUT')!;
    expect(put.headers).toMatchObject({ 'If-None-Match': '*', 'Content-Type': 'text/calendar; charset=utf-8' });
    expect(put.body).toContain('BEGIN:VTIMEZONE');

    const [listed] = await listEvents(cal.id, range);
    const report = shell.dav.find((c) => c.method === 'REPORT')!;
    expect(report.headers?.Depth).toBe('1');
    expect(report.body).toContain('<c:time-range start="20240301T000000Z" end="20240401T000000Z"/>');
    expect(listed).toMatchObject({ uid: created.uid, calendarId: cal.id, etag: created.etag, href: created.href, summary: 'Planning' });

    const updated = (await updateEvent(cal.id, listed!.uid, { ...listed!, summary: 'Planning v2' }))!;
    expect(updated.etag).not.toBe(listed!.etag);
    await expect(updateEvent(cal.id, listed!.uid, { ...listed!, summary: 'stale' })).rejects.toThrow('CalDAV update failed (412)');
    expect(parseIcs(server.resource(new URL(created.href!).pathname)!.body)[0]!.summary).toBe('Planning v2');
  });

  it('opens, changes and deletes another client’s event by the href the server reported', async () => {
    const cal = await work();
    const foreign = ['BEGIN:VCALENDAR', 'VERSION:2.0', 'PRODID:-//Other//EN', 'BEGIN:VEVENT', 'UID:abc-123', 'DTSTAMP:20240101T000000Z', 'DTSTART:20240305T100000Z', 'DURATION:PT30M', 'X-OTHER:1', 'END:VEVENT', 'END:VCALENDAR', ''].join('\r\n');
    server.put('/dav/home/work/random-name.ics', foreign);

    const got = (await getEvent(cal.id, 'abc-123'))!;
    expect(got.href).toBe('https://dav.example.test/dav/home/work/random-name.ics');
    expect(got.summary).toBe('');
    expect(got.end).toEqual({ dateTime: '2024-03-05T10:30:00.000Z' });

    await updateEvent(cal.id, 'abc-123', { ...got, summary: 'Named now' });
    const stored = server.resource('/dav/home/work/random-name.ics')!.body;
    expect(stored).toContain('X-OTHER:1');
    expect(stored).toContain('SUMMARY:Named now');
    expect(server.resource('/dav/home/work/abc-123.ics')).toBeUndefined();

    await deleteEvent(cal.id, 'abc-123');
    expect(server.resource('/dav/home/work/random-name.ics')).toBeUndefined();
    const deletes = shell.dav.filter((c) => c.method === 'DELETE').map((c) => c.url);
    expect(deletes).toEqual(['https://dav.example.test/dav/home/work/random-name.ics']);
    // gone already: success without a request
    await deleteEvent(cal.id, 'abc-123');
  });

  it('changes and removes single occurrences of a series in its own resource', async () => {
    const cal = await work();
    const series = (await createEvent(cal.id, meeting({ rrule: 'FREQ=DAILY;COUNT=5' })))!;
    const path = new URL(series.href!).pathname;
    const occurrences = () => listEvents(cal.id, range).then((events) => expandOccurrences(events, range.start, range.end));

    const [, second, third] = await occurrences();
    await updateEvent(cal.id, series.uid, { ...second!, start: { dateTime: '2024-03-05T14:00:00.000Z' }, end: { dateTime: '2024-03-05T15:00:00.000Z' }, summary: 'Moved' }, 'instance');
    const fresh = await occurrences();
    await deleteEvent(cal.id, series.uid, fresh[2]!.recurrenceId, 'instance', { href: fresh[2]!.href!, etag: fresh[2]!.etag! });
    void third;

    const after = await occurrences();
    expect(after.map((o) => `${o.summary} ${'dateTime' in o.start ? new Date(o.start.dateTime).toISOString().slice(5, 16) : ''}`)).toEqual([
      'Planning 03-04T08:00',
      'Moved 03-05T14:00',
      'Planning 03-07T08:00',
      'Planning 03-08T08:00',
    ]);
    const stored = server.resource(path)!.body;
    expect(stored.match(/BEGIN:VEVENT/g)).toHaveLength(2);
    expect(stored).toContain('RECURRENCE-ID;TZID=Europe/Berlin:20240305T090000');
    expect(stored).toContain('EXDATE;TZID=Europe/Berlin:20240306T090000');
  });

  it('ends a series before an occurrence and continues from there in a new one', async () => {
    const cal = await work();
    const series = (await createEvent(cal.id, meeting({ rrule: 'FREQ=DAILY;COUNT=5' })))!;
    const all = expandOccurrences(await listEvents(cal.id, range), range.start, range.end);
    const third = all[2]!;
    const next = (await updateEvent(cal.id, series.uid, { ...third, summary: 'Later', start: { dateTime: '2024-03-06T10:00:00', timeZone: 'Europe/Berlin' }, end: { dateTime: '2024-03-06T11:00:00', timeZone: 'Europe/Berlin' } }, 'this-and-following'))!;
    expect(next.uid).not.toBe(series.uid);
    const after = expandOccurrences(await listEvents(cal.id, range), range.start, range.end);
    expect(after.map((o) => `${o.summary} ${new Date((o.start as { dateTime: string }).dateTime).toISOString().slice(5, 13)}`).sort()).toEqual([
      'Later 03-06T09', 'Later 03-07T09', 'Later 03-08T09', 'Planning 03-04T08', 'Planning 03-05T08',
    ]);
    await deleteEvent(cal.id, next.uid, after.find((o) => o.summary === 'Later' && (o.start as { dateTime: string }).dateTime.startsWith('2024-03-07'))!.recurrenceId, 'this-and-following');
    const last = expandOccurrences(await listEvents(cal.id, range), range.start, range.end);
    expect(last.filter((o) => o.summary === 'Later')).toHaveLength(1);
  });

  it('fails on ids it cannot serve, and lists nothing for an account that is gone', async () => {
    await expect(getEvent(`local:acct-gone:${btoa('x')}`, 'u')).rejects.toThrow('CalDAV account not found');
    expect(await listEvents(`local:acct-gone:${btoa('x')}`, range)).toEqual([]);
  });
});
