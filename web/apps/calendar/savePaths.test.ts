// The editor's and the import's save paths against a CalDAV server, with
// resources other clients wrote: what they stored stays, times keep their
// zone. The user sits in London.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { saveAccount, setAccountSecret, type DavAccount } from '../../shell/accounts';
import { FakeDavServer } from '../../shell/accounts/testing/fakeDavServer';
import { installFakeShell } from '../../shell/accounts/testing/fakeShell';
import { expandOccurrences, getEvent, importIcs, listCalendars, listEvents, parseIcs, timeToMs, updateEvent, type CalendarEvent } from '../../shell/calendar';
import { inLocalZone } from '../../shell/calendar/testZone';
import { formFromEvent, formToEvent, scopedEvent, withStart } from './editorModel';

inLocalZone('Europe/London');

const account: DavAccount = { id: 'acct', protocol: 'caldav', label: 'Home', username: 'ann', serverUrl: 'https://dav.example.test/dav/' };
let server: FakeDavServer;

beforeEach(async () => {
  server = new FakeDavServer({ username: 'ann', password: 'pw' });
  server.addCollection('/dav/home/work/', { kind: 'calendar', displayName: 'Work', components: ['VEVENT'] });
  await installFakeShell({ dav: server.handle });
  await saveAccount(account);
  await setAccountSecret(account.id, 'pw');
});
afterEach(() => vi.unstubAllGlobals());

const file = (...lines: string[]) => ['BEGIN:VCALENDAR', 'VERSION:2.0', 'PRODID:-//Elsewhere//EN', ...lines, 'END:VCALENDAR', ''].join('\r\n');
const LOS_ANGELES = [
  'BEGIN:VTIMEZONE', 'TZID:America/Los_Angeles',
  'BEGIN:DAYLIGHT', 'DTSTART:20070311T020000', 'RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=2SU', 'TZOFFSETFROM:-0800', 'TZOFFSETTO:-0700', 'END:DAYLIGHT',
  'BEGIN:STANDARD', 'DTSTART:20071104T020000', 'RRULE:FREQ=YEARLY;BYMONTH=11;BYDAY=1SU', 'TZOFFSETFROM:-0700', 'TZOFFSETTO:-0800', 'END:STANDARD',
  'END:VTIMEZONE',
];
const range = { start: '2026-01-01T00:00:00Z', end: '2026-02-01T00:00:00Z' };
const stored = (name: string) => server.resource(`/dav/home/work/${name}`)!.body.replace(/\r\n[ \t]/g, '');
const work = async () => (await listCalendars()).find((c) => c.name === 'Work')!;
const isoStarts = (events: CalendarEvent[]) => events.map((e) => new Date(timeToMs(e.start)!).toISOString()).sort();

describe('saving a series from one of its occurrences', () => {
  beforeEach(() => {
    server.put(
      '/dav/home/work/standup.ics',
      file(...LOS_ANGELES, 'BEGIN:VEVENT', 'UID:standup', 'DTSTAMP:20251201T000000Z', 'SUMMARY:Standup', 'DTSTART;TZID=America/Los_Angeles:20260105T103000', 'DTEND;TZID=America/Los_Angeles:20260105T110000', 'RRULE:FREQ=DAILY;COUNT=5', 'X-KEEP:me', 'END:VEVENT'),
    );
  });

  const saveAll = async (edit: (form: ReturnType<typeof formFromEvent>) => ReturnType<typeof formFromEvent>) => {
    const cal = await work();
    const occurrences = expandOccurrences(await listEvents(cal.id, range), range.start, range.end);
    const third = occurrences.find((o) => new Date(timeToMs(o.start)!).toISOString() === '2026-01-07T18:30:00.000Z')!;
    const event = formToEvent(edit(formFromEvent({ ...third, calendarId: cal.id }))) as CalendarEvent;
    await updateEvent(cal.id, third.uid, scopedEvent(event, third, 'series'), 'series');
    return { cal, text: stored('standup.ics') };
  };

  it('keeps the start, the zone and the earlier occurrences after a change of title', async () => {
    const { cal, text } = await saveAll((form) => ({ ...form, title: 'Daily standup' }));
    expect(text).toContain('DTSTART;TZID=America/Los_Angeles:20260105T103000');
    expect(text).toContain('SUMMARY:Daily standup');
    expect(text).toContain('X-KEEP:me');
    expect(isoStarts(expandOccurrences(await listEvents(cal.id, range), range.start, range.end))).toEqual([
      '2026-01-05T18:30:00.000Z', '2026-01-06T18:30:00.000Z', '2026-01-07T18:30:00.000Z', '2026-01-08T18:30:00.000Z', '2026-01-09T18:30:00.000Z',
    ]);
  });

  it('moves the whole series by what the opened occurrence was moved, in its own zone', async () => {
    // 18:30 London is 10:30 in Los Angeles; an hour later is 11:30 there.
    const { text } = await saveAll((form) => withStart(form, form.startDate, '19:30'));
    expect(text).toContain('DTSTART;TZID=America/Los_Angeles:20260105T113000');
    expect(text).toContain('DTEND;TZID=America/Los_Angeles:20260105T120000');
  });
});

it('keeps a UTC series at its UTC hour across the change of daylight-saving time', async () => {
  server.put('/dav/home/work/utc.ics', file('BEGIN:VEVENT', 'UID:utc', 'DTSTAMP:20251201T000000Z', 'SUMMARY:Call', 'DTSTART:20260105T100000Z', 'DTEND:20260105T103000Z', 'RRULE:FREQ=WEEKLY', 'END:VEVENT'));
  const cal = await work();
  const series = (await getEvent(cal.id, 'utc'))!;
  await updateEvent(cal.id, 'utc', formToEvent({ ...formFromEvent(series), title: 'Call v2' }) as CalendarEvent);
  const text = stored('utc.ics');
  expect(text).toContain('DTSTART:20260105T100000Z');
  const july = { start: '2026-07-01T00:00:00Z', end: '2026-07-08T00:00:00Z' };
  expect(isoStarts(expandOccurrences(await listEvents(cal.id, july), july.start, july.end))).toEqual(['2026-07-06T10:00:00.000Z']);
});

