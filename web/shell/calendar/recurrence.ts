// Recurrence rules: the structured choices of the editor, their text, and the
// occurrences of a series in a range.
//
// Occurrences are computed on wall-clock times (the rule library works in
// UTC, so the wall time is handed to it as if it were UTC) and only then
// placed in the series' zone: a weekly 09:00 meeting stays at 09:00 across
// a change of daylight-saving time, as RFC 5545 asks.
import { RRule, type Options } from 'rrule';
import { occurrenceKey, timeToMs, wallOfTime, zoneOfTime } from './eventTime';
import { simpleOccurrences, simpleRule } from './simpleRules';
import type { CalendarEvent, EventTime, RecurrenceEnd, RecurrenceSpec, Weekday } from './types';
import { formatDate, formatWall, instantOf, instantOfWall, isKnownTimeZone, parseWall, utcAsWall, wallAsUtc, wallTimeOf } from './zones';

const FREQS = { daily: RRule.DAILY, weekly: RRule.WEEKLY, monthly: RRule.MONTHLY, yearly: RRule.YEARLY } as const;
const WEEKDAYS: readonly Weekday[] = ['MO', 'TU', 'WE', 'TH', 'FR', 'SA', 'SU'];
const WEEKDAY_NAMES: Record<Weekday, string> = { MO: 'Mon', TU: 'Tue', WE: 'Wed', TH: 'Thu', FR: 'Fri', SA: 'Sat', SU: 'Sun' };
const DAY = 24 * 3600 * 1000;

function stripPrefix(text: string): string {
  return text.trim().replace(/^RRULE:/i, '').trim();
}

/** The rule text without "RRULE:", or null for no recurrence. */
export function toRRule(spec: RecurrenceSpec): string | null {
  if (spec.kind === 'none') return null;
  if (spec.kind === 'custom') return stripPrefix(spec.rrule) || null;
  const options: Partial<Options> = { freq: FREQS[spec.kind], interval: Math.max(1, Math.floor(spec.interval) || 1) };
  if (spec.kind === 'weekly' && spec.weekdays.length) {
    options.byweekday = spec.weekdays.map((d) => WEEKDAYS.indexOf(d)).filter((i) => i >= 0);
  }
  const end = spec.endsAt;
  if (end.kind === 'on') {
    const w = parseWall(end.date);
    // The whole chosen day, wherever the user is.
    if (w) options.until = new Date(w.year, w.month - 1, w.day, 23, 59, 59);
  } else if (end.kind === 'after') {
    options.count = Math.max(1, Math.floor(end.count) || 1);
  }
  return stripPrefix(new RRule(options).toString());
}

function ruleParts(rule: string): Map<string, string> {
  const parts = new Map<string, string>();
  for (const piece of rule.split(';')) {
    const eq = piece.indexOf('=');
    if (eq > 0) parts.set(piece.slice(0, eq).trim().toUpperCase(), piece.slice(eq + 1).trim());
  }
  return parts;
}

/** The local date an UNTIL value ends on. */
function untilDate(text: string): string | null {
  const u = text.toUpperCase();
  const w = parseWall(u.replace(/Z$/, ''));
  if (!w) return null;
  if (/^\d{8}$/.test(u) || !u.endsWith('Z')) return formatDate(w);
  return formatDate(wallTimeOf(wallAsUtc(w)));
}

export function fromRRule(text: string | null | undefined): RecurrenceSpec {
  const rule = stripPrefix(text ?? '');
  if (!rule) return { kind: 'none' };
  const custom: RecurrenceSpec = { kind: 'custom', rrule: rule };
  try {
    if (RRule.parseString(rule).freq === undefined) return custom;
  } catch {
    return custom;
  }
  const parts = ruleParts(rule);
  const by = [...parts.keys()].filter((k) => k.startsWith('BY'));
  const freq = (parts.get('FREQ') ?? '').toUpperCase();
  const interval = Math.max(1, Number(parts.get('INTERVAL') ?? 1) || 1);
  let endsAt: RecurrenceEnd = { kind: 'never' };
  const until = parts.get('UNTIL');
  const count = parts.get('COUNT');
  if (until) {
    const date = untilDate(until);
    if (!date) return custom;
    endsAt = { kind: 'on', date };
  } else if (count) {
    endsAt = { kind: 'after', count: Math.max(1, Number(count) || 1) };
  }
  if ((freq === 'DAILY' || freq === 'MONTHLY' || freq === 'YEARLY') && by.length === 0) {
    return { kind: freq.toLowerCase() as 'daily' | 'monthly' | 'yearly', interval, endsAt };
  }
  if (freq === 'WEEKLY' && by.every((k) => k === 'BYDAY')) {
    const days = (parts.get('BYDAY') ?? '').split(',').map((d) => d.trim().toUpperCase()).filter(Boolean);
    if (!days.every((d): d is Weekday => (WEEKDAYS as readonly string[]).includes(d))) return custom;
    return { kind: 'weekly', interval, weekdays: days, endsAt };
  }
  return custom;
}

