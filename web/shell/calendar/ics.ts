// Writing and reading iCalendar (RFC 5545) for events.
import {
  escapeText,
  joinContentLines,
  mergeParameters,
  paramValue,
  parseContentLine,
  splitUnescaped,
  unescapeText,
  unfoldLines,
  type ContentLine,
} from './contentLines';
import { addDuration, occurrenceKey, parseDuration, timeToMs, wallOfTime, zoneOfTime } from './eventTime';
import type {
  AttendeeRole,
  CalendarEvent,
  EventAlarm,
  EventAttachment,
  EventAttendee,
  EventTime,
  ParticipationStatus,
} from './types';
import { defineFileZone, formatWall, instantOf, isKnownTimeZone, localTimeZone, parseWall, vtimezoneLines, wallTimeOf, type WallTime } from './zones';

export const PRODID = '-//Orlinde Razadozaz//calendar-service v1//EN';

export interface IcsWriteOptions {
  /** DTSTAMP; now when absent. */
  now?: Date;
  /** The user's zone, in which timed events without a zone of their own are written. */
  timeZone?: string;
}

const pad = (n: number, width = 2) => String(n).padStart(width, '0');

function basicDate(w: Pick<WallTime, 'year' | 'month' | 'day'>): string {
  return `${pad(w.year, 4)}${pad(w.month)}${pad(w.day)}`;
}

function basicDateTime(w: WallTime): string {
  return `${basicDate(w)}T${pad(w.hour)}${pad(w.minute)}${pad(w.second)}`;
}

function utcStamp(ms: number): string {
  const d = new Date(ms);
  return `${basicDate({ year: d.getUTCFullYear(), month: d.getUTCMonth() + 1, day: d.getUTCDate() })}T${pad(d.getUTCHours())}${pad(d.getUTCMinutes())}${pad(d.getUTCSeconds())}Z`;
}

/** A date text in basic or extended form, or a date-time text, to "YYYYMMDD[THHMMSS][Z]". */
function basicOf(text: string): string {
  return text.trim().replace(/[-:]/g, '').replace(/\.\d+/, '');
}

interface Writer {
  lines: string[];
  zones: Set<string>;
  userZone: string;
}

/**
 * Timed values carry a zone: their own, or the user's for instants and
 * floating times, so a weekly meeting keeps its local hour across changes of
 * daylight-saving time in every client.
 */
function timeProperty(w: Writer, name: string, t: EventTime, params = '', keepUtc = false): string {
  if ('date' in t) return `${name}${params};VALUE=DATE:${basicOf(t.date).slice(0, 8)}`;
  if (keepUtc && /Z$/i.test(t.dateTime.trim())) {
    const at = timeToMs(t);
    if (at !== null) return `${name}${params}:${utcStamp(at)}`;
  }
  const own = t.timeZone && !/Z$/i.test(t.dateTime.trim()) ? t.timeZone : null;
  if (own) {
    if (isKnownTimeZone(own)) w.zones.add(own);
    return `${name}${params};TZID=${paramValue(own)}:${basicOf(t.dateTime).slice(0, 15)}`;
  }
  const zone = w.userZone;
  if (!/Z$/i.test(t.dateTime.trim()) && isKnownTimeZone(zone)) {
    // A floating time means this wall time wherever the user is.
    const wall = parseWall(t.dateTime);
    if (wall) {
      w.zones.add(zone);
      return `${name}${params};TZID=${paramValue(zone)}:${basicDateTime(wall)}`;
    }
  }
  const ms = timeToMs(t);
  if (ms === null) return `${name}${params}:${basicOf(t.dateTime)}`;
  if (!isKnownTimeZone(zone)) return `${name}${params}:${utcStamp(ms)}`;
  w.zones.add(zone);
  return `${name}${params};TZID=${paramValue(zone)}:${basicDateTime(wallTimeOf(ms, zone))}`;
}

function zoneOfWritten(event: CalendarEvent, userZone: string): string {
  const start = event.start;
  if ('date' in start) return userZone;
  return start.timeZone && !/Z$/i.test(start.dateTime.trim()) ? start.timeZone : userZone;
}

/**
 * RFC 5545 wants UNTIL as a date for an all-day series and as a UTC time for
 * a zoned one; rules written by other clients or typed by hand get that form.
 */
