// Files written by other clients: their zones, occurrences, reminders and
// people read as they meant them, and written back without loss. The
// machine runs in Sydney, so a time read in the machine's zone by mistake is
// far off.
import { describe, expect, it } from 'vitest';
import { parseIcs, serializeIcs, writeEventIntoResource } from './ics';
import { expandOccurrences, OCCURRENCES_PER_SERIES, type ExpansionReport } from './recurrence';
import { planReminders } from './reminders';
import { inLocalZone } from './testZone';
import { timeToMs } from './eventTime';
import type { CalendarEvent } from './types';

inLocalZone('Australia/Sydney');

const ics = (...lines: string[]) => ['BEGIN:VCALENDAR', 'VERSION:2.0', 'PRODID:-//Elsewhere//EN', ...lines, 'END:VCALENDAR', ''].join('\r\n');
const iso = (e: CalendarEvent) => new Date(timeToMs(e.start)!).toISOString();

// Outlook's own description of Central European time: 1601 onsets, yearly rules.
const westEurope = (tzid: string) => [
  'BEGIN:VTIMEZONE',
  `TZID:${tzid}`,
  'BEGIN:STANDARD',
  'DTSTART:16010101T030000',
  'TZOFFSETFROM:+0200',
  'TZOFFSETTO:+0100',
  'RRULE:FREQ=YEARLY;INTERVAL=1;BYDAY=-1SU;BYMONTH=10',
  'END:STANDARD',
  'BEGIN:DAYLIGHT',
  'DTSTART:16010101T020000',
  'TZOFFSETFROM:+0100',
  'TZOFFSETTO:+0200',
  'RRULE:FREQ=YEARLY;INTERVAL=1;BYDAY=-1SU;BYMONTH=3',
  'END:DAYLIGHT',
  'END:VTIMEZONE',
];

const meetingIn = (tzid: string, day: string) =>
  ics(...westEurope(tzid), 'BEGIN:VEVENT', 'UID:w1', 'DTSTAMP:20260101T000000Z', 'SUMMARY:Review', `DTSTART;TZID="${tzid}":${day}T080000`, `DTEND;TZID="${tzid}":${day}T090000`, 'END:VEVENT');

describe('zones that are not database names', () => {
  it.each([
    ['a Windows name', 'W. Europe Standard Time', '20260115', '2026-01-15T07:00:00.000Z'],
    ['a Windows name in summer', 'W. Europe Standard Time', '20260715', '2026-07-15T06:00:00.000Z'],
    ['a Windows name with its offset', '(UTC+01:00) Amsterdam, Berlin, Bern, Rome, Stockholm, Vienna', '20260115', '2026-01-15T07:00:00.000Z'],
    ['a vendor id ending in a database name', '/citadel.org/20190914_1/Europe/Berlin', '20260715', '2026-07-15T06:00:00.000Z'],
    ['an id known only from the file, winter', 'Customized Time Zone 7', '20260115', '2026-01-15T07:00:00.000Z'],
    ['an id known only from the file, summer', 'Customized Time Zone 7', '20260715', '2026-07-15T06:00:00.000Z'],
    ['an id known only from the file, the day after the change', 'Customized Time Zone 7', '20260330', '2026-03-30T06:00:00.000Z'],
  ])('%s', (_, tzid, day, instant) => {
    const [event] = parseIcs(meetingIn(tzid, day));
    expect(iso(event!)).toBe(instant);
  });

  it('keeps the London office at 08:00 in London: "GMT Standard Time" is not UTC in summer', () => {
    const text = ics('BEGIN:VEVENT', 'UID:g', 'SUMMARY:x', 'DTSTART;TZID=GMT Standard Time:20260610T080000', 'DTEND;TZID=GMT Standard Time:20260610T090000', 'END:VEVENT');
    expect(iso(parseIcs(text)[0]!)).toBe('2026-06-10T07:00:00.000Z');
  });

  it('writes the event back with its own TZID and without adding a second VTIMEZONE', () => {
    const text = meetingIn('W. Europe Standard Time', '20260115');
    const [event] = parseIcs(text);
    const written = writeEventIntoResource(text, { ...event!, summary: 'Review v2' }, { timeZone: 'Australia/Sydney', now: new Date(0) });
    expect(written).toContain('DTSTART;TZID=W. Europe Standard Time:20260115T080000');
    expect(written.match(/BEGIN:VTIMEZONE/g)).toHaveLength(1);
    expect(iso(parseIcs(written)[0]!)).toBe('2026-01-15T07:00:00.000Z');
  });
});