export function describeRecurrence(spec: RecurrenceSpec): string {
  switch (spec.kind) {
    case 'none':
      return 'Does not repeat';
    case 'custom':
      return `Custom (${spec.rrule})`;
  }
  const unit = { daily: ['Daily', 'days'], weekly: ['Weekly', 'weeks'], monthly: ['Monthly', 'months'], yearly: ['Yearly', 'years'] }[spec.kind];
  let text = spec.interval > 1 ? `Every ${spec.interval} ${unit[1]}` : unit[0]!;
  if (spec.kind === 'weekly' && spec.weekdays.length) text += ` on ${spec.weekdays.map((d) => WEEKDAY_NAMES[d]).join(', ')}`;
  if (spec.endsAt.kind === 'on') text += `, until ${spec.endsAt.date}`;
  else if (spec.endsAt.kind === 'after') text += `, ${spec.endsAt.count} times`;
  return text;
}

// ---- expansion ----------------------------------------------------------------

function toMs(value: Date | string | number): number {
  return value instanceof Date ? value.getTime() : typeof value === 'number' ? value : Date.parse(value);
}

/** An EXDATE text as the occurrence key it removes, read in the series' zone. */
function exdateKey(text: string, series: CalendarEvent): string | null {
  const t = text.trim().toUpperCase();
  const w = parseWall(t.replace(/Z$/, ''));
  if (!w) return null;
  const dateOnly = /^\d{4}-?\d{2}-?\d{2}$/.test(t);
  if ('date' in series.start && dateOnly) return `D:${formatDate(w)}`;
  if (t.endsWith('Z')) return `T:${wallAsUtc(w)}`;
  return `T:${instantOf(w, zoneOfTime(series.start))}`;
}

function overlaps(event: CalendarEvent, from: number, to: number): boolean {
  const s = timeToMs(event.start);
  const e = timeToMs(event.end) ?? s;
  if (s === null || e === null) return true;
  return (s < to && e > from) || (s >= from && s <= to);
}

function dayDifference(a: string, b: string): number {
  const wa = parseWall(a);
  const wb = parseWall(b);
  return wa && wb ? Math.round((wallAsUtc(wb) - wallAsUtc(wa)) / DAY) : 1;
}

const FIXED_PERIODS: Partial<Record<number, number>> = {
  [RRule.WEEKLY]: 7 * DAY,
  [RRule.DAILY]: DAY,
  [RRule.HOURLY]: 3600_000,
  [RRule.MINUTELY]: 60_000,
  [RRule.SECONDLY]: 1000,
};

/**
 * The rule library walks every period from the series' start, which makes a
 * daily series of some years slow to show. On wall times a period of a fixed
 * length (a week, a day, an hour…) repeats exactly, so without a COUNT the
 * start may move forward by whole periods to just before the range.
 */
function skipAhead(options: Partial<Options>, wallFrom: number): void {
  const unit = options.freq === undefined ? undefined : FIXED_PERIODS[options.freq];
  if (!unit || options.count || !options.dtstart) return;
  const period = unit * Math.max(1, options.interval ?? 1);
  const periods = Math.floor((wallFrom - options.dtstart.getTime()) / period) - 1;
  if (periods > 0) options.dtstart = new Date(options.dtstart.getTime() + periods * period);
}

/** At most this many occurrences of one series, and of all series together, are expanded for one range. */
export const OCCURRENCES_PER_SERIES = 1000;
export const OCCURRENCES_PER_RANGE = 10_000;

/** Where `expandOccurrences` notes the series it cut short. */
export interface ExpansionReport {
  cut: CalendarEvent[];
}