function normalizedRule(rule: string, event: CalendarEvent, userZone: string): string {
  return rule.replace(/(^|;)UNTIL=([0-9TZtz]+)/, (whole, lead: string, until: string) => {
    const u = until.toUpperCase();
    if (event.allDay) {
      if (/^\d{8}$/.test(u)) return whole;
      const wall = parseWall(u.replace(/Z$/, ''));
      if (!wall) return whole;
      const date = u.endsWith('Z') ? wallTimeOf(Date.UTC(wall.year, wall.month - 1, wall.day, wall.hour, wall.minute, wall.second), userZone) : wall;
      return `${lead}UNTIL=${basicDate(date)}`;
    }
    if (u.endsWith('Z')) return whole;
    const wall = parseWall(u);
    if (!wall) return whole;
    const zone = zoneOfWritten(event, userZone);
    const endOfDay = /^\d{8}$/.test(u) ? { ...wall, hour: 23, minute: 59, second: 59 } : wall;
    return `${lead}UNTIL=${utcStamp(instantOf(endOfDay, zone))}`;
  });
}

/** EXDATE or RDATE texts, grouped by form: dates, UTC times, and wall times in the series' zone. */
function dateListLines(w: Writer, event: CalendarEvent, name: 'EXDATE' | 'RDATE', texts: readonly string[]): string[] {
  const dates: string[] = [];
  const utc: string[] = [];
  const local: string[] = [];
  for (const text of texts) {
    const b = basicOf(text).toUpperCase();
    if (/^\d{8}$/.test(b)) dates.push(b);
    else if (b.endsWith('Z')) utc.push(b);
    else if (b) local.push(b);
  }
  const out: string[] = [];
  if (dates.length) out.push(`${name};VALUE=DATE:${dates.join(',')}`);
  if (utc.length) out.push(`${name}:${utc.join(',')}`);
  if (local.length) {
    const zone = zoneOfWritten(event, w.userZone);
    if (isKnownTimeZone(zone)) w.zones.add(zone);
    out.push(`${name};TZID=${paramValue(zone)}:${local.join(',')}`);
  }
  return out;
}

const ROLE_OUT: Record<AttendeeRole, string> = { chair: 'CHAIR', required: 'REQ-PARTICIPANT', optional: 'OPT-PARTICIPANT' };
const ROLE_IN: Record<string, AttendeeRole> = { CHAIR: 'chair', 'REQ-PARTICIPANT': 'required', 'OPT-PARTICIPANT': 'optional' };
const PARTSTATS: readonly ParticipationStatus[] = ['needs-action', 'accepted', 'declined', 'tentative', 'delegated'];

function attendeeLine(a: EventAttendee): string {
  let line = 'ATTENDEE';
  if (a.name) line += `;CN=${paramValue(a.name)}`;
  if (a.role) line += `;ROLE=${ROLE_OUT[a.role]}`;
  if (a.partstat) line += `;PARTSTAT=${a.partstat.toUpperCase()}`;
  if (a.rsvp !== undefined) line += `;RSVP=${a.rsvp ? 'TRUE' : 'FALSE'}`;
  return `${line}:mailto:${a.email}`;
}

function attachLine(a: EventAttachment): string {
  let line = 'ATTACH';
  if (a.contentType) line += `;FMTTYPE=${paramValue(a.contentType)}`;
  if (a.filename) line += `;X-FILENAME=${paramValue(a.filename)}`;
  if (a.workspacePath) line += `;X-WORKSPACE-PATH=${paramValue(a.workspacePath)}`;
  return `${line}:${a.url}`;
}

const ABSOLUTE_TRIGGER = /^\d{8}T\d{6}Z$/i;

function triggerLine(alarm: EventAlarm): string {
  if (ABSOLUTE_TRIGGER.test(alarm.trigger.trim())) return `TRIGGER;VALUE=DATE-TIME:${alarm.trigger.trim().toUpperCase()}`;
  return `TRIGGER${alarm.related === 'end' ? ';RELATED=END' : ''}:${alarm.trigger}`;
}

