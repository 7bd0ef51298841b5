// The workspace server's calendars under "/api/calendars" (server mode and
// the browser).
import { readJson, readString, STORAGE_KEYS } from '../storage';
import type { CalendarEvent, CalendarInfo, EditScope, EventTime, Subscription, TimeRange } from './types';

export class BackendNotConnectedError extends Error {
  constructor() {
    super('backend_not_connected');
    this.name = 'BackendNotConnectedError';
  }
}

export function isBackendNotConnected(error: unknown): boolean {
  return error instanceof BackendNotConnectedError || (error instanceof Error && error.message === 'backend_not_connected');
}

/** The signed-in session's token; sign-in may install its own source. */
let tokenSource: () => string | null = () => {
  const session = readJson<unknown>(STORAGE_KEYS.authSession, null);
  const fromSession = typeof session === 'object' && session !== null ? (session as { token?: unknown }).token : null;
  if (typeof fromSession === 'string' && fromSession.trim()) return fromSession;
  return (readString(STORAGE_KEYS.authToken) ?? '').trim() || null;
};

export function setCalendarTokenSource(source: () => string | null): void {
  tokenSource = source;
}

const seg = encodeURIComponent;

async function request<T>(method: string, path: string, body?: unknown): Promise<T | null> {
  const headers: Record<string, string> = {};
  const token = tokenSource();
  if (token) headers.authorization = `Bearer ${token}`;
  const init: RequestInit = { method, headers };
  if (body !== undefined) {
    headers['content-type'] = 'application/json';
    init.body = JSON.stringify(body);
  }
  const response = await fetch(path, init);
  if (response.status === 204) return null;
  const text = await response.text();
  if (!response.ok) {
    if (response.status === 401) {
      try {
        if ((JSON.parse(text) as { error?: unknown }).error === 'backend_not_connected') throw new BackendNotConnectedError();
      } catch (error) {
        if (error instanceof BackendNotConnectedError) throw error;
      }
    }
    throw new Error(`calendar request failed (${response.status}): ${text}`);
  }
  if (!text.trim()) return null;
  return JSON.parse(text) as T;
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
