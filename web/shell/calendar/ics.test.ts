import { describe, expect, it } from 'vitest';
import { foldLine, parseContentLine, unfoldLines } from './contentLines';
import { firstEvent, parseIcs, serializeIcs, writeEventIntoResource } from './ics';
import type { CalendarEvent } from './types';

const NOW = new Date(Date.UTC(2024, 2, 1, 12, 0, 0));
const base: CalendarEvent = {
  uid: 'u1@orlinde',
  calendarId: 'c',
  summary: 'Standup',
  start: { dateTime: '2024-03-04T09:00:00', timeZone: 'Europe/Berlin' },
  end: { dateTime: '2024-03-04T09:15:00', timeZone: 'Europe/Berlin' },
  allDay: false,
};

function write(events: CalendarEvent[], timeZone = 'Europe/Berlin', method?: string): string {
  return serializeIcs(events, method, { now: NOW, timeZone });
}

function eventBlock(text: string): string[] {
  const lines = unfoldLines(text);
  return lines.slice(lines.indexOf('BEGIN:VEVENT'), lines.indexOf('END:VEVENT') + 1);
}

describe('writing', () => {
  it('frames the calendar and writes the event’s properties in order', () => {
    const text = write(
      [
        {
          ...base,
          description: 'Line 1\nLine 2',
          location: 'Room 1',
          url: 'https://x.test/a,b',
          status: 'tentative',
          rrule: 'FREQ=WEEKLY;BYDAY=MO',
          exdates: ['20240311T090000'],
          categories: ['Work', 'a,b'],
          organizer: { email: 'boss@x.test', name: 'Boss, The' },
          attendees: [{ email: 'me@x.test', name: 'Me', role: 'optional', partstat: 'accepted', rsvp: false }],
          attachments: [{ url: 'https://x.test/f.pdf', contentType: 'application/pdf', filename: 'f.pdf', workspacePath: '/Documents/f.pdf' }],
          alarms: [{ action: 'display', trigger: '-PT10M', description: 'Soon' }],
        },
      ],
      'Europe/Berlin',
      'REQUEST',
    );
    expect(text.endsWith('\r\n')).toBe(true);
    expect(text.split('\r\n').slice(0, 5)).toEqual(['BEGIN:VCALENDAR', 'VERSION:2.0', 'PRODID:-//Orlinde Razadozaz//calendar-service v1//EN', 'METHOD:REQUEST', 'BEGIN:VTIMEZONE']);
    expect(eventBlock(text)).toEqual([
      'BEGIN:VEVENT',
      'UID:u1@orlinde',
      'DTSTAMP:20240301T120000Z',
      'DTSTART;TZID=Europe/Berlin:20240304T090000',
      'DTEND;TZID=Europe/Berlin:20240304T091500',
      'SUMMARY:Standup',
      'DESCRIPTION:Line 1\\nLine 2',
      'LOCATION:Room 1',
      'URL:https://x.test/a,b',
      'STATUS:TENTATIVE',
      'RRULE:FREQ=WEEKLY;BYDAY=MO',
      'EXDATE;TZID=Europe/Berlin:20240311T090000',
      'CATEGORIES:Work,a\\,b',
      'ORGANIZER;CN="Boss, The":mailto:boss@x.test',
      'ATTENDEE;CN=Me;ROLE=OPT-PARTICIPANT;PARTSTAT=ACCEPTED;RSVP=FALSE:mailto:me@x.test',
      'ATTACH;FMTTYPE=application/pdf;X-FILENAME=f.pdf;X-WORKSPACE-PATH=/Documents/f.pdf:https://x.test/f.pdf',
      'BEGIN:VALARM',
      'ACTION:DISPLAY',
      'TRIGGER:-PT10M',
      'DESCRIPTION:Soon',
      'END:VALARM',
      'END:VEVENT',
    ]);
  });

  it.each<[string, CalendarEvent['start'], string]>([
    ['a date', { date: '2024-03-04' }, 'DTSTART;VALUE=DATE:20240304'],
    ['a wall time with its own zone', { dateTime: '2024-03-04T09:00:00', timeZone: 'America/New_York' }, 'DTSTART;TZID=America/New_York:20240304T090000'],
    ['an instant, in the user’s zone', { dateTime: '2024-07-04T07:00:00.000Z' }, 'DTSTART;TZID=Europe/Berlin:20240704T090000'],
    ['a floating time, in the user’s zone', { dateTime: '2024-03-04T09:00:00' }, 'DTSTART;TZID=Europe/Berlin:20240304T090000'],
    ['a zone name that needs quoting', { dateTime: '2024-03-04T09:00:00', timeZone: 'Custom;Zone' }, 'DTSTART;TZID="Custom;Zone":20240304T090000'],
  ])('date form: %s', (_, start, line) => {
    expect(eventBlock(write([{ ...base, start }]))[3]).toBe(line);
  });

  it('writes one VTIMEZONE per zone used, with the zone’s yearly rules', () => {
    const text = write([base, { ...base, uid: 'u2', start: { dateTime: '2024-03-04T09:00:00', timeZone: 'America/Los_Angeles' } }]);
    const lines = unfoldLines(text);
    expect(lines.filter((l) => l === 'BEGIN:VTIMEZONE')).toHaveLength(2);
    const berlin = lines.slice(lines.indexOf('TZID:Europe/Berlin'), lines.indexOf('TZID:Europe/Berlin') + 14);
    expect(berlin).toEqual([
      'TZID:Europe/Berlin',
      'BEGIN:DAYLIGHT', 'DTSTART:19700329T020000', 'RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU', 'TZOFFSETFROM:+0100', 'TZOFFSETTO:+0200', 'END:DAYLIGHT',
      'BEGIN:STANDARD', 'DTSTART:19701025T030000', 'RRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU', 'TZOFFSETFROM:+0200', 'TZOFFSETTO:+0100', 'END:STANDARD',
      'END:VTIMEZONE',
    ]);
    const la = lines.slice(lines.indexOf('TZID:America/Los_Angeles') + 1, lines.indexOf('TZID:America/Los_Angeles') + 13);
    expect(la.filter((l) => /^(DTSTART|RRULE)/.test(l))).toEqual([
      'DTSTART:19700308T020000', 'RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=2SU',
      'DTSTART:19701101T020000', 'RRULE:FREQ=YEARLY;BYMONTH=11;BYDAY=1SU',
    ]);
    const tokyo = unfoldLines(write([{ ...base, start: { dateTime: '2024-03-04T09:00:00', timeZone: 'Asia/Tokyo' } }], 'Asia/Tokyo'));
    expect(tokyo.slice(tokyo.indexOf('TZID:Asia/Tokyo') + 1, tokyo.indexOf('TZID:Asia/Tokyo') + 6)).toEqual([
      'BEGIN:STANDARD', 'DTSTART:19700101T000000', 'TZOFFSETFROM:+0900', 'TZOFFSETTO:+0900', 'END:STANDARD',
    ]);
  });

  it.each([
    ['an all-day series ends on a date', { ...base, allDay: true, start: { date: '2024-03-01' }, end: { date: '2024-03-02' }, rrule: 'FREQ=DAILY;UNTIL=20240310T225959Z' }, 'RRULE:FREQ=DAILY;UNTIL=20240310'],
    ['a timed series keeps its UTC end', { ...base, rrule: 'FREQ=DAILY;UNTIL=20240310T225959Z' }, 'RRULE:FREQ=DAILY;UNTIL=20240310T225959Z'],
    ['a timed series with a date end gets the end of that day in UTC', { ...base, rrule: 'FREQ=DAILY;UNTIL=20240310' }, 'RRULE:FREQ=DAILY;UNTIL=20240310T225959Z'],
    ['a prefix typed by hand is dropped', { ...base, rrule: 'RRULE:FREQ=DAILY;COUNT=3' }, 'RRULE:FREQ=DAILY;COUNT=3'],
  ])('%s', (_, event, line) => {
    expect(eventBlock(write([event as CalendarEvent]))).toContain(line);
  });

  it('writes exclusions in the form of their value', () => {
    const allDay = eventBlock(write([{ ...base, allDay: true, start: { date: '2024-03-01' }, end: { date: '2024-03-02' }, rrule: 'FREQ=DAILY', exdates: ['2024-03-03', '20240305'] }]));
    expect(allDay).toContain('EXDATE;VALUE=DATE:20240303,20240305');
    expect(eventBlock(write([{ ...base, rrule: 'FREQ=DAILY', exdates: ['20240305T080000Z'] }]))).toContain('EXDATE:20240305T080000Z');
  });

  it('writes an override’s occurrence with its range before the colon', () => {
    const block = eventBlock(write([{ ...base, recurrenceId: { dateTime: '2024-03-11T09:00:00', timeZone: 'Europe/Berlin' }, recurrenceIdRange: 'thisandfuture' }]));
    expect(block).toContain('RECURRENCE-ID;RANGE=THISANDFUTURE;TZID=Europe/Berlin:20240311T090000');
  });

  it.each([
    ['backslash, comma, semicolon', 'a\\b, c; d', 'SUMMARY:a\\\\b\\, c\\; d'],
    ['line breaks of every kind', 'one\r\ntwo\rthree\nfour', 'SUMMARY:one\\ntwo\\nthree\\nfour'],
  ])('escapes %s and reads them back', (_, summary, line) => {
    const text = write([{ ...base, summary }]);
    expect(eventBlock(text)).toContain(line);
    expect(firstEvent(text)?.summary).toBe(summary.replace(/\r\n|\r/g, '\n'));
  });
});