function eventLines(w: Writer, event: CalendarEvent, now: number): string[] {
  const lines = ['BEGIN:VEVENT', `UID:${escapeText(event.uid)}`, `DTSTAMP:${utcStamp(now)}`];
  // A series another client wrote in UTC repeats at the same UTC hour: written
  // in the user's zone it would move by an hour at each change of daylight-saving time.
  const keepUtc = !!event.rrule && 'dateTime' in event.start && /Z$/i.test(event.start.dateTime.trim());
  lines.push(timeProperty(w, 'DTSTART', event.start, '', keepUtc));
  lines.push(timeProperty(w, 'DTEND', event.end, '', keepUtc));
  if (event.recurrenceId) {
    const range = event.recurrenceIdRange === 'thisandfuture' ? ';RANGE=THISANDFUTURE' : '';
    lines.push(timeProperty(w, 'RECURRENCE-ID', event.recurrenceId, range));
  }
  lines.push(`SUMMARY:${escapeText(event.summary ?? '')}`);
  if (event.description) lines.push(`DESCRIPTION:${escapeText(event.description)}`);
  if (event.location) lines.push(`LOCATION:${escapeText(event.location)}`);
  if (event.url) lines.push(`URL:${event.url}`);
  if (event.status) lines.push(`STATUS:${event.status.toUpperCase()}`);
  for (const rule of event.rrule ? [event.rrule, ...(event.moreRules ?? [])] : []) {
    lines.push(`RRULE:${normalizedRule(rule.replace(/^RRULE:/i, ''), event, w.userZone)}`);
  }
  if (event.rdates?.length) lines.push(...dateListLines(w, event, 'RDATE', event.rdates));
  lines.push(...dateListLines(w, event, 'EXDATE', event.exdates ?? []));
  if (event.categories?.length) lines.push(`CATEGORIES:${event.categories.map(escapeText).join(',')}`);
  if (event.organizer?.email) {
    lines.push(`ORGANIZER${event.organizer.name ? `;CN=${paramValue(event.organizer.name)}` : ''}:mailto:${event.organizer.email}`);
  }
  for (const a of event.attendees ?? []) lines.push(attendeeLine(a));
  for (const a of event.attachments ?? []) lines.push(attachLine(a));
  for (const alarm of event.alarms ?? []) {
    lines.push('BEGIN:VALARM', `ACTION:${alarm.action.toUpperCase()}`, triggerLine(alarm));
    if (alarm.description) lines.push(`DESCRIPTION:${escapeText(alarm.description)}`);
    lines.push('END:VALARM');
  }
  lines.push('END:VEVENT');
  return lines;
}

function yearOf(event: CalendarEvent): number {
  return wallOfTime(event.start)?.year ?? new Date().getFullYear();
}

function timezoneBlocks(zones: Iterable<string>, year: number, skip: ReadonlySet<string> = new Set()): string[] {
  const out: string[] = [];
  for (const zone of zones) if (!skip.has(zone)) out.push(...vtimezoneLines(zone, year));
  return out;
}

export function serializeIcs(events: readonly CalendarEvent[], method?: string, options: IcsWriteOptions = {}): string {
  const w: Writer = { lines: [], zones: new Set(), userZone: options.timeZone ?? localTimeZone() };
  const now = (options.now ?? new Date()).getTime();
  const body = events.flatMap((e) => eventLines(w, e, now));
  const year = events[0] ? yearOf(events[0]) : new Date(now).getFullYear();
  return joinContentLines([
    'BEGIN:VCALENDAR',
    'VERSION:2.0',
    `PRODID:${PRODID}`,
    ...(method ? [`METHOD:${method}`] : []),
    ...timezoneBlocks(w.zones, year),
    ...body,
    'END:VCALENDAR',
  ]);
}

// ---- reading -----------------------------------------------------------------

function readTime(line: ContentLine): EventTime | null {
  const value = line.value.trim();
  if (line.params.VALUE?.toUpperCase() === 'DATE' || /^\d{8}$/.test(value)) {
    const m = /^(\d{4})(\d{2})(\d{2})/.exec(value);
    return m ? { date: `${m[1]}-${m[2]}-${m[3]}` } : null;
  }
  const m = /^(\d{4})(\d{2})(\d{2})T(\d{2})(\d{2})(\d{2})(Z?)$/i.exec(value);
  if (!m) return null;
  const dateTime = `${m[1]}-${m[2]}-${m[3]}T${m[4]}:${m[5]}:${m[6]}`;
  if (m[7]) return { dateTime: `${dateTime}Z` };
  return line.params.TZID ? { dateTime, timeZone: line.params.TZID } : { dateTime };
}

function stripMailto(value: string): string {
  return value.trim().replace(/^mailto:/i, '');
}

interface Draft {
  uid?: string;
  summary?: string;
  start?: EventTime | undefined;
  end?: EventTime | undefined;
  duration?: string;
  event: Partial<CalendarEvent>;
}

