// Calendars on the user's own CalDAV servers (local mode).
import {
  CALDAV_NS,
  davAccounts,
  davAuthHeaders,
  davRequest,
  discoverCollections,
  escapeXml,
  hasResourceType,
  ifMatch,
  isSuccess,
  lastPathSegment,
  localCollectionId,
  newUid,
  openCollection,
  putResource,
  reportCollection,
  resolveHref,
  resourceUrl,
  type DavAccount,
  type DavCollection,
  type MultistatusEntry,
} from '../accounts';
import { timeToMs } from './eventTime';
import { firstEvent, inSeriesForm, parseIcs, removeOverrides, serializeIcs, writeEventIntoResource } from './ics';
import { endSeriesBefore, occurrencesBefore, seriesChangeFromOccurrence } from './recurrence';
import type { CalendarEvent, CalendarInfo, EditScope, EventTime, TimeRange } from './types';

/** The host-like word after "@" in the UIDs this program makes. */
export const UID_SUFFIX = 'orlinde-razadozaz.local';

export const ICS_CONTENT_TYPE = 'text/calendar; charset=utf-8';

export function newEventUid(): string {
  return `${newUid()}@${UID_SUFFIX}`;
}

export function calDavAccounts(): Promise<DavAccount[]> {
  return davAccounts('caldav');
}

export interface Logger {
  warn(...args: unknown[]): void;
}

const CALENDAR_DISCOVERY = {
  protocolNs: CALDAV_NS,
  homeSet: 'calendar-home-set',
  collectionProps: ['d:displayname', 'd:resourcetype', 'c:supported-calendar-component-set', 'ic:calendar-color'],
};

/** The VEVENT calendars of one account, named by the server or by their path. */
export async function discoverCalendars(account: DavAccount, log: Logger = console): Promise<CalendarInfo[]> {
  const { homeUrl, entries } = await discoverCollections(account, CALENDAR_DISCOVERY);
  const calendars = entries
    .filter((e) => hasResourceType(e, 'calendar'))
    .filter((e) => {
      const set = e.props['supported-calendar-component-set'];
      return set === undefined || set.split(',').includes('VEVENT');
    })
    .map((e) => {
      const info: CalendarInfo = {
        id: localCollectionId(account.id, e.href),
        name: e.props.displayname?.trim() || lastPathSegment(e.href) || 'Calendar',
        readOnly: false,
        source: 'local',
      };
      const color = e.props['calendar-color']?.trim();
      if (color) info.color = color;
      return info;
    });
  if (calendars.length === 0) {
    log.warn(
      `[orlinde] CalDAV discovery found 0 calendars under ${homeUrl} (${entries.length} collection(s) returned). If this is iCloud, check the username (full Apple ID email) + app-specific password.`,
    );
  }
  return calendars;
}

/** Every account's calendars in store order; one account's failure hides nobody else's. */
export async function listCalDavCalendars(accounts?: DavAccount[], log: Logger = console): Promise<CalendarInfo[]> {
  const list = accounts ?? (await calDavAccounts());
  const found = await Promise.all(
    list.map(async (account) => {
      try {
        return await discoverCalendars(account, log);
      } catch (error) {
        log.warn(`[orlinde] CalDAV discovery failed for "${account.label}" (${account.serverUrl}):`, error instanceof Error ? error.message : error);
        return [];
      }
    }),
  );
  return found.flat();
}

/** A new calendar of events in the calendar home of the first CalDAV account. */
export async function createCalDavCalendar(name: string): Promise<CalendarInfo> {
  const account = (await calDavAccounts())[0];
  if (!account) throw new Error('Add a CalDAV account in Settings → Accounts first.');
  const { homeUrl } = await discoverCollections(account, CALENDAR_DISCOVERY);
  const url = `${homeUrl.replace(/\/?$/, '/')}${encodeURIComponent(newUid())}/`;
  const body =
    '<?xml version="1.0" encoding="utf-8"?>\n' +
    `<c:mkcalendar xmlns:d="DAV:" xmlns:c="${CALDAV_NS}"><d:set><d:prop><d:displayname>${escapeXml(name)}</d:displayname>` +
    '<c:supported-calendar-component-set><c:comp name="VEVENT"/></c:supported-calendar-component-set></d:prop></d:set></c:mkcalendar>';
  const reply = await davRequest('MKCALENDAR', url, { ...(await davAuthHeaders(account)), 'Content-Type': 'application/xml; charset=utf-8' }, body);
  if (!isSuccess(reply.status)) throw new Error(`CalDAV calendar create failed (${reply.status})`);
  return { id: localCollectionId(account.id, url), name, readOnly: false, source: 'local' };
}