describe('folding', () => {
  const octets = (s: string) => new TextEncoder().encode(s).length;

  it('folds a 100-character summary into 75 characters and one continuation line', () => {
    const summary = 'x'.repeat(100 - 'SUMMARY:'.length);
    const physical = write([{ ...base, summary }]).split('\r\n').filter((l) => l.startsWith('SUMMARY:') || l.startsWith(' x'));
    expect(physical).toEqual([`SUMMARY:${'x'.repeat(67)}`, ` ${'x'.repeat(25)}`]);
  });

  it.each([
    ['two-octet letters', 'ä'.repeat(120)],
    ['three-octet characters', '漢'.repeat(90)],
    ['astral characters', '🙂'.repeat(50)],
    ['a mix at the boundary', `${'x'.repeat(73)}ü🙂${'y'.repeat(80)}`],
  ])('keeps every line within 75 octets and every character whole: %s', (_, text) => {
    const folded = foldLine(`SUMMARY:${text}`);
    for (const line of folded.split('\r\n')) {
      expect(octets(line)).toBeLessThanOrEqual(75);
      expect(line).not.toMatch(/[\uD800-\uDBFF]$/);
    }
    expect(folded.split('\r\n')[0]!.length).toBeGreaterThan(20);
    expect(unfoldLines(folded)).toEqual([`SUMMARY:${text}`]);
    expect(firstEvent(write([{ ...base, summary: text }]))?.summary).toBe(text);
  });
});