describe('import', () => {
  const BERLIN = [
    'BEGIN:VTIMEZONE', 'TZID:W. Europe Standard Time',
    'BEGIN:STANDARD', 'DTSTART:16010101T030000', 'TZOFFSETFROM:+0200', 'TZOFFSETTO:+0100', 'RRULE:FREQ=YEARLY;BYDAY=-1SU;BYMONTH=10', 'END:STANDARD',
    'BEGIN:DAYLIGHT', 'DTSTART:16010101T020000', 'TZOFFSETFROM:+0100', 'TZOFFSETTO:+0200', 'RRULE:FREQ=YEARLY;BYDAY=-1SU;BYMONTH=3', 'END:DAYLIGHT',
    'END:VTIMEZONE',
  ];
  const invitation = file(
    'METHOD:REQUEST',
    ...BERLIN,
    'BEGIN:VEVENT', 'UID:one', 'DTSTAMP:20251201T000000Z', 'SUMMARY:Review', 'DTSTART;TZID=W. Europe Standard Time:20260112T080000', 'DTEND;TZID=W. Europe Standard Time:20260112T090000',
    'CLASS:PRIVATE', 'TRANSP:TRANSPARENT', 'PRIORITY:1', 'RRULE:FREQ=WEEKLY;COUNT=2', 'RDATE;TZID=W. Europe Standard Time:20260114T080000',
    'ORGANIZER;CN=Boss;SENT-BY="mailto:assist@example.org":mailto:boss@example.org',
    'ATTENDEE;CUTYPE=INDIVIDUAL;PARTSTAT=NEEDS-ACTION;RSVP=TRUE:mailto:ann@example.org',
    'END:VEVENT',
    'BEGIN:VEVENT', 'UID:one', 'DTSTAMP:20251201T000000Z', 'RECURRENCE-ID;TZID=W. Europe Standard Time:20260119T080000', 'SUMMARY:Review (late)', 'DTSTART;TZID=W. Europe Standard Time:20260119T100000', 'DTEND;TZID=W. Europe Standard Time:20260119T110000', 'END:VEVENT',
    'BEGIN:VEVENT', 'UID:two', 'DTSTAMP:20251201T000000Z', 'SUMMARY:Lunch', 'DTSTART:20260113T120000Z', 'DTEND:20260113T130000Z', 'CLASS:CONFIDENTIAL', 'END:VEVENT',
    'BEGIN:VEVENT', 'UID:three', 'DTSTAMP:20251201T000000Z', 'SUMMARY:Holiday', 'DTSTART;VALUE=DATE:20260116', 'DTEND;VALUE=DATE:20260117', 'TRANSP:TRANSPARENT', 'END:VEVENT',
  );

  it('writes every event of the file with its time zone and every property, and the answer', async () => {
    const cal = await work();
    const result = await importIcs(cal.id, invitation, { partstat: 'accepted', userEmail: 'Ann@example.org' });
    expect(result).toMatchObject({ status: 'created', event: { uid: 'one', summary: 'Review' } });
    const one = stored('one.ics');
    for (const line of [
      'TZID:W. Europe Standard Time', 'CLASS:PRIVATE', 'TRANSP:TRANSPARENT', 'PRIORITY:1', 'RDATE;TZID=W. Europe Standard Time:20260114T080000',
      'ORGANIZER;CN=Boss;SENT-BY="mailto:assist@example.org":mailto:boss@example.org',
      'ATTENDEE;CUTYPE=INDIVIDUAL;PARTSTAT=ACCEPTED;RSVP=TRUE:mailto:ann@example.org',
      'SUMMARY:Review (late)',
    ]) expect(one).toContain(line);
    expect(one).not.toContain('METHOD:');
    expect(stored('two.ics')).toContain('CLASS:CONFIDENTIAL');
    expect(stored('two.ics')).not.toContain('VTIMEZONE');
    expect(stored('three.ics')).toContain('TRANSP:TRANSPARENT');

    const shown = expandOccurrences(await listEvents(cal.id, range), range.start, range.end);
    expect(shown.map((e) => `${e.summary} ${'date' in e.start ? e.start.date : new Date(timeToMs(e.start)!).toISOString()}`).sort()).toEqual([
      'Holiday 2026-01-16',
      'Lunch 2026-01-13T12:00:00.000Z',
      'Review (late) 2026-01-19T09:00:00.000Z',
      'Review 2026-01-12T07:00:00.000Z',
      'Review 2026-01-14T07:00:00.000Z',
    ]);
  });

  it('writes a changed invitation into the stored event, keeping what the user added', async () => {
    const cal = await work();
    await importIcs(cal.id, invitation);
    const path = '/dav/home/work/two.ics';
    server.put(path, server.resource(path)!.body.replace('END:VEVENT', 'BEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER:-PT5M\r\nEND:VALARM\r\nEND:VEVENT'));
    const update = invitation.replace('SUMMARY:Lunch', 'SUMMARY:Lunch (moved)');
    const result = await importIcs(cal.id, update);
    expect(result.status).toBe('updated');
    expect(parseIcs(stored('two.ics')).map((e) => [e.summary, e.alarms?.map((a) => a.trigger)])).toEqual([['Lunch (moved)', ['-PT5M']]]);
  });
});
