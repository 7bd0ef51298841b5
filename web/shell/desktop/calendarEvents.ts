// Where the date menu gets its events: the calendar service registers a
// source here. Without one the calendar counts as not connected.
import type { DayEvent } from './clock';

export class CalendarNotConnectedError extends Error {
  constructor() {
    super('Calendar not connected.');
    this.name = 'CalendarNotConnectedError';
  }
}

/** Every event of every calendar that touches [from, to). */
export type DayEventSource = (from: Date, to: Date) => Promise<DayEvent[]>;

let source: DayEventSource | null = null;

export function setDateMenuEventSource(next: DayEventSource | null): void {
  source = next;
}

export function listDayEvents(from: Date, to: Date): Promise<DayEvent[]> {
  if (!source) return Promise.reject(new CalendarNotConnectedError());
  return source(from, to);
}
