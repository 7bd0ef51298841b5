// Where the date menu gets its events: the calendar service, loaded when the
// menu first asks, or a source set in its place (tests).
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
  const { eventsInSpan, isBackendNotConnected } = await import('../calendar');
  try {
    return await eventsInSpan(from, to);
  } catch (error) {
    if (isBackendNotConnected(error)) throw new CalendarNotConnectedError();
    throw error;
  }
};

let source: DayEventSource | null = calendarService;

export function setDateMenuEventSource(next: DayEventSource | null): void {
  source = next;
}

export function listDayEvents(from: Date, to: Date): Promise<DayEvent[]> {
  if (!source) return Promise.reject(new CalendarNotConnectedError());
  return source(from, to);
}