type Target = DavCollection;

function target(calendarId: string): Promise<Target> {
  return openCollection(calendarId, 'caldav', { notLocal: 'Not a local calendar', noAccount: 'CalDAV account not found' });
}

/** "YYYYMMDDTHHMMSSZ" of an ISO time; text that is no time only loses "-", ":" and fractions. */
export function utcBasic(iso: string): string {
  const ms = Date.parse(iso);
  if (Number.isNaN(ms)) return iso.replace(/[-:]/g, '').replace(/\.\d+/, '');
  return new Date(ms).toISOString().replace(/[-:]/g, '').replace(/\.\d{3}/, '');
}

function calendarQuery(filter: string): string {
  return (
    '<?xml version="1.0" encoding="utf-8"?>\n' +
    `<c:calendar-query xmlns:d="DAV:" xmlns:c="${CALDAV_NS}"><d:prop><d:getetag/><c:calendar-data/></d:prop>` +
    `<c:filter><c:comp-filter name="VCALENDAR"><c:comp-filter name="VEVENT">${filter}</c:comp-filter></c:comp-filter></c:filter>` +
    '</c:calendar-query>'
  );
}

function report(t: Target, body: string): Promise<MultistatusEntry[]> {
  return reportCollection(t, body, 'CalDAV REPORT failed');
}

/** The events of each resource: a series comes with its overrides. */
function eventsOf(t: Target, calendarId: string, entries: MultistatusEntry[]): CalendarEvent[] {
  return entries.flatMap((entry) => {
    const data = entry.props['calendar-data'];
    if (!data) return [];
    const href = resolveHref(t.collectionUrl, entry.href);
    return parseIcs(data).map((event) => {
      const e: CalendarEvent = { ...event, calendarId, href };
      if (entry.props.getetag) e.etag = entry.props.getetag;
      return e;
    });
  });
}

export async function listCalDavEvents(calendarId: string, range: TimeRange): Promise<CalendarEvent[]> {
  let t: Target;
  try {
    t = await target(calendarId);
  } catch {
    return [];
  }
  const entries = await report(t, calendarQuery(`<c:time-range start="${escapeXml(utcBasic(range.start))}" end="${escapeXml(utcBasic(range.end))}"/>`));
  return eventsOf(t, calendarId, entries);
}

interface StoredResource {
  href: string;
  etag?: string;
  content: string;
}

/**
 * Where the server keeps the event of a UID: servers (and other clients)
 * name resources as they like, so the name built from the UID is only a guess.
 */
async function findResource(t: Target, uid: string): Promise<StoredResource | null> {
  let entries: MultistatusEntry[];
  try {
    entries = await report(t, calendarQuery(`<c:prop-filter name="UID"><c:text-match collation="i;octet">${escapeXml(uid)}</c:text-match></c:prop-filter>`));
  } catch {
    entries = await report(t, calendarQuery(''));
  }
  for (const entry of entries) {
    const data = entry.props['calendar-data'];
    if (data && parseIcs(data).some((e) => e.uid === uid)) {
      return { href: resolveHref(t.collectionUrl, entry.href), content: data, ...(entry.props.getetag ? { etag: entry.props.getetag } : {}) };
    }
  }
  return null;
}

async function fetchResource(t: Target, href: string): Promise<StoredResource | null> {
  const reply = await davRequest('GET', href, t.auth);
  if (reply.status === 404) return null;
  if (!isSuccess(reply.status)) throw new Error(`CalDAV get failed (${reply.status})`);
  return { href, content: reply.body, ...(reply.headers.etag ? { etag: reply.headers.etag } : {}) };
}

