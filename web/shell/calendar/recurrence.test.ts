import { describe, expect, it } from 'vitest';
import { timeToMs } from './eventTime';
import { parseIcs } from './ics';
import { describeRecurrence, endSeriesBefore, expandOccurrences, fromRRule, occurrencesBefore, seriesChangeFromOccurrence, toRRule } from './recurrence';
import { inLocalZone } from './testZone';
import type { CalendarEvent, RecurrenceSpec } from './types';
import { wallTimeOf } from './zones';

const event = (over: Partial<CalendarEvent>): CalendarEvent => ({
  uid: 'u',
  calendarId: 'c',
  summary: 's',
  start: { dateTime: '2024-03-04T09:00:00' },
  end: { dateTime: '2024-03-04T10:00:00' },
  allDay: false,
  ...over,
});

const localWall = (iso: string) => {
  const d = new Date(iso);
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')} ${String(d.getHours()).padStart(2, '0')}:${String(d.getMinutes()).padStart(2, '0')}`;
};

const startOf = (e: CalendarEvent) => ('date' in e.start ? e.start.date : e.start.dateTime);

describe('toRRule', () => {
  inLocalZone('Europe/Berlin');
  it.each<[string, RecurrenceSpec, string | null]>([
    ['none', { kind: 'none' }, null],
    ['custom with prefix', { kind: 'custom', rrule: ' RRULE:FREQ=DAILY;BYHOUR=9 ' }, 'FREQ=DAILY;BYHOUR=9'],
    ['custom empty', { kind: 'custom', rrule: 'RRULE:' }, null],
    ['daily', { kind: 'daily', interval: 1, endsAt: { kind: 'never' } }, 'FREQ=DAILY;INTERVAL=1'],
    ['weekly on days, until a date (whole local day, in UTC)', { kind: 'weekly', interval: 2, weekdays: ['MO', 'WE'], endsAt: { kind: 'on', date: '2024-03-10' } }, 'FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,WE;UNTIL=20240310T225959Z'],
    ['monthly, interval below 1, count', { kind: 'monthly', interval: 0, endsAt: { kind: 'after', count: 0 } }, 'FREQ=MONTHLY;INTERVAL=1;COUNT=1'],
    ['yearly', { kind: 'yearly', interval: 3, endsAt: { kind: 'after', count: 4 } }, 'FREQ=YEARLY;INTERVAL=3;COUNT=4'],
  ])('%s', (_, spec, expected) => {
    expect(toRRule(spec)).toBe(expected);
  });
});