function readProperty(d: Draft, line: ContentLine): void {
  const e = d.event;
  switch (line.name) {
    case 'UID':
      d.uid = line.value;
      break;
    case 'SUMMARY':
      d.summary = unescapeText(line.value);
      break;
    case 'DESCRIPTION':
      e.description = unescapeText(line.value);
      break;
    case 'LOCATION':
      e.location = unescapeText(line.value);
      break;
    case 'URL':
      e.url = line.value;
      break;
    case 'STATUS': {
      const status = line.value.trim().toLowerCase();
      if (status === 'confirmed' || status === 'tentative' || status === 'cancelled') e.status = status;
      break;
    }
    case 'RRULE':
      if (e.rrule) e.moreRules = [...(e.moreRules ?? []), line.value];
      else e.rrule = line.value;
      break;
    case 'RDATE': {
      // A period keeps its start; its own length is not kept apart from the series'.
      const starts = line.value.split(',').map((s) => s.trim().split('/')[0]!).filter(Boolean);
      e.rdates = [...(e.rdates ?? []), ...starts];
      break;
    }
    case 'EXDATE':
      e.exdates = [...(e.exdates ?? []), ...line.value.split(',').map((s) => s.trim()).filter(Boolean)];
      break;
    case 'CATEGORIES':
      e.categories = [...(e.categories ?? []), ...splitUnescaped(line.value, ',').map(unescapeText)];
      break;
    case 'DTSTART':
      d.start = readTime(line) ?? undefined;
      break;
    case 'DTEND':
      d.end = readTime(line) ?? undefined;
      break;
    case 'DURATION':
      d.duration = line.value;
      break;
    case 'RECURRENCE-ID': {
      const t = readTime(line);
      if (t) e.recurrenceId = t;
      if (line.params.RANGE?.toUpperCase() === 'THISANDFUTURE') e.recurrenceIdRange = 'thisandfuture';
      break;
    }
    case 'ORGANIZER':
      e.organizer = { email: stripMailto(line.value), ...(line.params.CN ? { name: line.params.CN } : {}) };
      break;
    case 'ATTENDEE': {
      const a: EventAttendee = { email: stripMailto(line.value) };
      if (line.params.CN) a.name = line.params.CN;
      const role = ROLE_IN[(line.params.ROLE ?? '').toUpperCase()];
      if (role) a.role = role;
      const partstat = (line.params.PARTSTAT ?? '').toLowerCase() as ParticipationStatus;
      if (PARTSTATS.includes(partstat)) a.partstat = partstat;
      if (line.params.RSVP !== undefined) a.rsvp = line.params.RSVP.toUpperCase() === 'TRUE';
      e.attendees = [...(e.attendees ?? []), a];
      break;
    }
    case 'ATTACH': {
      // Inline content is no link; it stays in the resource untouched.
      if (line.params.VALUE?.toUpperCase() === 'BINARY' || line.params.ENCODING) break;
      const a: EventAttachment = { url: line.value.trim() };
      if (line.params.FMTTYPE) a.contentType = line.params.FMTTYPE;
      if (line.params['X-FILENAME']) a.filename = line.params['X-FILENAME'];
      if (line.params['X-WORKSPACE-PATH']) a.workspacePath = line.params['X-WORKSPACE-PATH'];
      e.attachments = [...(e.attachments ?? []), a];
      break;
    }
  }
}

function readAlarm(lines: ContentLine[]): EventAlarm | null {
  let action: string | undefined;
  let trigger: string | undefined;
  let description: string | undefined;
  let related = false;
  for (const l of lines) {
    if (l.name === 'ACTION') action = l.value.trim().toLowerCase();
    else if (l.name === 'TRIGGER') {
      trigger = l.value.trim();
      related = l.params.RELATED?.toUpperCase() === 'END';
      if (l.params.VALUE?.toUpperCase() === 'DATE-TIME' || ABSOLUTE_TRIGGER.test(trigger)) {
        const t = readTime({ ...l, params: {} });
        const at = t ? timeToMs(t) : null;
        trigger = at === null ? undefined : utcStamp(at);
        related = false;
      }
    } else if (l.name === 'DESCRIPTION') description = unescapeText(l.value);
  }
  if ((action !== 'display' && action !== 'audio' && action !== 'email') || !trigger) return null;
  return { action, trigger, ...(related ? { related: 'end' as const } : {}), ...(description !== undefined ? { description } : {}) };
}

/**
 * The end of an event written without DTEND: its DURATION, else (RFC 5545)
 * the next day for a date and the start itself for a date-time.
 */
