// Where the date menu gets its events: the calendar service, loaded on first
// use so that the recurrence library stays out of the desktop's first chunk.
// Tests may put their own source in its place.
import type { DayEvent } from './clock';

export class CalendarNotConnectedError extends Error {
  constructor() {
    super('Calendar not connected.');
    this.name = 'CalendarNotConnectedError';
  }
}

/** Every event of every calendar that touches [from, to). */
export type DayEventSource = (from: Date, to: Date) => Promise<DayEvent[]>;

const calendarService: DayEventSource = async (from, to) => {
  const calendar = await import('../calendar');
  try {
    return await calendar.eventsInSpan(from, to);
  } catch (error) {
    throw calendar.isBackendNotConnected(error) ? new CalendarNotConnectedError() : error;
  }
};

let source: DayEventSource = calendarService;

/** `null` puts the calendar service back. */
export function setDateMenuEventSource(next: DayEventSource | null): void {
  source = next ?? calendarService;
}

export function listDayEvents(from: Date, to: Date): Promise<DayEvent[]> {
  return source(from, to);
}
