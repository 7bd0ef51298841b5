// Read-only calendars made from iCalendar feeds (local mode), kept in
// "calendar-subscriptions.json".
import { davRequest, isLocalMode, isSuccess, newLocalId, readConfigFile, writeConfigFile } from '../accounts';
import { timeToMs } from './eventTime';
import { parseIcs } from './ics';
import type { CalendarEvent, CalendarInfo, Subscription, TimeRange } from './types';

export const SUBSCRIPTIONS_FILE = 'calendar-subscriptions.json';
export const SUBSCRIPTION_PREFIX = 'local-sub:';

export function parseSubscriptionsFile(text: string | null): Subscription[] {
  if (!text || !text.trim()) return [];
  try {
    const value: unknown = JSON.parse(text);
    const list = typeof value === 'object' && value !== null ? (value as { subscriptions?: unknown }).subscriptions : undefined;
    return Array.isArray(list) ? (list as Subscription[]) : [];
  } catch {
    return [];
  }
}

export function serializeSubscriptionsFile(subscriptions: readonly Subscription[]): string {
  return JSON.stringify({ subscriptions }, null, 2);
}

async function read(): Promise<Subscription[]> {
  return parseSubscriptionsFile(await readConfigFile(SUBSCRIPTIONS_FILE));
}

export async function listSubscriptions(): Promise<Subscription[]> {
  if (!isLocalMode()) return [];
  return read();
}

export interface NewSubscription {
  name: string;
  feedUrl: string;
  color: string;
}

/** Feeds published as webcal:// or webcals:// are plain http and https. */
export function feedFetchUrl(feedUrl: string): string {
  return feedUrl.trim().replace(/^webcal(s?):\/\//i, (_, s: string) => `http${s.toLowerCase()}://`);
}

export async function addSubscription(input: NewSubscription, now: () => Date = () => new Date()): Promise<Subscription> {
  const feedUrl = (input.feedUrl ?? '').trim();
  if (!/^https?:\/\//i.test(feedFetchUrl(feedUrl))) throw new Error('Subscription URL must start with http:// or https://.');
  const at = now().toISOString();
  const subscription: Subscription = {
    id: newLocalId('sub', () => now().getTime()),
    name: (input.name ?? '').trim() || 'Subscription',
    feedUrl,
    color: input.color,
    createdAt: at,
    updatedAt: at,
  };
  const list = await read();
  await writeConfigFile(SUBSCRIPTIONS_FILE, serializeSubscriptionsFile([...list, subscription]));
  return subscription;
}

export async function removeSubscription(id: string): Promise<void> {
  const bare = id.startsWith(SUBSCRIPTION_PREFIX) ? id.slice(SUBSCRIPTION_PREFIX.length) : id;
  const list = await read();
  await writeConfigFile(SUBSCRIPTIONS_FILE, serializeSubscriptionsFile(list.filter((s) => s?.id !== bare)));
}

export function subscriptionCalendar(s: Subscription): CalendarInfo {
  return { id: `${SUBSCRIPTION_PREFIX}${s.id}`, name: s.name, color: s.color, readOnly: true, source: 'subscribed', feedUrl: s.feedUrl };
}

export async function listSubscriptionCalendars(): Promise<CalendarInfo[]> {
  return (await listSubscriptions()).map(subscriptionCalendar);
}

/** The feed's events for a range: series always (they are expanded later), others when they touch it. */
async function feedEvents(calendarId: string): Promise<CalendarEvent[]> {
  const id = calendarId.slice(SUBSCRIPTION_PREFIX.length);
  const subscription = (await listSubscriptions()).find((s) => s.id === id);
  if (!subscription) return [];
  const reply = await davRequest('GET', feedFetchUrl(subscription.feedUrl));
  if (!isSuccess(reply.status)) throw new Error(`Calendar feed fetch failed (${reply.status})`);
  return parseIcs(reply.body).map((e) => ({ ...e, calendarId }));
}

/** One event of a feed by its UID: the series itself rather than one of its moved occurrences. */
export async function getFeedEvent(calendarId: string, uid: string): Promise<CalendarEvent | null> {
  const matching = (await feedEvents(calendarId)).filter((e) => e.uid === uid);
  return matching.find((e) => !e.recurrenceId) ?? matching[0] ?? null;
}

export async function listFeedEvents(calendarId: string, range: TimeRange): Promise<CalendarEvent[]> {
  const from = Date.parse(range.start);
  const to = Date.parse(range.end);
  return (await feedEvents(calendarId))
    .filter((e) => {
      // Overrides stay with their series, which decides where they show.
      if (e.rrule || e.recurrenceId) return true;
      const start = timeToMs(e.start);
      const end = timeToMs(e.end);
      if (start === null || end === null || Number.isNaN(from) || Number.isNaN(to)) return true;
      return end >= from && start < to;
    });
}