async function locate(t: Target, uid: string, href?: string): Promise<StoredResource | null> {
  if (href) {
    const found = await fetchResource(t, href);
    if (found) return found;
  }
  const guess = resourceUrl(t.collectionUrl, uid, '.ics');
  if (guess !== href) {
    const found = await fetchResource(t, guess);
    if (found && parseIcs(found.content).some((e) => e.uid === uid)) return found;
  }
  return findResource(t, uid);
}

export async function getCalDavEvent(calendarId: string, uid: string, href?: string): Promise<CalendarEvent> {
  const t = await target(calendarId);
  const stored = await locate(t, uid, href);
  if (!stored) throw new Error('CalDAV get failed (404)');
  const events = parseIcs(stored.content).filter((e) => e.uid === uid);
  const event = events.find((e) => !e.recurrenceId) ?? events[0] ?? firstEvent(stored.content);
  if (!event) throw new Error('event not found');
  return { ...event, calendarId, href: stored.href, ...(stored.etag ? { etag: stored.etag } : {}) };
}

function put(t: Target, url: string, body: string, precondition: Record<string, string>, failure: string): Promise<string | undefined> {
  return putResource(t, url, ICS_CONTENT_TYPE, body, precondition, failure);
}

function withoutServerFields(event: CalendarEvent): CalendarEvent {
  const { etag: _e, href: _h, raw: _r, ...rest } = event;
  return rest;
}

export async function createCalDavEvent(calendarId: string, event: CalendarEvent): Promise<CalendarEvent> {
  const t = await target(calendarId);
  const uid = event.uid || newEventUid();
  const created: CalendarEvent = { ...withoutServerFields(event), uid, calendarId, allDay: event.allDay ?? false };
  const body = serializeIcs([created]);
  const href = resourceUrl(t.collectionUrl, uid, '.ics');
  const etag = await put(t, href, body, { 'If-None-Match': '*' }, 'CalDAV create failed');
  return { ...created, href, raw: { format: 'icalendar', content: body }, ...(etag ? { etag } : {}) };
}

/**
 * Saving keeps the rest of the stored resource: overrides, time zones and
 * properties of other clients. One occurrence becomes an override in the
 * series' resource; "this and following" ends the series there and starts a
 * new one; the series itself moves only by what its occurrence was moved.
 */
export async function updateCalDavEvent(calendarId: string, uid: string, event: CalendarEvent, scope?: EditScope): Promise<CalendarEvent> {
  const t = await target(calendarId);
  let stored: StoredResource | null = event.raw?.content && event.href ? { href: event.href, content: event.raw.content } : null;
  if (!stored) stored = await locate(t, uid, event.href);
  const href = stored?.href ?? event.href ?? resourceUrl(t.collectionUrl, uid, '.ics');
  // The entity tag the caller saw, so a change made meanwhile elsewhere is refused, not overwritten.
  const etag = event.etag ?? stored?.etag;
  const series = stored ? parseIcs(stored.content).find((e) => e.uid === uid && !e.recurrenceId) : undefined;
  const occurrence = event.recurrenceId;

  if (scope === 'this-and-following' && occurrence && series && stored) {
    if (occurrencesBefore(series, occurrence) === 0) return updateCalDavEvent(calendarId, uid, event, 'series');
    await endSeriesAt(t, stored, series, occurrence, etag);
    const { recurrenceId: _r, recurrenceIdRange: _rr, ...following } = withoutServerFields(event);
    const count = /(?:^|;)COUNT=(\d+)/i.exec(series.rrule ?? '');
    if (count && following.rrule) {
      const left = Math.max(1, Number(count[1]) - occurrencesBefore(series, occurrence));
      following.rrule = following.rrule.replace(/COUNT=\d+/i, `COUNT=${left}`);
    }
    return createCalDavEvent(calendarId, { ...following, uid: newEventUid() });
  }

  let written: CalendarEvent;
  if (occurrence && series && scope === 'series') {
    written = { ...seriesChangeFromOccurrence(series, withoutServerFields(event)), uid, calendarId };
  } else if (occurrence && series) {
    // Without a scope an occurrence's change stays with that occurrence.
    const { rrule: _rule, exdates: _ex, ...single } = withoutServerFields(event);
    written = { ...single, uid, calendarId, recurrenceId: inSeriesForm(series, occurrence) };
  } else {
    written = { ...withoutServerFields(event), uid, calendarId };
  }
  const body = writeEventIntoResource(stored?.content, written);
  const newEtag = await put(t, href, body, ifMatch(etag), 'CalDAV update failed');
  const result: CalendarEvent = { ...written, href, raw: { format: 'icalendar', content: body } };
  const finalEtag = newEtag ?? etag;
  if (finalEtag) result.etag = finalEtag;
  return result;
}

