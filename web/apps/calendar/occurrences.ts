// What the views draw: the events of a range expanded into occurrences with
// keys that stay the same from answer to answer, and the day questions the
// month, week, year and agenda views ask of them.
import { expandOccurrences, timeToMs, type CalendarEvent, type ExpansionReport } from '../../shell/calendar';
import { addDays, allDayCovers, startOfDay } from './calendarViews';

export interface Occurrence {
  event: CalendarEvent;
  start: Date;
  end: Date;
  key: string;
}

export interface Range {
  start: Date;
  end: Date;
}

export function toOccurrences(events: CalendarEvent[], range: Range, report?: ExpansionReport): Occurrence[] {
  const seen = new Map<string, number>();
  return expandOccurrences(events, range.start, range.end, report)
    .map((event) => {
      const start = timeToMs(event.start);
      const end = timeToMs(event.end) ?? start;
      if (start === null || end === null) return null;
      // The same occurrence keeps its key in every range, so a view drawn
      // again from a new answer changes only what changed.
      const base = `${event.calendarId}|${event.uid}|${start}`;
      const n = seen.get(base) ?? 0;
      seen.set(base, n + 1);
      return { event, start: new Date(start), end: new Date(end), key: n ? `${base}#${n}` : base };
    })
    .filter((o): o is Occurrence => o !== null)
    .sort((a, b) => a.start.getTime() - b.start.getTime());
}

/** The occurrences of a wider range that fall in `range`: what a narrower view shows before its own answer. */
export function within(occurrences: Occurrence[], range: Range): Occurrence[] {
  const from = range.start.getTime();
  const to = range.end.getTime();
  return occurrences.filter((o) => o.start.getTime() < to && (o.end.getTime() > from || o.start.getTime() >= from));
}

/** Whether two answers hold the same events (a refetch that found nothing new). */
export function sameAnswer(a: CalendarEvent[], b: CalendarEvent[]): boolean {
  return a.length === b.length && JSON.stringify(a) === JSON.stringify(b);
}

export interface DaySpan {
  day: Date;
  from: number;
  to: number;
}

export const spanOf = (day: Date): DaySpan => ({ day, from: startOfDay(day).getTime(), to: addDays(startOfDay(day), 1).getTime() });

// A month view asks this for every occurrence in each of its 42 days: the
// day's bounds are worked out once per day, not once per question.
export function onDay(o: Occurrence, day: Date | DaySpan): boolean {
  const span = day instanceof Date ? spanOf(day) : day;
  if (o.event.allDay && 'date' in o.event.start && 'date' in o.event.end) return allDayCovers(o.event.start.date, o.event.end.date, span.day);
  return o.start.getTime() < span.to && (o.end.getTime() > span.from || o.start.getTime() >= span.from);
}

export function chipTitle(e: CalendarEvent): string {
  const lines = [e.summary || '(untitled)'];
  if (e.location) lines.push(`📍 ${e.location}`);
  const people = e.attendees ?? [];
  if (people.length) {
    const names = people.slice(0, 5).map((a) => a.name || a.email);
    lines.push(`Attendees (${people.length}): ${names.join(', ')}${people.length > 5 ? `, +${people.length - 5} more` : ''}`);
  }
  return lines.join('\n');
}

/** What every view is given: the occurrences to draw and what a click on one does. */
export interface ViewProps {
  occurrences: Occurrence[];
  focus: Date;
  colorOf(calendarId: string): string;
  onOpen(o: Occurrence): void;
  onNew(at: Date): void;
  onMenu(e: React.MouseEvent, o: Occurrence): void;
}
