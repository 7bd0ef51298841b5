// The workspace server's calendars under "/api/calendars" (server mode and
// the browser).
import { callCollection, storedSessionToken } from '../server/serverClient';
import type { CalendarEvent, CalendarInfo, EditScope, EventTime, Subscription, TimeRange } from './types';

export { BackendNotConnectedError, isBackendNotConnected } from '../server/serverClient';

/** The signed-in session's token; sign-in may install its own source. */
let tokenSource: () => string | null = storedSessionToken;

export function setCalendarTokenSource(source: () => string | null): void {
  tokenSource = source;
}

const seg = encodeURIComponent;

function request<T>(method: string, path: string, body?: unknown): Promise<T | null> {
  return callCollection<T>(method, path, body, 'calendar request failed', tokenSource());
}

function query(params: Record<string, string | undefined>): string {
  const parts = Object.entries(params)
    .filter((p): p is [string, string] => p[1] !== undefined)
    .map(([k, v]) => `${k}=${encodeURIComponent(v)}`);
  return parts.length ? `?${parts.join('&')}` : '';
}

export interface FreeBusyAnswer {
  email: string;
  status: string;
  intervals: Array<{ start: string; end: string }>;
  reason?: string;
}

export interface ImportOptions {
  partstat?: string;
  userEmail?: string;
}

export interface ImportResult {
  status: string;
  event: CalendarEvent | null;
}

export const serverCalendars = {
  listCalendars: async () => (await request<CalendarInfo[]>('GET', '/api/calendars')) ?? [],
  listEvents: async (id: string, range: TimeRange) =>
    (await request<CalendarEvent[]>('GET', `/api/calendars/${seg(id)}/events${query({ start: range.start, end: range.end })}`)) ?? [],
  getEvent: (id: string, uid: string) => request<CalendarEvent>('GET', `/api/calendars/${seg(id)}/events/${seg(uid)}`),
  createEvent: (id: string, event: CalendarEvent) => request<CalendarEvent>('POST', `/api/calendars/${seg(id)}/events`, event),
  updateEvent: (id: string, uid: string, event: CalendarEvent, scope?: EditScope) =>
    request<CalendarEvent>('PUT', `/api/calendars/${seg(id)}/events/${seg(uid)}${query({ scope })}`, event),
  deleteEvent: async (id: string, uid: string, recurrenceId?: EventTime | null, scope?: EditScope) => {
    const params: Record<string, string | undefined> = {};
    if (recurrenceId) {
      if ('date' in recurrenceId) params.recurrenceId = recurrenceId.date;
      else {
        params.recurrenceId = recurrenceId.dateTime;
        params.recurrenceTimeZone = recurrenceId.timeZone;
      }
    }
    params.scope = scope;
    await request('DELETE', `/api/calendars/${seg(id)}/events/${seg(uid)}${query(params)}`);
  },
  freeBusy: async (emails: string[], range: TimeRange) =>
    emails.length ? ((await request<FreeBusyAnswer[]>('POST', '/api/calendars/free-busy', { emails, start: range.start, end: range.end })) ?? []) : [],
  addSubscription: (input: { name: string; feedUrl: string; color: string }) => request<Subscription>('POST', '/api/calendars/subscriptions', input),
  removeSubscription: async (id: string) => {
    await request('DELETE', `/api/calendars/subscriptions/${seg(id)}`);
  },
  importIcs: async (id: string, ics: string, options: ImportOptions = {}) =>
    (await request<ImportResult>('POST', `/api/calendars/${seg(id)}/import`, { ics, partstat: options.partstat, userEmail: options.userEmail })) ?? { status: '', event: null },
};