function endOf(d: Draft, start: EventTime): EventTime {
  if (d.end) return d.end;
  const duration = d.duration ? parseDuration(d.duration) : null;
  if (duration) return addDuration(start, duration.days, duration.ms);
  return 'date' in start ? addDuration(start, 1, 0) : start;
}

const YEAR_MS = 365.25 * 24 * 3600 * 1000;

/** Whether a time can be placed on a calendar: readable and within some ten thousand years. */
function placeable(t: EventTime): boolean {
  const ms = timeToMs(t);
  return ms !== null && Number.isFinite(ms) && Math.abs(ms) < 8000 * YEAR_MS;
}

function finish(d: Draft, text: string): CalendarEvent | null {
  if (!d.uid || !d.start || !placeable(d.start)) return null;
  const end = endOf(d, d.start);
  if (!placeable(end)) return null;
  return {
    ...d.event,
    uid: d.uid,
    calendarId: '',
    summary: d.summary ?? '',
    start: d.start,
    end,
    allDay: 'date' in d.start || 'date' in end,
    raw: { format: 'icalendar', content: text },
  } as CalendarEvent;
}

/** The VTIMEZONEs of a text whose TZID the zone database does not know, remembered by their rules. */
function learnFileZones(text: string): void {
  if (!/BEGIN:VTIMEZONE/i.test(text)) return;
  let tzid: string | null = null;
  let observances: Array<Record<string, string>> = [];
  let current: Record<string, string> | null = null;
  for (const raw of unfoldLines(text)) {
    const line = parseContentLine(raw);
    if (!line) continue;
    const value = line.value.trim().toUpperCase();
    if (line.name === 'BEGIN' && value === 'VTIMEZONE') {
      tzid = null;
      observances = [];
    } else if (line.name === 'BEGIN' && (value === 'STANDARD' || value === 'DAYLIGHT')) current = {};
    else if (line.name === 'END' && (value === 'STANDARD' || value === 'DAYLIGHT')) {
      if (current) observances.push(current);
      current = null;
    } else if (line.name === 'END' && value === 'VTIMEZONE') {
      if (tzid) defineFileZone(tzid, observances);
      tzid = null;
    } else if (current) current[line.name] ??= line.value.trim();
    else if (line.name === 'TZID') tzid = line.value.trim();
  }
}

/**
 * Every VEVENT of the text, the series and its overrides; time zones and
 * to-dos are skipped, and so is an event whose times cannot be placed.
 */
export function parseIcs(text: string): CalendarEvent[] {
  learnFileZones(text);
  const events: CalendarEvent[] = [];
  const stack: string[] = [];
  let draft: Draft | null = null;
  let alarm: ContentLine[] | null = null;
  for (const raw of unfoldLines(text)) {
    const line = parseContentLine(raw);
    if (!line) continue;
    const value = line.value.trim().toUpperCase();
    if (line.name === 'BEGIN') {
      stack.push(value);
      if (value === 'VEVENT' && stack.length <= 2) draft = { event: {} };
      else if (value === 'VALARM' && draft && stack[stack.length - 2] === 'VEVENT') alarm = [];
      continue;
    }
    if (line.name === 'END') {
      const at = stack.lastIndexOf(value);
      if (at >= 0) stack.length = at;
      if (value === 'VALARM' && alarm && draft) {
        const a = readAlarm(alarm);
        if (a) draft.event.alarms = [...(draft.event.alarms ?? []), a];
        alarm = null;
      } else if (value === 'VEVENT' && draft) {
        let event: CalendarEvent | null = null;
        try {
          event = finish(draft, text);
        } catch {
          // One unreadable event leaves the others of the calendar shown.
        }
        if (event) events.push(event);
        draft = null;
        alarm = null;
      }
      continue;
    }
    const top = stack[stack.length - 1];
    if (alarm && top === 'VALARM') alarm.push(line);
    else if (draft && top === 'VEVENT') readProperty(draft, line);
  }
  return events;
}

/** The first event of a text: with overrides present, the series if there is one. */
export function firstEvent(text: string): CalendarEvent | null {
  const events = parseIcs(text);
  return events.find((e) => !e.recurrenceId) ?? events[0] ?? null;
}

// ---- changing one event inside a stored resource ----------------------------

interface Component {
  name: string;
  /** Unfolded property lines and sub-components, in their order. */
  items: Array<string | Component>;
}