describe('content lines', () => {
  it.each([
    ['quoted colon', 'ORGANIZER;SENT-BY="mailto:a@x.test":mailto:b@x.test', { name: 'ORGANIZER', params: { 'SENT-BY': 'mailto:a@x.test' }, value: 'mailto:b@x.test' }],
    ['quoted semicolon and comma', 'ATTENDEE;CN="Doe; Jane, Dr.";ROLE=CHAIR:mailto:j@x.test', { name: 'ATTENDEE', params: { CN: 'Doe; Jane, Dr.', ROLE: 'CHAIR' }, value: 'mailto:j@x.test' }],
    ['lower-case names and a value with colons', 'dtstart;tzid=Europe/Berlin:20240304T090000', { name: 'DTSTART', params: { TZID: 'Europe/Berlin' }, value: '20240304T090000' }],
    ['a value list', 'ATTENDEE;DELEGATED-TO="mailto:a@x","mailto:b@x":mailto:c@x', { name: 'ATTENDEE', params: { 'DELEGATED-TO': 'mailto:a@x,mailto:b@x' }, value: 'mailto:c@x' }],
    ['a parameter without "=" is ignored', 'TEL;CELL:123', { name: 'TEL', params: {}, value: '123' }],
  ])('%s', (_, line, expected) => {
    expect(parseContentLine(line)).toEqual(expected);
  });

  it('skips lines without a colon and unfolds with spaces and tabs on any line ending', () => {
    expect(parseContentLine('NOCOLON')).toBeNull();
    expect(parseContentLine('X;A="unterminated:1')).toBeNull();
    expect(unfoldLines(' stray\r\nSUMMARY:a\r\n b\n\tc\rDESCRIPTION:d\r\n\r\n')).toEqual(['SUMMARY:abc', 'DESCRIPTION:d']);
  });
});