describe('fromRRule and describeRecurrence', () => {
  inLocalZone('America/Los_Angeles');
  it.each<[string | undefined, RecurrenceSpec, string]>([
    [undefined, { kind: 'none' }, 'Does not repeat'],
    ['FREQ=DAILY', { kind: 'daily', interval: 1, endsAt: { kind: 'never' } }, 'Daily'],
    ['RRULE:FREQ=DAILY;INTERVAL=3;COUNT=5', { kind: 'daily', interval: 3, endsAt: { kind: 'after', count: 5 } }, 'Every 3 days, 5 times'],
    ['FREQ=WEEKLY;BYDAY=MO,FR', { kind: 'weekly', interval: 1, weekdays: ['MO', 'FR'], endsAt: { kind: 'never' } }, 'Weekly on Mon, Fri'],
    ['FREQ=WEEKLY;INTERVAL=2', { kind: 'weekly', interval: 2, weekdays: [], endsAt: { kind: 'never' } }, 'Every 2 weeks'],
    ['FREQ=MONTHLY;INTERVAL=2', { kind: 'monthly', interval: 2, endsAt: { kind: 'never' } }, 'Every 2 months'],
    // 2024-03-11 06:59:59Z is still the 10th in Los Angeles
    ['FREQ=YEARLY;UNTIL=20240311T065959Z', { kind: 'yearly', interval: 1, endsAt: { kind: 'on', date: '2024-03-10' } }, 'Yearly, until 2024-03-10'],
    ['FREQ=WEEKLY;BYDAY=MO;UNTIL=20240310', { kind: 'weekly', interval: 1, weekdays: ['MO'], endsAt: { kind: 'on', date: '2024-03-10' } }, 'Weekly on Mon, until 2024-03-10'],
    ['FREQ=WEEKLY;BYDAY=MO,TU;BYSETPOS=1', { kind: 'custom', rrule: 'FREQ=WEEKLY;BYDAY=MO,TU;BYSETPOS=1' }, 'Custom (FREQ=WEEKLY;BYDAY=MO,TU;BYSETPOS=1)'],
    ['FREQ=WEEKLY;BYDAY=1MO', { kind: 'custom', rrule: 'FREQ=WEEKLY;BYDAY=1MO' }, 'Custom (FREQ=WEEKLY;BYDAY=1MO)'],
    ['FREQ=MONTHLY;BYMONTHDAY=15', { kind: 'custom', rrule: 'FREQ=MONTHLY;BYMONTHDAY=15' }, 'Custom (FREQ=MONTHLY;BYMONTHDAY=15)'],
    ['FREQ=SOMETIMES', { kind: 'custom', rrule: 'FREQ=SOMETIMES' }, 'Custom (FREQ=SOMETIMES)'],
    ['NONSENSE=1', { kind: 'custom', rrule: 'NONSENSE=1' }, 'Custom (NONSENSE=1)'],
  ])('%s', (rule, spec, text) => {
    expect(fromRRule(rule)).toEqual(spec);
    expect(describeRecurrence(spec)).toBe(text);
  });

  it('gives back what toRRule wrote', () => {
    const spec: RecurrenceSpec = { kind: 'weekly', interval: 1, weekdays: ['TU', 'TH'], endsAt: { kind: 'on', date: '2024-11-03' } };
    expect(fromRRule(toRRule(spec))).toEqual(spec);
  });
});

