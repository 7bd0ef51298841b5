// The benchmark calendar: 4,800 single events and 200 recurring series
// (5,000 stored events) over the year around a given day, in the records the
// workspace server answers with. Deterministic for a given day.
import type { CalendarEvent } from '../../web/shell/calendar/types';

const DAY = 86_400_000;
const pad = (n: number) => String(n).padStart(2, '0');
const wall = (d: Date, h: number, m: number) => `${d.getUTCFullYear()}-${pad(d.getUTCMonth() + 1)}-${pad(d.getUTCDate())}T${pad(h)}:${pad(m)}:00`;
const dateOnly = (d: Date) => wall(d, 0, 0).slice(0, 10);

/** A small linear congruential generator: the same events every run. */
function random(seed: number): () => number {
  let s = seed >>> 0;
  return () => {
    s = (Math.imul(s, 1_664_525) + 1_013_904_223) >>> 0;
    return s / 2 ** 32;
  };
}

const RULES = [
  'FREQ=WEEKLY;BYDAY=MO,WE,FR',
  'FREQ=WEEKLY',
  'FREQ=DAILY;COUNT=60',
  'FREQ=MONTHLY;BYMONTHDAY=15',
  'FREQ=WEEKLY;INTERVAL=2;BYDAY=TU,TH',
  'FREQ=DAILY;BYDAY=MO,TU,WE,TH,FR',
  'FREQ=MONTHLY;BYDAY=1MO',
  'FREQ=YEARLY',
];

export const SINGLE_EVENTS = 4_800;
export const SERIES = 200;

/** `around`: the middle of the year the events cover (local midnight of a day). */
export function benchEvents(around: Date, calendarId = 'work'): CalendarEvent[] {
  const next = random(20_261_217);
  const first = Date.UTC(around.getFullYear(), around.getMonth(), around.getDate()) - 182 * DAY;
  const events: CalendarEvent[] = [];
  for (let i = 0; i < SINGLE_EVENTS; i += 1) {
    const day = new Date(first + Math.floor(next() * 365) * DAY);
    if (i % 25 === 0) {
      const end = new Date(day.getTime() + (1 + Math.floor(next() * 3)) * DAY);
      events.push({ uid: `single-${i}`, calendarId, summary: `All day ${i}`, start: { date: dateOnly(day) }, end: { date: dateOnly(end) }, allDay: true, etag: '"1"' });
      continue;
    }
    const hour = 7 + Math.floor(next() * 11);
    const minute = Math.floor(next() * 4) * 15;
    const length = 30 + Math.floor(next() * 4) * 30;
    const endMinutes = hour * 60 + minute + length;
    events.push({
      uid: `single-${i}`,
      calendarId,
      summary: `Meeting ${i}`,
      location: i % 3 === 0 ? `Room ${i % 17}` : undefined,
      start: { dateTime: wall(day, hour, minute), timeZone: 'Europe/Berlin' },
      end: { dateTime: wall(day, Math.floor(endMinutes / 60), endMinutes % 60), timeZone: 'Europe/Berlin' },
      allDay: false,
      etag: '"1"',
    });
  }
  for (let i = 0; i < SERIES; i += 1) {
    const day = new Date(first + Math.floor(next() * 180) * DAY);
    const hour = 8 + (i % 9);
    const rule = RULES[i % RULES.length]!;
    const until = i % 5 === 0 ? `;UNTIL=${dateOnly(new Date(day.getTime() + 200 * DAY)).replaceAll('-', '')}T235959Z` : '';
    events.push({
      uid: `series-${i}`,
      calendarId,
      summary: `Series ${i}`,
      start: { dateTime: wall(day, hour, 0), timeZone: 'Europe/Berlin' },
      end: { dateTime: wall(day, hour, 45), timeZone: 'Europe/Berlin' },
      allDay: false,
      rrule: rule.includes('COUNT') ? rule : rule + until,
      exdates: i % 4 === 0 ? [wall(new Date(day.getTime() + 14 * DAY), hour, 0)] : undefined,
      etag: '"1"',
    });
  }
  return events;
}

/** What a server answers for a range: events that overlap it and every series that starts before its end. */
export function inRange(events: readonly CalendarEvent[], startIso: string, endIso: string): CalendarEvent[] {
  const from = Date.parse(startIso) - DAY;
  const to = Date.parse(endIso) + DAY;
  const ms = (t: CalendarEvent['start']) => Date.parse('date' in t ? `${t.date}T00:00:00Z` : `${t.dateTime}Z`);
  return events.filter((e) => (e.rrule ? ms(e.start) < to : ms(e.start) < to && ms(e.end) > from));
}