const starts = (events: CalendarEvent[]) => events.map(iso).sort();

describe('occurrences', () => {
  const weekly = (...extra: string[]) =>
    parseIcs(ics('BEGIN:VEVENT', 'UID:s', 'SUMMARY:Sync', 'DTSTART:20260105T100000Z', 'DTEND:20260105T110000Z', ...extra, 'END:VEVENT'));

  it.each([
    ['RDATE adds a day', ['RRULE:FREQ=WEEKLY;COUNT=2', 'RDATE:20260107T150000Z'], ['2026-01-05T10:00:00.000Z', '2026-01-07T15:00:00.000Z', '2026-01-12T10:00:00.000Z']],
    ['RDATE as a period', ['RRULE:FREQ=WEEKLY;COUNT=1', 'RDATE;VALUE=PERIOD:20260108T090000Z/PT1H'], ['2026-01-05T10:00:00.000Z', '2026-01-08T09:00:00.000Z']],
    ['two RRULEs give both', ['RRULE:FREQ=WEEKLY;COUNT=2', 'RRULE:FREQ=WEEKLY;BYDAY=TH;COUNT=2'], ['2026-01-05T10:00:00.000Z', '2026-01-08T10:00:00.000Z', '2026-01-12T10:00:00.000Z', '2026-01-15T10:00:00.000Z']],
  ])('%s', (_, extra, expected) => {
    expect(starts(expandOccurrences(weekly(...extra), '2026-01-01T00:00:00Z', '2026-02-01T00:00:00Z'))).toEqual(expected);
  });

  it('keeps every RRULE when the series is written again', () => {
    const [series] = weekly('RRULE:FREQ=WEEKLY;COUNT=2', 'RRULE:FREQ=WEEKLY;BYDAY=TH;COUNT=2', 'RDATE:20260107T150000Z');
    const written = serializeIcs([{ ...series!, summary: 'Sync v2' }], undefined, { now: new Date(0) });
    expect(written).toContain('RRULE:FREQ=WEEKLY;COUNT=2\r\nRRULE:FREQ=WEEKLY;BYDAY=TH;COUNT=2\r\n');
    expect(written).toContain('RDATE:20260107T150000Z');
  });

  it('applies a THISANDFUTURE override to every later occurrence', () => {
    const text = ics(
      'BEGIN:VEVENT', 'UID:f', 'SUMMARY:Daily', 'DTSTART:20260105T090000Z', 'DTEND:20260105T093000Z', 'RRULE:FREQ=DAILY;COUNT=5', 'END:VEVENT',
      'BEGIN:VEVENT', 'UID:f', 'RECURRENCE-ID;RANGE=THISANDFUTURE:20260107T090000Z', 'SUMMARY:Daily (new room)', 'DTSTART:20260107T100000Z', 'DTEND:20260107T110000Z', 'END:VEVENT',
    );
    const got = expandOccurrences(parseIcs(text), '2026-01-01T00:00:00Z', '2026-02-01T00:00:00Z')
      .map((e) => [iso(e), timeToMs(e.end)! - timeToMs(e.start)!, e.summary])
      .sort((a, b) => String(a[0]).localeCompare(String(b[0])));
    expect(got).toEqual([
      ['2026-01-05T09:00:00.000Z', 1_800_000, 'Daily'],
      ['2026-01-06T09:00:00.000Z', 1_800_000, 'Daily'],
      ['2026-01-07T10:00:00.000Z', 3_600_000, 'Daily (new room)'],
      ['2026-01-08T10:00:00.000Z', 3_600_000, 'Daily (new room)'],
      ['2026-01-09T10:00:00.000Z', 3_600_000, 'Daily (new room)'],
    ]);
  });

  it('shows an all-day override with a date-time RECURRENCE-ID once, on its new day', () => {
    const text = ics(
      'BEGIN:VEVENT', 'UID:a', 'SUMMARY:Bins', 'DTSTART;VALUE=DATE:20260105', 'DTEND;VALUE=DATE:20260106', 'RRULE:FREQ=WEEKLY;COUNT=3', 'END:VEVENT',
      'BEGIN:VEVENT', 'UID:a', 'RECURRENCE-ID:20260112T000000', 'SUMMARY:Bins (moved)', 'DTSTART;VALUE=DATE:20260113', 'DTEND;VALUE=DATE:20260114', 'END:VEVENT',
    );
    const got = expandOccurrences(parseIcs(text), '2026-01-01T00:00:00Z', '2026-02-01T00:00:00Z').map((e) => ['date' in e.start ? e.start.date : '', e.summary]);
    expect(got.sort()).toEqual([
      ['2026-01-05', 'Bins'],
      ['2026-01-13', 'Bins (moved)'],
      ['2026-01-19', 'Bins'],
    ]);
  });

  it('skips an event it cannot place and keeps the rest of the calendar', () => {
    const text = ics(
      'BEGIN:VEVENT', 'UID:bad', 'SUMMARY:Forever', 'DTSTART:20260105T090000Z', 'DURATION:P999999999999999999W', 'END:VEVENT',
      'BEGIN:VEVENT', 'UID:bad2', 'SUMMARY:Nowhen', 'DTSTART:99999999T999999Z', 'DTEND:20260105T090000Z', 'END:VEVENT',
      'BEGIN:VEVENT', 'UID:good', 'SUMMARY:Lunch', 'DTSTART:20260105T120000Z', 'DTEND:20260105T130000Z', 'END:VEVENT',
    );
    expect(parseIcs(text).map((e) => e.uid)).toEqual(['good']);
  });

  it('cuts a series that repeats every second, and says so', () => {
    const events = parseIcs(ics('BEGIN:VEVENT', 'UID:sec', 'SUMMARY:Tick', 'DTSTART:20260105T000000Z', 'DTEND:20260105T000001Z', 'RRULE:FREQ=SECONDLY', 'END:VEVENT'));
    const report: ExpansionReport = { cut: [] };
    const got = expandOccurrences(events, '2026-01-04T00:00:00Z', '2026-02-15T00:00:00Z', report);
    expect(got).toHaveLength(OCCURRENCES_PER_SERIES);
    expect(report.cut.map((e) => e.summary)).toEqual(['Tick']);
  });
});