// Both zones change their clocks in March 2024: Los Angeles on the 10th,
// Berlin on the 31st. Every table runs in both as this machine's zone.
describe.each(['Europe/Berlin', 'America/Los_Angeles'])('expansion with the machine in %s', (machineZone) => {
  inLocalZone(machineZone);

  it.each(['Europe/Berlin', 'America/Los_Angeles'])('a weekly 09:00 meeting in %s stays at 09:00 there across the change', (zone) => {
    const series = event({
      start: { dateTime: '2024-03-04T09:00:00', timeZone: zone },
      end: { dateTime: '2024-03-04T10:00:00', timeZone: zone },
      rrule: 'FREQ=WEEKLY;COUNT=6',
    });
    const occurrences = expandOccurrences([series], '2024-03-01T00:00:00Z', '2024-05-01T00:00:00Z');
    expect(occurrences.map((o) => { const w = wallTimeOf(Date.parse(startOf(o)), zone); return `${w.month}/${w.day} ${w.hour}:${w.minute}`; })).toEqual(
      ['3/4 9:0', '3/11 9:0', '3/18 9:0', '3/25 9:0', '4/1 9:0', '4/8 9:0'],
    );
    const lengths = occurrences.map((o) => (Date.parse((o.end as { dateTime: string }).dateTime) - Date.parse(startOf(o))) / 60000);
    expect(new Set(lengths)).toEqual(new Set([60]));
    expect(occurrences[1]!.recurrenceId).toEqual({ dateTime: startOf(occurrences[1]!) });
  });

  it('a floating series follows this machine’s wall clock', () => {
    const series = event({ rrule: 'FREQ=DAILY;COUNT=40' });
    const walls = expandOccurrences([series], '2024-03-01T00:00:00Z', '2024-04-20T00:00:00Z').map((o) => localWall(startOf(o)));
    expect(walls).toHaveLength(40);
    expect(walls.every((w) => w.endsWith(' 09:00'))).toBe(true);
    expect(walls[6]).toBe('2024-03-10 09:00');
    expect(walls[27]).toBe('2024-03-31 09:00');
  });

  it('an all-day daily series gives each date once across the change, up to a date end', () => {
    const series = event({ allDay: true, start: { date: '2024-03-08' }, end: { date: '2024-03-09' }, rrule: 'FREQ=DAILY;UNTIL=20240402' });
    const occurrences = expandOccurrences([series], new Date(2024, 2, 1), new Date(2024, 4, 1));
    expect(occurrences.map(startOf)).toEqual(
      Array.from({ length: 26 }, (_, i) => new Date(Date.UTC(2024, 2, 8 + i)).toISOString().slice(0, 10)),
    );
    expect(occurrences[0]).toMatchObject({ start: { date: '2024-03-08' }, end: { date: '2024-03-09' }, recurrenceId: { date: '2024-03-08' } });
  });

  it('an instant-based series keeps its UTC time', () => {
    const series = event({ start: { dateTime: '2024-03-04T17:00:00Z' }, end: { dateTime: '2024-03-04T17:30:00Z' }, rrule: 'FREQ=WEEKLY;COUNT=5' });
    expect(expandOccurrences([series], '2024-03-01T00:00:00Z', '2024-05-01T00:00:00Z').map((o) => startOf(o).slice(11, 16))).toEqual(Array(5).fill('17:00'));
  });

  it('leaves out exclusions in every written form and uses overrides in place of their occurrence', () => {
    const text = [
      'BEGIN:VCALENDAR',
      'BEGIN:VEVENT', 'UID:s', 'DTSTART;TZID=Europe/Berlin:20240325T090000', 'DTEND;TZID=Europe/Berlin:20240325T100000',
      'RRULE:FREQ=DAILY;COUNT=8', 'EXDATE;TZID=Europe/Berlin:20240326T090000', 'EXDATE:20240327T080000Z', 'SUMMARY:Daily', 'END:VEVENT',
      // Monday 1 April moved to the afternoon; Sunday 31 March (after the change) cancelled by an exclusion in UTC
      'BEGIN:VEVENT', 'UID:s', 'RECURRENCE-ID;TZID=Europe/Berlin:20240401T090000', 'DTSTART;TZID=Europe/Berlin:20240401T150000', 'DTEND;TZID=Europe/Berlin:20240401T160000', 'SUMMARY:Moved', 'END:VEVENT',
      'END:VCALENDAR',
    ].join('\r\n');
    const events = parseIcs(text);
    events[0]!.exdates!.push('20240331T070000Z');
    const occurrences = expandOccurrences(events, '2024-03-20T00:00:00Z', '2024-04-10T00:00:00Z');
    expect(occurrences.map((o) => `${o.summary} ${new Date(timeToMs(o.start)!).toISOString().slice(5, 16)}`)).toEqual([
      'Daily 03-25T08:00',
      'Daily 03-28T08:00',
      'Daily 03-29T08:00',
      'Daily 03-30T08:00',
      'Moved 04-01T13:00',
    ]);
    expect(occurrences[4]!.recurrenceId).toEqual({ dateTime: '2024-04-01T07:00:00.000Z' });
  });

  it('lists an occurrence that began before the range and runs into it, and an override moved in from outside', () => {
    const series = event({
      start: { dateTime: '2024-03-04T22:00:00Z' },
      end: { dateTime: '2024-03-05T02:00:00Z' },
      rrule: 'FREQ=WEEKLY;COUNT=3',
    });
    const moved = event({ recurrenceId: { dateTime: '2024-03-18T22:00:00Z' }, start: { dateTime: '2024-03-12T12:00:00Z' }, end: { dateTime: '2024-03-12T13:00:00Z' }, summary: 'moved' });
    const inRange = expandOccurrences([series, moved], '2024-03-12T00:00:00Z', '2024-03-13T00:00:00Z');
    expect(inRange.map((o) => `${o.summary} ${startOf(o)}`)).toEqual(['s 2024-03-11T22:00:00.000Z', 'moved 2024-03-12T12:00:00Z']);
    // …and the moved occurrence is not shown at its old place
    expect(expandOccurrences([series, moved], '2024-03-18T00:00:00Z', '2024-03-20T00:00:00Z')).toEqual([]);
  });

  it('finds occurrences of a series that began long ago, and passes other events through', () => {
    const old = event({ start: { dateTime: '2005-01-03T09:00:00Z' }, end: { dateTime: '2005-01-03T10:00:00Z' }, rrule: 'FREQ=WEEKLY' });
    const broken = event({ uid: 'b', rrule: 'FREQ=WEEKLY;BYDAY=XX' });
    const single = event({ uid: 'one', start: { dateTime: '2030-01-01T00:00:00Z' } });
    const orphan = event({ uid: 'orphan', recurrenceId: { dateTime: '2024-03-05T09:00:00Z' } });
    const out = expandOccurrences([old, broken, single, orphan], '2024-03-04T00:00:00Z', '2024-03-11T00:00:00Z');
    expect(out.map((o) => `${o.uid} ${startOf(o)}`)).toEqual([
      'u 2024-03-04T09:00:00.000Z',
      'b 2024-03-04T09:00:00',
      'one 2030-01-01T00:00:00Z',
      'orphan 2024-03-04T09:00:00',
    ]);
  });
});