/**
 * A whole resource written as it is: over the stored one (`existing`, as
 * read, so a change made meanwhile is refused) or as a new one.
 */
export async function storeCalDavResource(calendarId: string, uid: string, content: string, existing: CalendarEvent | null): Promise<{ href: string; etag?: string }> {
  const t = await target(calendarId);
  if (existing?.href) {
    const etag = await put(t, existing.href, content, ifMatch(existing.etag), 'CalDAV update failed');
    const finalEtag = etag ?? existing.etag;
    return { href: existing.href, ...(finalEtag ? { etag: finalEtag } : {}) };
  }
  const href = resourceUrl(t.collectionUrl, uid, '.ics');
  const etag = await put(t, href, content, { 'If-None-Match': '*' }, 'CalDAV create failed');
  return { href, ...(etag ? { etag } : {}) };
}

async function endSeriesAt(t: Target, stored: StoredResource, series: CalendarEvent, occurrence: EventTime, etag: string | undefined): Promise<void> {
  const at = timeToMs(occurrence) ?? Number.POSITIVE_INFINITY;
  const pruned = removeOverrides(stored.content, series.uid, (rid) => (timeToMs(rid) ?? -Infinity) >= at);
  const body = writeEventIntoResource(pruned, endSeriesBefore(series, inSeriesForm(series, occurrence)));
  await put(t, stored.href, body, ifMatch(etag), 'CalDAV update failed');
}

function exdateText(t: EventTime): string {
  if ('date' in t) return t.date.replace(/-/g, '');
  return t.dateTime.replace(/[-:]/g, '').replace(/\.\d+/, '');
}

export interface DeleteOptions {
  href?: string;
  etag?: string;
}

/**
 * One occurrence is excluded from its series, "this and following" ends the
 * series before it, anything else deletes the resource where the server
 * keeps it. A resource that is already gone counts as deleted.
 */
export async function deleteCalDavEvent(
  calendarId: string,
  uid: string,
  recurrenceId?: EventTime | null,
  scope?: EditScope,
  options: DeleteOptions = {},
): Promise<void> {
  const t = await target(calendarId);
  const stored = await locate(t, uid, options.href);
  if (!stored) return;
  const etag = options.etag ?? stored.etag;
  const series = parseIcs(stored.content).find((e) => e.uid === uid && !e.recurrenceId);
  if (recurrenceId && series && scope !== 'series') {
    const occurrence = inSeriesForm(series, recurrenceId);
    if (scope === 'this-and-following') {
      if (occurrencesBefore(series, recurrenceId) > 0) {
        await endSeriesAt(t, stored, series, recurrenceId, etag);
        return;
      }
    } else {
      // Without a scope the deletion of an occurrence removes that occurrence only.
      const key = timeToMs(recurrenceId);
      const pruned = removeOverrides(stored.content, uid, (rid) => timeToMs(rid) === key);
      const excluded = { ...series, exdates: [...(series.exdates ?? []), exdateText(occurrence)] };
      await put(t, stored.href, writeEventIntoResource(pruned, excluded), ifMatch(etag), 'CalDAV update failed');
      return;
    }
  }
  const reply = await davRequest('DELETE', stored.href, t.auth);
  if (!isSuccess(reply.status) && reply.status !== 404) throw new Error(`CalDAV delete failed (${reply.status})`);
}