describe('reading', () => {
  const cal = (...lines: string[]) => ['BEGIN:VCALENDAR', 'VERSION:2.0', ...lines, 'END:VCALENDAR'].join('\r\n');

  it('reads the properties of an event', () => {
    const text = cal(
      'BEGIN:VTIMEZONE', 'TZID:Europe/Berlin', 'END:VTIMEZONE',
      'BEGIN:VEVENT',
      'UID:abc',
      'DTSTART;TZID=Europe/Berlin:20240304T090000',
      'DTEND:20240304T100000Z',
      'SUMMARY:Plan\\, review\\; ship',
      'DESCRIPTION:One\\NTwo\\nThree\\\\',
      'STATUS:Cancelled',
      'URL:https://x.test/a\\,b',
      'RRULE:FREQ=WEEKLY',
      'EXDATE;TZID=Europe/Berlin:20240311T090000,20240318T090000',
      'EXDATE:20240325T080000Z',
      'CATEGORIES:A\\,1,B',
      'ORGANIZER;SENT-BY="mailto:a@x.test";CN=Boss:MAILTO:b@x.test',
      'ATTENDEE;CN="Doe, Jane";ROLE=REQ-PARTICIPANT;PARTSTAT=Declined;RSVP=TRUE:mailto:j@x.test',
      'ATTENDEE;ROLE=NON-PARTICIPANT;PARTSTAT=X-UNKNOWN:mailto:k@x.test',
      'ATTACH;FMTTYPE=text/plain;X-FILENAME=a.txt:https://x.test/a.txt',
      'ATTACH;ENCODING=BASE64;VALUE=BINARY:QUJD',
      'BEGIN:VALARM', 'ACTION:DISPLAY', 'TRIGGER:-PT15M', 'DESCRIPTION:a\\,b', 'END:VALARM',
      'BEGIN:VALARM', 'ACTION:PROCEDURE', 'TRIGGER:-PT5M', 'END:VALARM',
      'BEGIN:VALARM', 'ACTION:AUDIO', 'END:VALARM',
      'END:VEVENT',
      'BEGIN:VTODO', 'UID:todo', 'DTSTART:20240304', 'SUMMARY:No', 'END:VTODO',
    );
    expect(parseIcs(text)).toEqual([
      {
        uid: 'abc',
        calendarId: '',
        summary: 'Plan, review; ship',
        description: 'One\nTwo\nThree\\',
        status: 'cancelled',
        url: 'https://x.test/a\\,b',
        rrule: 'FREQ=WEEKLY',
        exdates: ['20240311T090000', '20240318T090000', '20240325T080000Z'],
        categories: ['A,1', 'B'],
        organizer: { email: 'b@x.test', name: 'Boss' },
        attendees: [
          { email: 'j@x.test', name: 'Doe, Jane', role: 'required', partstat: 'declined', rsvp: true },
          { email: 'k@x.test' },
        ],
        attachments: [{ url: 'https://x.test/a.txt', contentType: 'text/plain', filename: 'a.txt' }],
        alarms: [{ action: 'display', trigger: '-PT15M', description: 'a,b' }],
        start: { dateTime: '2024-03-04T09:00:00', timeZone: 'Europe/Berlin' },
        end: { dateTime: '2024-03-04T10:00:00Z' },
        allDay: false,
        raw: { format: 'icalendar', content: text },
      },
    ]);
  });

  it.each([
    ['DURATION instead of DTEND', ['DTSTART:20240304T090000Z', 'DURATION:PT1H30M'], { dateTime: '2024-03-04T10:30:00.000Z' }, false],
    ['a day-long DURATION keeps the wall time over a clock change', ['DTSTART;TZID=Europe/Berlin:20240330T090000', 'DURATION:P1D'], { dateTime: '2024-03-31T09:00:00', timeZone: 'Europe/Berlin' }, false],
    ['a date without end lasts the day', ['DTSTART;VALUE=DATE:20240304'], { date: '2024-03-05' }, true],
    ['a date-time without end is an instant', ['DTSTART:20240304T090000'], { dateTime: '2024-03-04T09:00:00' }, false],
    ['eight digits are a date', ['DTSTART:20240304', 'DTEND:20240306'], { date: '2024-03-06' }, true],
    ['a date end makes the event all-day', ['DTSTART:20240304T090000', 'DTEND;VALUE=DATE:20240305'], { date: '2024-03-05' }, true],
  ])('%s', (_, props, end, allDay) => {
    const [event] = parseIcs(cal('BEGIN:VEVENT', 'UID:a', ...props, 'END:VEVENT'));
    expect(event?.end).toEqual(end);
    expect(event?.allDay).toBe(allDay);
    expect(event?.summary).toBe('');
  });

  it('drops events without UID or a readable start', () => {
    expect(parseIcs(cal('BEGIN:VEVENT', 'DTSTART:20240304', 'END:VEVENT', 'BEGIN:VEVENT', 'UID:b', 'DTSTART:garbage', 'END:VEVENT'))).toEqual([]);
  });

  it('reads a series and its overrides; the first event is the series', () => {
    const text = cal(
      'BEGIN:VEVENT', 'UID:s', 'RECURRENCE-ID:20240305T090000Z', 'DTSTART:20240305T100000Z', 'DTEND:20240305T110000Z', 'SUMMARY:Moved', 'END:VEVENT',
      'BEGIN:VEVENT', 'UID:s', 'DTSTART:20240304T090000Z', 'DTEND:20240304T100000Z', 'RRULE:FREQ=DAILY', 'SUMMARY:Series', 'END:VEVENT',
    );
    expect(parseIcs(text).map((e) => e.summary)).toEqual(['Moved', 'Series']);
    expect(parseIcs(text)[0]?.recurrenceId).toEqual({ dateTime: '2024-03-05T09:00:00Z' });
    expect(firstEvent(text)?.summary).toBe('Series');
  });
});