describe('changing part of a series', () => {
  inLocalZone('America/Los_Angeles');
  const series = event({
    start: { dateTime: '2024-03-04T09:00:00', timeZone: 'Europe/Berlin' },
    end: { dateTime: '2024-03-04T10:00:00', timeZone: 'Europe/Berlin' },
    rrule: 'FREQ=WEEKLY;COUNT=6',
    exdates: ['20240318T090000'],
  });

  it('"all events" from an occurrence moves the series only by the occurrence’s change', () => {
    const [, second] = expandOccurrences([series], '2024-03-01T00:00:00Z', '2024-04-30T00:00:00Z');
    // The second occurrence (11 March, 08:00Z) moved to 10:30 Berlin and made 90 minutes long.
    const edited = { ...second!, summary: 'Renamed', start: { dateTime: '2024-03-11T09:30:00.000Z' }, end: { dateTime: '2024-03-11T11:00:00.000Z' }, exdates: [] };
    const changed = seriesChangeFromOccurrence(series, edited);
    expect(changed).toMatchObject({
      summary: 'Renamed',
      start: { dateTime: '2024-03-04T10:30:00', timeZone: 'Europe/Berlin' },
      end: { dateTime: '2024-03-04T12:00:00', timeZone: 'Europe/Berlin' },
      rrule: 'FREQ=WEEKLY;COUNT=6',
      exdates: ['20240318T090000'],
    });
    expect(changed.recurrenceId).toBeUndefined();
    const allDay = event({ allDay: true, start: { date: '2024-03-04' }, end: { date: '2024-03-05' }, rrule: 'FREQ=DAILY' });
    const moved = seriesChangeFromOccurrence(allDay, { ...allDay, recurrenceId: { date: '2024-03-06' }, start: { date: '2024-03-07' }, end: { date: '2024-03-09' } });
    expect([moved.start, moved.end]).toEqual([{ date: '2024-03-05' }, { date: '2024-03-07' }]);
  });

  it('ends a series just before an occurrence and counts what came before', () => {
    const fourth = { dateTime: '2024-03-25T08:00:00.000Z' };
    expect(endSeriesBefore(series, fourth).rrule).toBe('FREQ=WEEKLY;UNTIL=20240325T075959Z');
    expect(occurrencesBefore(series, fourth)).toBe(3);
    const allDay = event({ allDay: true, start: { date: '2024-03-04' }, end: { date: '2024-03-05' }, rrule: 'FREQ=DAILY;UNTIL=20240401' });
    expect(endSeriesBefore(allDay, { date: '2024-03-10' }).rrule).toBe('FREQ=DAILY;UNTIL=20240309');
  });
});