/** The wall time (as UTC ms) of an RDATE text, read like the series' start. */
function rdateWall(text: string, allDay: boolean, zone: string | undefined): number | null {
  const t = text.trim().toUpperCase();
  const w = parseWall(t.replace(/Z$/, ''));
  if (!w) return null;
  if (allDay) return wallAsUtc({ ...w, hour: 0, minute: 0, second: 0 });
  if (t.endsWith('Z') && zone !== 'UTC') return wallAsUtc(wallTimeOf(wallAsUtc(w), zone));
  return wallAsUtc(w);
}

function ruleUntil(ruleText: string, zone: string | undefined): { wallUntil: number | null; unreadable: boolean } {
  const untilText = ruleParts(ruleText).get('UNTIL')?.toUpperCase();
  if (!untilText) return { wallUntil: null, unreadable: false };
  const w = parseWall(untilText.replace(/Z$/, ''));
  if (!w) return { wallUntil: null, unreadable: true };
  const wall = untilText.endsWith('Z') ? wallTimeOf(wallAsUtc(w), zone) : /^\d{8}$/.test(untilText) ? { ...w, hour: 23, minute: 59, second: 59 } : w;
  return { wallUntil: wallAsUtc(wall), unreadable: false };
}

/** An occurrence's fields taken from a "this and future" override: its texts, its shift and its length. */
function fromFutureOverride(override: CalendarEvent, start: number, length: number, allDay: boolean): Pick<CalendarEvent, 'start' | 'end'> & Partial<CalendarEvent> {
  const { uid: _u, recurrenceId: _r, recurrenceIdRange: _rr, start: _s, end: _e, rrule: _rule, exdates: _x, raw: _raw, etag: _etag, href: _href, ...fields } = override;
  const shift = (timeToMs(override.start) ?? 0) - (timeToMs(override.recurrenceId!) ?? 0);
  if (allDay) {
    const begins = start + Math.round(shift / DAY) * DAY;
    const from = utcAsWall(begins);
    const date = formatDate(from);
    return { ...fields, start: { date }, end: { date: formatDate(utcAsWall(wallAsUtc(from) + Math.max(1, Math.round(length / DAY)) * DAY)) } };
  }
  const begins = start + shift;
  return { ...fields, start: { dateTime: new Date(begins).toISOString() }, end: { dateTime: new Date(begins + length).toISOString() } };
}

