// The one way to calendars and events: the workspace server's calendars, or
// in local mode the user's CalDAV calendars and subscribed feeds.
import { isLocalMode, parseLocalCollectionId } from '../accounts';
import {
  createCalDavCalendar,
  createCalDavEvent,
  deleteCalDavEvent,
  getCalDavEvent,
  listCalDavCalendars,
  listCalDavEvents,
  updateCalDavEvent,
  type DeleteOptions,
} from './caldav';
import { importIcsLocally } from './localImport';
import { serverCalendars, type ImportOptions, type ImportResult } from './serverCalendars';
import {
  addSubscription as addLocalSubscription,
  getFeedEvent,
  listFeedEvents,
  listSubscriptionCalendars,
  removeSubscription as removeLocalSubscription,
  SUBSCRIPTION_PREFIX,
  type NewSubscription,
} from './subscriptions';
import type { CalendarEvent, CalendarInfo, EditScope, EventTime, Subscription, TimeRange } from './types';

export const CALENDAR_CHANGED_EVENT = 'orlinde:calendar-changed';

const isCalDav = (id: string) => parseLocalCollectionId(id) !== null;
const isSubscription = (id: string) => id.startsWith(SUBSCRIPTION_PREFIX);

export async function listCalendars(): Promise<CalendarInfo[]> {
  if (!isLocalMode()) return serverCalendars.listCalendars();
  const [calDav, subscribed] = await Promise.all([listCalDavCalendars(), listSubscriptionCalendars()]);
  return [...calDav, ...subscribed];
}

/** A new calendar of the user's own (local mode: on their first CalDAV account). */
export function createCalendar(name: string): Promise<CalendarInfo> {
  if (!isLocalMode()) return Promise.reject(new Error('New calendars are made on the workspace server.'));
  return createCalDavCalendar(name);
}

export function listEvents(calendarId: string, range: TimeRange): Promise<CalendarEvent[]> {
  if (isSubscription(calendarId)) return listFeedEvents(calendarId, range);
  if (isCalDav(calendarId)) return listCalDavEvents(calendarId, range);
  return serverCalendars.listEvents(calendarId, range);
}

/** `href`: where the server said the event lives, when the caller knows it. */
export async function getEvent(calendarId: string, uid: string, href?: string): Promise<CalendarEvent | null> {
  if (isSubscription(calendarId)) return getFeedEvent(calendarId, uid);
  if (isCalDav(calendarId)) return getCalDavEvent(calendarId, uid, href);
  return serverCalendars.getEvent(calendarId, uid);
}

export async function createEvent(calendarId: string, event: CalendarEvent): Promise<CalendarEvent | null> {
  if (isCalDav(calendarId)) return createCalDavEvent(calendarId, event);
  return serverCalendars.createEvent(calendarId, event);
}

export async function updateEvent(calendarId: string, uid: string, event: CalendarEvent, scope?: EditScope): Promise<CalendarEvent | null> {
  if (isCalDav(calendarId)) return updateCalDavEvent(calendarId, uid, event, scope);
  return serverCalendars.updateEvent(calendarId, uid, event, scope);
}

export function deleteEvent(
  calendarId: string,
  uid: string,
  recurrenceId?: EventTime | null,
  scope?: EditScope,
  options?: DeleteOptions,
): Promise<void> {
  if (isCalDav(calendarId)) return deleteCalDavEvent(calendarId, uid, recurrenceId, scope, options);
  return serverCalendars.deleteEvent(calendarId, uid, recurrenceId, scope);
}

export const freeBusy = serverCalendars.freeBusy;

export async function addSubscription(input: NewSubscription): Promise<Subscription | null> {
  if (isLocalMode()) return addLocalSubscription(input);
  return serverCalendars.addSubscription(input);
}

export async function removeSubscription(id: string): Promise<void> {
  if (isLocalMode()) return removeLocalSubscription(id);
  return serverCalendars.removeSubscription(id);
}

/** Into a CalDAV calendar the invitation is written directly; elsewhere the server imports it. */
export function importIcs(calendarId: string, ics: string, options: ImportOptions = {}): Promise<ImportResult> {
  if (isCalDav(calendarId)) return importIcsLocally(calendarId, ics, options);
  return serverCalendars.importIcs(calendarId, ics, options);
}

/** Announced after every change, so the reminders and other views reload. */
export function announceCalendarChanged(): void {
  if (typeof window === 'undefined' || typeof window.dispatchEvent !== 'function') return;
  window.dispatchEvent(new Event(CALENDAR_CHANGED_EVENT));
}