describe('saving into a stored resource', () => {
  const foreign = [
    'BEGIN:VCALENDAR',
    'VERSION:2.0',
    'PRODID:-//Other//Client//EN',
    'X-WR-CALNAME:Team',
    'BEGIN:VTIMEZONE',
    'TZID:Europe/Berlin',
    'X-LIC-LOCATION:Europe/Berlin',
    'END:VTIMEZONE',
    'BEGIN:VEVENT',
    'UID:series-1',
    'DTSTAMP:20240101T000000Z',
    'SEQUENCE:3',
    'DTSTART;TZID=Europe/Berlin:20240304T090000',
    'DTEND;TZID=Europe/Berlin:20240304T100000',
    'RRULE:FREQ=DAILY;COUNT=5',
    'SUMMARY:Daily',
    'X-OTHER-CLIENT;X-PARAM=1:keep me',
    'ATTACH;ENCODING=BASE64;VALUE=BINARY;FMTTYPE=image/png:iVBORw0KGgo=',
    'BEGIN:VALARM',
    'ACTION:PROCEDURE',
    'TRIGGER:-PT5M',
    'END:VALARM',
    'BEGIN:VALARM',
    'ACTION:DISPLAY',
    'TRIGGER:-PT10M',
    'END:VALARM',
    'END:VEVENT',
    'BEGIN:VEVENT',
    'UID:series-1',
    'RECURRENCE-ID;TZID=Europe/Berlin:20240306T090000',
    'DTSTART;TZID=Europe/Berlin:20240306T140000',
    'DTEND;TZID=Europe/Berlin:20240306T150000',
    'SUMMARY:Daily (moved)',
    'X-OVERRIDE:yes',
    'END:VEVENT',
    'END:VCALENDAR',
    '',
  ].join('\r\n');

  it('changes the series and keeps its overrides, time zone and what other clients wrote', () => {
    const series = firstEvent(foreign)!;
    const text = writeEventIntoResource(foreign, { ...series, summary: 'Daily sync', alarms: [] }, { now: NOW, timeZone: 'Europe/Berlin' });
    const lines = unfoldLines(text);
    expect(lines.filter((l) => l === 'BEGIN:VTIMEZONE')).toHaveLength(1);
    for (const kept of ['PRODID:-//Other//Client//EN', 'X-WR-CALNAME:Team', 'X-LIC-LOCATION:Europe/Berlin', 'SEQUENCE:3', 'X-OTHER-CLIENT;X-PARAM=1:keep me', 'ATTACH;ENCODING=BASE64;VALUE=BINARY;FMTTYPE=image/png:iVBORw0KGgo=', 'ACTION:PROCEDURE', 'X-OVERRIDE:yes', 'SUMMARY:Daily (moved)']) {
      expect(lines).toContain(kept);
    }
    expect(lines).toContain('SUMMARY:Daily sync');
    expect(lines).not.toContain('SUMMARY:Daily');
    expect(lines).not.toContain('ACTION:DISPLAY');
    expect(lines.filter((l) => l.startsWith('DTSTAMP'))).toEqual(['DTSTAMP:20240301T120000Z']);
    const events = parseIcs(text);
    expect(events.map((e) => [e.summary, e.recurrenceId ?? null])).toEqual([
      ['Daily sync', null],
      ['Daily (moved)', { dateTime: '2024-03-06T09:00:00', timeZone: 'Europe/Berlin' }],
    ]);
  });

  it('adds a new override after the others and replaces an existing one by its occurrence', () => {
    const series = firstEvent(foreign)!;
    const added = writeEventIntoResource(
      foreign,
      { ...series, rrule: undefined as never, recurrenceId: { dateTime: '2024-03-07T08:00:00Z' }, summary: 'Thursday', start: { dateTime: '2024-03-07T16:00:00', timeZone: 'Europe/Berlin' }, end: { dateTime: '2024-03-07T17:00:00', timeZone: 'Europe/Berlin' } },
      { now: NOW, timeZone: 'Europe/Berlin' },
    );
    expect(parseIcs(added).map((e) => e.summary)).toEqual(['Daily', 'Daily (moved)', 'Thursday']);
    // The same occurrence written as an instant is the same override.
    const replaced = writeEventIntoResource(
      added,
      { ...parseIcs(added)[1]!, recurrenceId: { dateTime: '2024-03-06T08:00:00Z' }, summary: 'Wednesday' },
      { now: NOW, timeZone: 'Europe/Berlin' },
    );
    expect(parseIcs(replaced).map((e) => e.summary)).toEqual(['Daily', 'Wednesday', 'Thursday']);
    expect(unfoldLines(replaced)).toContain('X-OVERRIDE:yes');
  });

  it('adds the time zone of a new zone once, and writes a lone event where nothing was stored', () => {
    const series = firstEvent(foreign)!;
    const moved = writeEventIntoResource(foreign, { ...series, start: { dateTime: '2024-03-04T09:00:00', timeZone: 'America/Los_Angeles' } }, { now: NOW, timeZone: 'Europe/Berlin' });
    expect(unfoldLines(moved).filter((l) => l.startsWith('TZID:'))).toEqual(['TZID:Europe/Berlin', 'TZID:America/Los_Angeles']);
    expect(writeEventIntoResource(null, base, { now: NOW, timeZone: 'UTC' })).toBe(write([base], 'UTC'));
  });
});