function expandSeries(series: CalendarEvent, overrides: Map<string, CalendarEvent>, from: number, to: number, limit: number, report?: ExpansionReport): CalendarEvent[] {
  const startWall = wallOfTime(series.start);
  const startMs = timeToMs(series.start);
  if (!startWall || startMs === null) return [series];
  const allDay = 'date' in series.start;
  const zone = zoneOfTime(series.start);
  const wallStart = wallAsUtc(allDay ? { ...startWall, hour: 0, minute: 0, second: 0 } : startWall);
  const durationMs = Math.max(0, (timeToMs(series.end) ?? startMs) - startMs);
  // Wall times differ from instants by the zone's offset (under a day), so a
  // margin of two days around the range finds every candidate.
  const wallFrom = from - durationMs - 2 * DAY;
  const wallTo = to + 2 * DAY;
  const rules = [stripPrefix(series.rrule ?? ''), ...(series.moreRules ?? []).map(stripPrefix)];
  const found = new Set<number>();
  let cut = false;
  for (const [n, rule] of rules.entries()) {
    const { wallUntil, unreadable } = ruleUntil(rule, zone);
    const starts = wallStartsOf(rule, wallStart, wallUntil, unreadable, wallFrom, wallTo, limit + 1);
    if (!starts) {
      if (n === 0) return [series];
      continue;
    }
    if (starts.length > limit) cut = true;
    for (const t of starts.slice(0, limit)) found.add(t);
  }
  for (const text of series.rdates ?? []) {
    const t = rdateWall(text, allDay, zone);
    if (t !== null && t >= wallFrom && t <= wallTo) found.add(t);
  }
  let starts = [...found].sort((a, b) => a - b);
  if (starts.length > limit) {
    starts = starts.slice(0, limit);
    cut = true;
  }
  if (cut) report?.cut.push(series);

  const durationDays = 'date' in series.start && 'date' in series.end ? dayDifference(series.start.date, series.end.date) : 0;
  const excluded = new Set((series.exdates ?? []).map((x) => exdateKey(x, series)).filter((k): k is string => k !== null));
  // Overrides that change every later occurrence, the latest first.
  const future = [...overrides.values()]
    .filter((o) => o.recurrenceIdRange === 'thisandfuture' && timeToMs(o.recurrenceId!) !== null)
    .sort((a, b) => timeToMs(b.recurrenceId!)! - timeToMs(a.recurrenceId!)!);
  const out: CalendarEvent[] = [];
  const used = new Set<string>();
  for (const wallTime of starts) {
    let key: string;
    let begins: number;
    let ends: number;
    let recurrenceId: EventTime;
    let date = '';
    if (allDay) {
      const w = utcAsWall(wallTime);
      date = formatDate(w);
      key = `D:${date}`;
      begins = new Date(w.year, w.month - 1, w.day).getTime();
      ends = new Date(w.year, w.month - 1, w.day + durationDays).getTime();
      recurrenceId = { date };
    } else {
      begins = zone === 'UTC' ? wallTime : zone && isKnownTimeZone(zone) ? instantOfWall(wallTime, zone) : instantOf(utcAsWall(wallTime));
      ends = begins + durationMs;
      key = `T:${begins}`;
      recurrenceId = { dateTime: new Date(begins).toISOString() };
    }
    if (excluded.has(key)) continue;
    const override = overrides.get(key);
    if (override) {
      used.add(key);
      if (overlaps(override, from, to)) out.push({ ...override, recurrenceId });
      continue;
    }
    const later = future.find((o) => timeToMs(o.recurrenceId!)! <= begins);
    if (later) {
      const length = (timeToMs(later.end) ?? 0) - (timeToMs(later.start) ?? 0);
      const moved = fromFutureOverride(later, allDay ? wallTime : begins, Math.max(0, length), allDay);
      const s = timeToMs(moved.start);
      const e = timeToMs(moved.end) ?? s;
      if (s !== null && e !== null && ((s < to && e > from) || (s >= from && s <= to))) out.push({ ...series, ...moved, recurrenceId });
    } else if ((begins < to && ends > from) || (begins >= from && begins <= to)) {
      out.push(
        allDay
          ? { ...series, start: { date }, end: { date: formatDate(utcAsWall(wallTime + durationDays * DAY)) }, recurrenceId }
          : { ...series, start: recurrenceId, end: { dateTime: new Date(ends).toISOString() }, recurrenceId },
      );
    }
  }
  // An override moved into the range from an occurrence outside it.
  for (const [key, override] of overrides) {
    if (!used.has(key) && !excluded.has(key) && overlaps(override, from, to)) out.push(override);
  }
  return out;
}

/**
 * Wall start times of the rule's occurrences in [from, to], at most `limit`;
 * null when the rule cannot be read (the series is then shown as a single event).
 */
function wallStartsOf(rule: string, start: number, until: number | null, untilUnreadable: boolean, from: number, to: number, limit: number): number[] | null {
  const simple = untilUnreadable ? null : simpleRule(rule);
  if (simple) return simpleOccurrences(simple, start, until, from, to).slice(0, limit);
  let options: Partial<Options>;
  try {
    options = RRule.parseString(rule);
  } catch {
    return null;
  }
  if (options.freq === undefined) return null;
  options.dtstart = new Date(start);
  if (until !== null) options.until = new Date(until);
  skipAhead(options, from);
  try {
    return new RRule(options).between(new Date(from), new Date(to), true, (_d, i) => i < limit).map((d) => d.getTime());
  } catch {
    return null;
  }
}

/** The key an override replaces: a date-time RECURRENCE-ID of an all-day series names its day. */
function overrideKey(recurrenceId: EventTime, seriesAllDay: boolean): string {
  if (seriesAllDay && !('date' in recurrenceId)) {
    const w = wallOfTime(recurrenceId);
    if (w) return `D:${formatDate(w)}`;
  }
  return occurrenceKey(recurrenceId);
}

/**
 * Every event of the list in the range: single events as they are, each
 * series as its occurrences (moved ones replaced by their override, excluded
 * ones left out), including occurrences that began before the range and
 * still run in it. A series that would give too many is cut short and noted
 * in `report`; one that cannot be expanded is shown as a single event.
 */