function parseComponents(text: string): Component {
  const root: Component = { name: '', items: [] };
  const stack = [root];
  for (const raw of unfoldLines(text)) {
    const line = parseContentLine(raw);
    const top = stack[stack.length - 1]!;
    if (line?.name === 'BEGIN') {
      const c: Component = { name: line.value.trim().toUpperCase(), items: [raw] };
      top.items.push(c);
      stack.push(c);
    } else if (line?.name === 'END' && stack.length > 1) {
      top.items.push(raw);
      stack.pop();
    } else {
      top.items.push(raw);
    }
  }
  return root;
}

function render(c: Component): string[] {
  return c.items.flatMap((item) => (typeof item === 'string' ? [item] : render(item)));
}

function children(c: Component, name: string): Component[] {
  return c.items.filter((i): i is Component => typeof i !== 'string' && i.name === name);
}

function propertyLines(c: Component): ContentLine[] {
  return c.items.filter((i): i is string => typeof i === 'string').map((l) => parseContentLine(l)).filter((l): l is ContentLine => l !== null);
}

function eventKey(c: Component): { uid: string; recurrence: string | null } {
  const lines = propertyLines(c);
  const uid = lines.find((l) => l.name === 'UID')?.value ?? '';
  const rid = lines.find((l) => l.name === 'RECURRENCE-ID');
  const t = rid ? readTime(rid) : null;
  return { uid, recurrence: t ? occurrenceKey(t) : null };
}

/** What the writer writes; everything else another client put there stays. */
const EDITED = new Set([
  'UID', 'DTSTAMP', 'DTSTART', 'DTEND', 'DURATION', 'RECURRENCE-ID', 'SUMMARY', 'DESCRIPTION', 'LOCATION', 'URL',
  'STATUS', 'RRULE', 'RDATE', 'EXDATE', 'CATEGORIES', 'ORGANIZER', 'ATTENDEE', 'ATTACH', 'BEGIN', 'END',
]);

function keptLines(old: Component): Array<string | Component> {
  return old.items.filter((item) => {
    if (typeof item !== 'string') return item.name !== 'VALARM' || readAlarm(propertyLines(item)) === null;
    const line = parseContentLine(item);
    if (!line) return false;
    if (line.name === 'ATTACH') return line.params.VALUE?.toUpperCase() === 'BINARY' || line.params.ENCODING !== undefined;
    return !EDITED.has(line.name);
  });
}

function definedZones(calendar: Component): Set<string> {
  const zones = new Set<string>();
  for (const tz of children(calendar, 'VTIMEZONE')) {
    const id = propertyLines(tz).find((l) => l.name === 'TZID')?.value.trim();
    if (id) zones.add(id);
  }
  return zones;
}

function matches(c: Component, uid: string, recurrence: string | null): boolean {
  const key = eventKey(c);
  return key.uid === uid && key.recurrence === recurrence;
}

/**
 * The resource with one event written into it: the VEVENT with the same UID
 * and occurrence is replaced, keeping the properties the writer does not know;
 * the other VEVENTs (series and overrides), time zones and properties stay as
 * they were. Without a readable resource the event alone is written.
 */
export function writeEventIntoResource(resource: string | null | undefined, event: CalendarEvent, options: IcsWriteOptions = {}): string {
  const root = resource ? parseComponents(resource) : null;
  const calendar = root ? children(root, 'VCALENDAR')[0] : undefined;
  if (!root || !calendar) return serializeIcs([event], undefined, options);
  const w: Writer = { lines: [], zones: new Set(), userZone: options.timeZone ?? localTimeZone() };
  const fresh = parseComponents(eventLines(w, event, (options.now ?? new Date()).getTime()).join('\r\n')).items[0] as Component;
  const recurrence = event.recurrenceId ? occurrenceKey(event.recurrenceId) : null;
  const at = calendar.items.findIndex((i) => typeof i !== 'string' && i.name === 'VEVENT' && matches(i, event.uid, recurrence));
  if (at >= 0) {
    const old = calendar.items[at] as Component;
    carryOver(old, fresh);
    const end = fresh.items.pop()!;
    fresh.items.push(...keptLines(old).filter((i) => i !== old.items[0] && i !== old.items[old.items.length - 1]), end);
    calendar.items[at] = fresh;
  } else {
    let last = -1;
    calendar.items.forEach((i, n) => {
      if (typeof i !== 'string' && i.name === 'VEVENT') last = n;
    });
    calendar.items.splice(last >= 0 ? last + 1 : calendar.items.length - 1, 0, fresh);
  }
  addTimezones(calendar, w.zones, yearOf(event));
  return joinContentLines(render(root));
}

