// The events of every calendar in a span, for the date menu of the top bar.
import { timeToMs } from './eventTime';
import { listCalendars, listEvents } from './calendarService';
import { expandOccurrences } from './recurrence';

export interface SpanEvent {
  calendarColor: string;
  summary: string;
  start: Date;
  end: Date;
  allDay: boolean;
}

const FALLBACK_COLOR = '#3b82f6';

/**
 * Every occurrence that touches [from, to), sorted by start. A calendar that
 * fails to answer contributes nothing; a failure to list the calendars is
 * passed on (the menu shows it).
 */
export async function eventsInSpan(from: Date, to: Date): Promise<SpanEvent[]> {
  const range = { start: from.toISOString(), end: to.toISOString() };
  const calendars = await listCalendars();
  const lists = await Promise.all(
    calendars.map((c) =>
      listEvents(c.id, range).then(
        (events) => events.map((e) => ({ event: { ...e, calendarId: e.calendarId || c.id }, color: c.color || FALLBACK_COLOR })),
        () => [],
      ),
    ),
  );
  const colors = new Map(lists.flat().map(({ event, color }) => [event.calendarId, color]));
  return expandOccurrences(lists.flat().map((x) => x.event), from, to)
    .map((e) => {
      const start = timeToMs(e.start);
      const end = timeToMs(e.end) ?? start;
      return start === null || end === null
        ? null
        : { calendarColor: colors.get(e.calendarId) ?? FALLBACK_COLOR, summary: e.summary, start: new Date(start), end: new Date(end), allDay: e.allDay };
    })
    .filter((e): e is SpanEvent => e !== null && e.start < to && (e.end > from || e.start >= from))
    .sort((a, b) => a.start.getTime() - b.start.getTime());
}