export function expandOccurrences(
  events: readonly CalendarEvent[],
  rangeStart: Date | string | number,
  rangeEnd: Date | string | number,
  report?: ExpansionReport,
): CalendarEvent[] {
  const from = toMs(rangeStart);
  const to = toMs(rangeEnd);
  const seriesOf = (e: CalendarEvent) => `${e.calendarId}\u0000${e.uid}`;
  const overrides = new Map<string, Map<string, CalendarEvent>>();
  const allDaySeries = new Map(events.filter((e) => e.rrule && !e.recurrenceId).map((e) => [seriesOf(e), 'date' in e.start]));
  for (const e of events) {
    if (!e.recurrenceId || !allDaySeries.has(seriesOf(e))) continue;
    if (!overrides.has(seriesOf(e))) overrides.set(seriesOf(e), new Map());
    overrides.get(seriesOf(e))!.set(overrideKey(e.recurrenceId, allDaySeries.get(seriesOf(e))!), e);
  }
  const out: CalendarEvent[] = [];
  for (const e of events) {
    // Overrides come through their series; one whose series is not here
    // (an invitation to a single occurrence) is shown on its own.
    if (e.recurrenceId && allDaySeries.has(seriesOf(e))) continue;
    if (!e.rrule || e.recurrenceId) {
      out.push(e);
      continue;
    }
    const left = OCCURRENCES_PER_RANGE - out.length;
    if (left <= 0) {
      report?.cut.push(e);
      continue;
    }
    try {
      out.push(...expandSeries(e, overrides.get(seriesOf(e)) ?? new Map(), from, to, Math.min(OCCURRENCES_PER_SERIES, left), report));
    } catch {
      out.push(e);
    }
  }
  return out;
}

// ---- changing part of a series --------------------------------------------------

function ms(t: EventTime): number | null {
  return timeToMs(t);
}

/** `t` moved by `deltaMs`, keeping its form (date, zoned wall time or instant). */
export function shiftTime(t: EventTime, deltaMs: number): EventTime {
  if ('date' in t) {
    const w = parseWall(t.date);
    return w ? { date: formatDate(utcAsWall(wallAsUtc(w) + Math.round(deltaMs / DAY) * DAY)) } : t;
  }
  const at = ms(t);
  if (at === null) return t;
  const zone = zoneOfTime(t);
  if (zone === 'UTC') return { dateTime: new Date(at + deltaMs).toISOString() };
  const wall = formatWall(wallTimeOf(at + deltaMs, zone));
  return t.timeZone ? { dateTime: wall, timeZone: t.timeZone } : { dateTime: wall };
}

/**
 * "All events" chosen from one occurrence: the series takes the edited texts
 * and rule, and its start moves only by as much as the occurrence was moved,
 * with the occurrence's new length.
 */
export function seriesChangeFromOccurrence(series: CalendarEvent, edited: CalendarEvent): CalendarEvent {
  const occurrence = edited.recurrenceId;
  const editedStart = ms(edited.start);
  const editedEnd = ms(edited.end);
  const original = occurrence ? ms(occurrence) : null;
  const seriesStart = ms(series.start);
  const { recurrenceId: _r, recurrenceIdRange: _rr, ...rest } = edited;
  if (editedStart === null || editedEnd === null || original === null || seriesStart === null) {
    return { ...rest, start: series.start, end: series.end, allDay: series.allDay };
  }
  const start = shiftTime(series.start, editedStart - original);
  const end = shiftTime(start, 'date' in start ? Math.max(DAY, editedEnd - editedStart) : editedEnd - editedStart);
  const out: CalendarEvent = { ...rest, start, end, allDay: 'date' in start };
  if (series.exdates) out.exdates = series.exdates;
  else delete out.exdates;
  return out;
}

/** The series ended just before one of its occurrences (a COUNT becomes an UNTIL). */
export function endSeriesBefore(series: CalendarEvent, occurrence: EventTime): CalendarEvent {
  const at = ms(occurrence);
  const rule = stripPrefix(series.rrule ?? '');
  if (at === null || !rule) return series;
  let until: string;
  if ('date' in series.start) {
    const w = wallTimeOf(at - DAY);
    until = formatDate(w).replace(/-/g, '');
  } else {
    until = new Date(at - 1000).toISOString().replace(/[-:]/g, '').replace(/\.\d{3}/, '');
  }
  const kept = rule.split(';').filter((p) => !/^(UNTIL|COUNT)=/i.test(p));
  return { ...series, rrule: [...kept, `UNTIL=${until}`].join(';') };
}

/** How many occurrences of the series come before `occurrence` (for splitting a counted rule). */
export function occurrencesBefore(series: CalendarEvent, occurrence: EventTime): number {
  const at = ms(occurrence);
  const start = ms(series.start);
  if (at === null || start === null) return 0;
  return expandOccurrences([{ ...series, exdates: [] }], start, at - 1).filter((o) => (ms(o.start) ?? 0) < at).length;
}