function alarmKey(alarm: EventAlarm | null): string {
  if (!alarm) return '';
  const offset = ABSOLUTE_TRIGGER.test(alarm.trigger) ? alarm.trigger : String(parseDuration(alarm.trigger) ? durationOf(alarm.trigger) : alarm.trigger);
  return `${alarm.action}|${alarm.related ?? 'start'}|${offset}`;
}

function durationOf(text: string): number {
  const d = parseDuration(text)!;
  return d.days * 86_400_000 + d.ms;
}

const PERSON_PARAMS = { ORGANIZER: ['CN'], ATTENDEE: ['CN', 'ROLE', 'PARTSTAT', 'RSVP'] } as const;

function personKey(line: ContentLine): string {
  return `${line.name}|${stripMailto(line.value).toLowerCase()}`;
}

/**
 * What the stored VEVENT said beyond the writer's fields stays in the fresh
 * one: an unchanged alarm is kept as it was written (its recipients, summary
 * and own properties), and organiser and attendee lines keep the parameters
 * this program does not edit (SENT-BY, CUTYPE, DELEGATED-FROM…).
 */
function carryOver(old: Component, fresh: Component): void {
  const oldAlarms = children(old, 'VALARM').map((c) => ({ key: alarmKey(readAlarm(propertyLines(c))), component: c, used: false }));
  const oldPeople = new Map<string, string>();
  for (const item of old.items) {
    if (typeof item !== 'string') continue;
    const line = parseContentLine(item);
    if (line && (line.name === 'ORGANIZER' || line.name === 'ATTENDEE') && !oldPeople.has(personKey(line))) oldPeople.set(personKey(line), item);
  }
  fresh.items = fresh.items.map((item) => {
    if (typeof item !== 'string') {
      if (item.name !== 'VALARM') return item;
      const key = alarmKey(readAlarm(propertyLines(item)));
      const same = oldAlarms.find((a) => !a.used && a.key === key);
      if (!same) return item;
      same.used = true;
      return same.component;
    }
    const line = parseContentLine(item);
    if (!line || (line.name !== 'ORGANIZER' && line.name !== 'ATTENDEE')) return item;
    const stored = oldPeople.get(personKey(line));
    return stored ? mergeParameters(stored, item, PERSON_PARAMS[line.name]) : item;
  });
}

function addTimezones(calendar: Component, zones: Set<string>, year: number): void {
  const missing = [...zones].filter((z) => !definedZones(calendar).has(z));
  if (!missing.length) return;
  const blocks = parseComponents(timezoneBlocks(missing, year).join('\r\n')).items.filter((i): i is Component => typeof i !== 'string');
  const firstEvent = calendar.items.findIndex((i) => typeof i !== 'string' && i.name === 'VEVENT');
  calendar.items.splice(firstEvent >= 0 ? firstEvent : calendar.items.length - 1, 0, ...blocks);
}

/** A change of the series' rule or exclusions inside the resource, keeping everything else. */
export function updateSeriesInResource(
  resource: string,
  uid: string,
  change: (series: CalendarEvent) => CalendarEvent,
  options: IcsWriteOptions = {},
): string | null {
  const series = parseIcs(resource).find((e) => e.uid === uid && !e.recurrenceId);
  if (!series) return null;
  return writeEventIntoResource(resource, change(series), options);
}

/** The resource without the overrides of `uid` that `drop` selects. */
export function removeOverrides(resource: string, uid: string, drop: (recurrenceId: EventTime) => boolean): string {
  const root = parseComponents(resource);
  const calendar = children(root, 'VCALENDAR')[0];
  if (!calendar) return resource;
  calendar.items = calendar.items.filter((i) => {
    if (typeof i === 'string' || i.name !== 'VEVENT') return true;
    const lines = propertyLines(i);
    if ((lines.find((l) => l.name === 'UID')?.value ?? '') !== uid) return true;
    const rid = lines.find((l) => l.name === 'RECURRENCE-ID');
    const t = rid ? readTime(rid) : null;
    return !(t && drop(t));
  });
  return joinContentLines(render(root));
}