describe('reminders', () => {
  const event = (alarm: string[]) =>
    parseIcs(ics('BEGIN:VEVENT', 'UID:r', 'SUMMARY:Talk', 'DTSTART:20260105T100000Z', 'DTEND:20260105T120000Z', 'BEGIN:VALARM', 'ACTION:DISPLAY', 'DESCRIPTION:Talk', ...alarm, 'END:VALARM', 'END:VEVENT'))[0]!;

  it.each([
    ['an absolute trigger', ['TRIGGER;VALUE=DATE-TIME:20260105T083000Z'], 'TRIGGER;VALUE=DATE-TIME:20260105T083000Z', '2026-01-05T08:30:00.000Z'],
    ['an end-related trigger', ['TRIGGER;RELATED=END:-PT10M'], 'TRIGGER;RELATED=END:-PT10M', '2026-01-05T11:50:00.000Z'],
    ['a start-related trigger', ['TRIGGER:-PT15M'], 'TRIGGER:-PT15M', '2026-01-05T09:45:00.000Z'],
  ])('%s is written valid and rings when it says', (_, alarm, line, due) => {
    const e = event(alarm);
    expect(serializeIcs([e], undefined, { now: new Date(0) })).toContain(`\r\n${line}\r\n`);
    const plan = planReminders([e], Date.UTC(2026, 0, 5, 6), new Set());
    expect(plan.due.map((r) => new Date(r.due).toISOString())).toContain(due);
  });

  it('keeps an e-mail reminder with its recipients and summary when the event is edited', () => {
    const text = ics(
      'BEGIN:VEVENT', 'UID:m', 'SUMMARY:Board', 'DTSTART:20260105T100000Z', 'DTEND:20260105T110000Z',
      'BEGIN:VALARM', 'ACTION:EMAIL', 'TRIGGER;RELATED=END:PT0S', 'SUMMARY:Minutes due', 'DESCRIPTION:Send the minutes', 'ATTENDEE:mailto:clerk@example.org', 'END:VALARM',
      'BEGIN:VALARM', 'ACTION:PROCEDURE', 'TRIGGER:-PT1H', 'ATTACH:file:///bin/true', 'END:VALARM',
      'END:VEVENT',
    );
    const written = writeEventIntoResource(text, { ...parseIcs(text)[0]!, summary: 'Board meeting' }, { now: new Date(0) });
    expect(written).toContain('BEGIN:VALARM\r\nACTION:EMAIL\r\nTRIGGER;RELATED=END:PT0S\r\nSUMMARY:Minutes due\r\nDESCRIPTION:Send the minutes\r\nATTENDEE:mailto:clerk@example.org\r\nEND:VALARM');
    expect(written).toContain('ACTION:PROCEDURE');
    expect(written.match(/BEGIN:VALARM/g)).toHaveLength(2);
  });
});

