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

function expandSeries(series: CalendarEvent, overrides: Map<string, CalendarEvent>, from: number, to: number): CalendarEvent[] {
  const startWall = wallOfTime(series.start);
  const startMs = timeToMs(series.start);
  if (!startWall || startMs === null) return [series];
  const ruleText = stripPrefix(series.rrule ?? '');
  const allDay = 'date' in series.start;
  const zone = zoneOfTime(series.start);
  const wallStart = wallAsUtc(allDay ? { ...startWall, hour: 0, minute: 0, second: 0 } : startWall);
  const untilText = ruleParts(ruleText).get('UNTIL')?.toUpperCase();
  let wallUntil: number | null = null;
  if (untilText) {
    const w = parseWall(untilText.replace(/Z$/, ''));
    if (w) {
      const wall = untilText.endsWith('Z') ? wallTimeOf(wallAsUtc(w), zone) : /^\d{8}$/.test(untilText) ? { ...w, hour: 23, minute: 59, second: 59 } : w;
      wallUntil = wallAsUtc(wall);
    }
  }
  const durationMs = Math.max(0, (timeToMs(series.end) ?? startMs) - startMs);
  // Wall times differ from instants by the zone's offset (under a day), so a
  // margin of two days around the range finds every candidate.
  const wallFrom = from - durationMs - 2 * DAY;
  const wallTo = to + 2 * DAY;
  const starts = wallStartsOf(ruleText, wallStart, untilText ? wallUntil : null, untilText !== undefined && wallUntil === null, wallFrom, wallTo);
  if (!starts) return [series];

  const durationDays = 'date' in series.start && 'date' in series.end ? dayDifference(series.start.date, series.end.date) : 0;
  const excluded = new Set((series.exdates ?? []).map((x) => exdateKey(x, series)).filter((k): k is string => k !== null));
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
 * Wall start times of the rule's occurrences in [from, to]; null when the
 * rule cannot be read (the series is then shown as a single event).
 */
function wallStartsOf(rule: string, start: number, until: number | null, untilUnreadable: boolean, from: number, to: number): number[] | null {
  const simple = untilUnreadable ? null : simpleRule(rule);
  if (simple) return simpleOccurrences(simple, start, until, from, to);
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
    return new RRule(options).between(new Date(from), new Date(to), true).map((d) => d.getTime());
  } catch {
    return null;
  }
}

/**
 * Every event of the list in the range: single events as they are, each
 * series as its occurrences (moved ones replaced by their override, excluded
 * ones left out), including occurrences that began before the range and
 * still run in it.
 */
export function expandOccurrences(events: readonly CalendarEvent[], rangeStart: Date | string | number, rangeEnd: Date | string | number): CalendarEvent[] {
  const from = toMs(rangeStart);
  const to = toMs(rangeEnd);
  const seriesOf = (e: CalendarEvent) => `${e.calendarId}\u0000${e.uid}`;
  const overrides = new Map<string, Map<string, CalendarEvent>>();
  const series = new Set(events.filter((e) => e.rrule && !e.recurrenceId).map(seriesOf));
  for (const e of events) {
    if (!e.recurrenceId || !series.has(seriesOf(e))) continue;
    if (!overrides.has(seriesOf(e))) overrides.set(seriesOf(e), new Map());
    overrides.get(seriesOf(e))!.set(occurrenceKey(e.recurrenceId), e);
  }
  const out: CalendarEvent[] = [];
  for (const e of events) {
    // Overrides come through their series; one whose series is not here
    // (an invitation to a single occurrence) is shown on its own.
    if (e.recurrenceId && series.has(seriesOf(e))) continue;
    if (!e.rrule || e.recurrenceId) out.push(e);
    else out.push(...expandSeries(e, overrides.get(seriesOf(e)) ?? new Map(), from, to));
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