/** The occurrence's time written in the series' own form: a date, or the wall time in the series' zone. */
export function inSeriesForm(series: CalendarEvent, occurrence: EventTime): EventTime {
  if ('date' in series.start) {
    if ('date' in occurrence) return occurrence;
    const ms = timeToMs(occurrence);
    if (ms === null) return occurrence;
    const w = wallTimeOf(ms);
    return { date: `${pad(w.year, 4)}-${pad(w.month)}-${pad(w.day)}` };
  }
  const ms = timeToMs(occurrence);
  if (ms === null) return occurrence;
  const zone = zoneOfTime(series.start);
  if (zone === 'UTC') return { dateTime: new Date(ms).toISOString().replace(/\.\d{3}Z$/, 'Z') };
  const wall = formatWall(wallTimeOf(ms, zone));
  return series.start.timeZone ? { dateTime: wall, timeZone: series.start.timeZone } : { dateTime: wall };
}

// ---- whole files from other clients -------------------------------------------

function propertyValue(c: Component, name: string): string | undefined {
  return propertyLines(c).find((l) => l.name === name)?.value.trim();
}

/** The TZIDs a component's lines (and its alarms') refer to. */
function zonesUsed(c: Component, into: Set<string>): Set<string> {
  for (const item of c.items) {
    if (typeof item !== 'string') zonesUsed(item, into);
    else {
      const tzid = parseContentLine(item)?.params.TZID;
      if (tzid) into.add(tzid);
    }
  }
  return into;
}

/**
 * A calendar file cut into one stored resource per UID, each as the file
 * wrote it: every VEVENT of that UID (series and overrides) with all their
 * properties, and the VTIMEZONEs they name. METHOD, which a stored resource
 * may not carry, is left out; `edit` may change each VEVENT's lines.
 */
export function resourcesOfFile(text: string, edit?: (line: string) => string): Array<{ uid: string; content: string }> {
  const calendar = children(parseComponents(text), 'VCALENDAR')[0];
  if (!calendar) return [];
  const header = calendar.items.filter((i): i is string => typeof i === 'string' && !/^(BEGIN|END|METHOD)[;:]/i.test(i));
  const timezones = children(calendar, 'VTIMEZONE');
  const byUid = new Map<string, Component[]>();
  for (const event of children(calendar, 'VEVENT')) {
    const uid = unescapeText(propertyValue(event, 'UID') ?? '');
    if (!uid) continue;
    if (edit) event.items = event.items.map((i) => (typeof i === 'string' && !/^(BEGIN|END):/i.test(i) ? edit(i) : i));
    byUid.set(uid, [...(byUid.get(uid) ?? []), event]);
  }
  return [...byUid].map(([uid, events]) => {
    const used = new Set<string>();
    for (const e of events) zonesUsed(e, used);
    const zones = timezones.filter((tz) => used.has(propertyValue(tz, 'TZID') ?? ''));
    const lines = ['BEGIN:VCALENDAR', ...header, ...zones.flatMap(render), ...events.flatMap(render), 'END:VCALENDAR'];
    return { uid, content: joinContentLines(lines) };
  });
}

/**
 * A stored resource with the VEVENTs of another one written into it: each
 * replaces the one of the same occurrence (keeping the stored reminders when
 * it has none) or is added, and time zones it needs that the resource lacks
 * are added.
 */
export function mergeResources(stored: string, incoming: string): string {
  const root = parseComponents(stored);
  const calendar = children(root, 'VCALENDAR')[0];
  const other = children(parseComponents(incoming), 'VCALENDAR')[0];
  if (!calendar || !other) return incoming;
  const defined = definedZones(calendar);
  const zones = children(other, 'VTIMEZONE').filter((tz) => !defined.has(propertyValue(tz, 'TZID') ?? ''));
  if (zones.length) {
    const at = calendar.items.findIndex((i) => typeof i !== 'string' && i.name === 'VEVENT');
    calendar.items.splice(at >= 0 ? at : calendar.items.length - 1, 0, ...zones);
  }
  for (const event of children(other, 'VEVENT')) {
    const key = eventKey(event);
    const at = calendar.items.findIndex((i) => typeof i !== 'string' && i.name === 'VEVENT' && matches(i, key.uid, key.recurrence));
    if (at >= 0) {
      // The user's own reminders stay unless the new version brings its own.
      const reminders = children(calendar.items[at] as Component, 'VALARM');
      if (reminders.length && !children(event, 'VALARM').length) event.items.splice(event.items.length - 1, 0, ...reminders);
      calendar.items[at] = event;
    } else calendar.items.splice(calendar.items.length - 1, 0, event);
  }
  return joinContentLines(render(root));
}