describe('people', () => {
  const text = ics(
    'BEGIN:VEVENT', 'UID:p', 'SUMMARY:Plan', 'DTSTART:20260105T100000Z', 'DTEND:20260105T110000Z',
    'ORGANIZER;CN=Boss;SENT-BY="mailto:assistant@example.org";X-ORIG=1:mailto:boss@example.org',
    'ATTENDEE;CUTYPE=ROOM;ROLE=NON-PARTICIPANT;PARTSTAT=ACCEPTED;CN="Room 4":mailto:room4@example.org',
    'ATTENDEE;CUTYPE=INDIVIDUAL;DELEGATED-FROM="mailto:a@example.org";PARTSTAT=NEEDS-ACTION;RSVP=TRUE;CN=Bo:mailto:bo@example.org',
    'END:VEVENT',
  );

  it('keeps the parameters this program does not edit, and changes the ones it does', () => {
    const event = parseIcs(text)[0]!;
    const changed: CalendarEvent = {
      ...event,
      summary: 'Plan v2',
      attendees: event.attendees!.map((a) => (a.email === 'bo@example.org' ? { ...a, partstat: 'accepted' } : a)),
    };
    const written = writeEventIntoResource(text, changed, { now: new Date(0) }).replace(/\r\n /g, '');
    expect(written).toContain('ORGANIZER;CN=Boss;SENT-BY="mailto:assistant@example.org";X-ORIG=1:mailto:boss@example.org');
    expect(written).toContain('ATTENDEE;CUTYPE=ROOM;ROLE=NON-PARTICIPANT;PARTSTAT=ACCEPTED;CN="Room 4":mailto:room4@example.org');
    expect(written).toContain('ATTENDEE;CUTYPE=INDIVIDUAL;DELEGATED-FROM="mailto:a@example.org";PARTSTAT=ACCEPTED;RSVP=TRUE;CN=Bo:mailto:bo@example.org');
  });
});
