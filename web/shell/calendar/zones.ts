// Wall-clock times in named time zones, from the platform's zone database, and
// the VTIMEZONE that describes a zone's current rules to other clients.

export interface WallTime {
  year: number;
  month: number; // 1..12
  day: number;
  hour: number;
  minute: number;
  second: number;
}

export function localTimeZone(): string {
  try {
    return Intl.DateTimeFormat().resolvedOptions().timeZone || 'UTC';
  } catch {
    return 'UTC';
  }
}

const formats = new Map<string, Intl.DateTimeFormat | null>();

function formatFor(zone: string): Intl.DateTimeFormat | null {
  if (!formats.has(zone)) {
    try {
      formats.set(
        zone,
        new Intl.DateTimeFormat('en-US', {
          timeZone: zone,
          hourCycle: 'h23',
          year: 'numeric',
          month: 'numeric',
          day: 'numeric',
          hour: 'numeric',
          minute: 'numeric',
          second: 'numeric',
        }),
      );
    } catch {
      formats.set(zone, null);
    }
  }
  return formats.get(zone)!;
}

export function isKnownTimeZone(zone: string): boolean {
  return formatFor(zone) !== null;
}

/** The wall time of an instant in a zone (an unknown zone reads as this machine's). */
export function wallTimeOf(instantMs: number, zone?: string): WallTime {
  const format = zone ? formatFor(zone) : null;
  if (!format) {
    const d = new Date(instantMs);
    return { year: d.getFullYear(), month: d.getMonth() + 1, day: d.getDate(), hour: d.getHours(), minute: d.getMinutes(), second: d.getSeconds() };
  }
  return utcAsWall(instantMs + zoneOffset(instantMs, zone));
}

export function wallAsUtc(w: WallTime): number {
  return Date.UTC(w.year, w.month - 1, w.day, w.hour, w.minute, w.second);
}

export function utcAsWall(ms: number): WallTime {
  const d = new Date(ms);
  return { year: d.getUTCFullYear(), month: d.getUTCMonth() + 1, day: d.getUTCDate(), hour: d.getUTCHours(), minute: d.getUTCMinutes(), second: d.getUTCSeconds() };
}

function rawWallTimeOf(instantMs: number, format: Intl.DateTimeFormat): WallTime {
  const parts: Record<string, number> = {};
  for (const p of format.formatToParts(new Date(instantMs))) {
    if (p.type !== 'literal') parts[p.type] = Number(p.value);
  }
  return { year: parts.year!, month: parts.month!, day: parts.day!, hour: parts.hour! % 24, minute: parts.minute!, second: parts.second! };
}

function rawOffset(instantMs: number, format: Intl.DateTimeFormat): number {
  const whole = Math.floor(instantMs / 1000) * 1000;
  return wallAsUtc(rawWallTimeOf(whole, format)) - whole;
}

interface OffsetTable {
  initial: number;
  /** Changes of offset within the year, in order. */
  changes: Array<{ at: number; offset: number }>;
}

// Asking the zone database is slow (a formatter call each time), and a year
// of a busy calendar asks hundreds of thousands of times: each zone's changes
// of offset are found once per year and looked up from then on.
const offsetTables = new Map<string, Map<number, OffsetTable>>();

function offsetTable(zone: string, year: number, format: Intl.DateTimeFormat): OffsetTable {
  let years = offsetTables.get(zone);
  if (!years) offsetTables.set(zone, (years = new Map()));
  let table = years.get(year);
  if (!table) {
    const start = Date.UTC(year, 0, 1);
    const end = Date.UTC(year + 1, 0, 1);
    let offset = rawOffset(start, format);
    table = { initial: offset, changes: [] };
    for (let t = start; t < end; ) {
      const next = Math.min(t + DAY, end);
      const nextOffset = rawOffset(next, format);
      if (nextOffset !== offset) {
        let lo = t;
        let hi = next;
        while (hi - lo > 60000) {
          const mid = lo + Math.floor((hi - lo) / 120000) * 60000;
          if (rawOffset(mid, format) === offset) lo = mid;
          else hi = mid;
        }
        table.changes.push({ at: hi, offset: nextOffset });
        offset = nextOffset;
      }
      t = next;
    }
    years.set(year, table);
  }
  return table;
}

let recent: { zone: string; start: number; end: number; table: OffsetTable } | null = null;

/** Offset from UTC in ms at an instant. */
export function zoneOffset(instantMs: number, zone?: string): number {
  const format = zone ? formatFor(zone) : null;
  if (!format) {
    const whole = Math.floor(instantMs / 1000) * 1000;
    return wallAsUtc(wallTimeOf(whole)) - whole;
  }
  let table: OffsetTable;
  if (recent && recent.zone === zone && instantMs >= recent.start && instantMs < recent.end) {
    table = recent.table;
  } else {
    const year = new Date(instantMs).getUTCFullYear();
    table = offsetTable(zone!, year, format);
    recent = { zone: zone!, start: Date.UTC(year, 0, 1), end: Date.UTC(year + 1, 0, 1), table };
  }
  let offset = table.initial;
  for (const change of table.changes) {
    if (change.at > instantMs) break;
    offset = change.offset;
  }
  return offset;
}

const HALF_DAY = 12 * 3600 * 1000;

/**
 * The instant of a wall time in a zone. A time that occurs twice (clocks set
 * back) is the earlier one; a time skipped by clocks set forward is read with
 * the offset before the change, as iCalendar does.
 */
export function instantOf(w: WallTime, zone?: string): number {
  if (!zone || !isKnownTimeZone(zone)) {
    return new Date(w.year, w.month - 1, w.day, w.hour, w.minute, w.second).getTime();
  }
  return instantOfWall(wallAsUtc(w), zone);
}

/** `instantOf` for a wall time given as if it were UTC, in a known zone. */
export function instantOfWall(asUtc: number, zone: string): number {
  const before = zoneOffset(asUtc - HALF_DAY, zone);
  const after = zoneOffset(asUtc + HALF_DAY, zone);
  if (before === after) return asUtc - before;
  const early = Math.min(asUtc - before, asUtc - after);
  const late = Math.max(asUtc - before, asUtc - after);
  if (zoneOffset(early, zone) === asUtc - early) return early;
  if (zoneOffset(late, zone) === asUtc - late) return late;
  return asUtc - before;
}

const pad = (n: number, width = 2) => String(n).padStart(width, '0');

/** "YYYY-MM-DDTHH:MM:SS" */
export function formatWall(w: WallTime): string {
  return `${pad(w.year, 4)}-${pad(w.month)}-${pad(w.day)}T${pad(w.hour)}:${pad(w.minute)}:${pad(w.second)}`;
}

export function formatDate(w: Pick<WallTime, 'year' | 'month' | 'day'>): string {
  return `${pad(w.year, 4)}-${pad(w.month)}-${pad(w.day)}`;
}

/** "YYYY-MM-DD[THH:MM[:SS]]" or the basic iCalendar forms, without zone designator. */
export function parseWall(text: string): WallTime | null {
  const m = /^(\d{4})-?(\d{2})-?(\d{2})(?:[T ](\d{2}):?(\d{2})(?::?(\d{2}))?(?:\.\d+)?)?$/.exec(text.trim());
  if (!m) return null;
  return { year: +m[1]!, month: +m[2]!, day: +m[3]!, hour: +(m[4] ?? 0), minute: +(m[5] ?? 0), second: +(m[6] ?? 0) };
}

// ---- VTIMEZONE ---------------------------------------------------------------

const WEEKDAY_CODES = ['SU', 'MO', 'TU', 'WE', 'TH', 'FR', 'SA'];
const DAY = 24 * 3600 * 1000;

function offsetText(ms: number): string {
  const sign = ms < 0 ? '-' : '+';
  const minutes = Math.abs(Math.round(ms / 60000));
  return `${sign}${pad(Math.floor(minutes / 60))}${pad(minutes % 60)}`;
}

function basicWall(w: WallTime): string {
  return `${pad(w.year, 4)}${pad(w.month)}${pad(w.day)}T${pad(w.hour)}${pad(w.minute)}${pad(w.second)}`;
}

/** Day of the month of the nth (or, for -1, the last) given weekday. */
function nthWeekdayOf(year: number, month: number, nth: number, weekday: number): number {
  if (nth > 0) {
    const first = new Date(Date.UTC(year, month - 1, 1)).getUTCDay();
    return 1 + ((weekday - first + 7) % 7) + (nth - 1) * 7;
  }
  const lastDay = new Date(Date.UTC(year, month, 0)).getUTCDate();
  const last = new Date(Date.UTC(year, month - 1, lastDay)).getUTCDay();
  return lastDay - ((last - weekday + 7) % 7);
}

interface Transition {
  at: number;
  from: number;
  to: number;
}

function transitionsIn(year: number, zone: string): Transition[] {
  const table = offsetTable(zone, year, formatFor(zone)!);
  let from = table.initial;
  return table.changes.map((c) => {
    const t = { at: c.at, from, to: c.offset };
    from = c.offset;
    return t;
  });
}

/**
 * A VTIMEZONE for the zone's rules in the given year: a yearly rule per
 * change of offset ("last Sunday of March"), or one fixed offset.
 */
export function vtimezoneLines(zone: string, year: number): string[] {
  if (!isKnownTimeZone(zone)) return [];
  const transitions = transitionsIn(year, zone);
  const lines = ['BEGIN:VTIMEZONE', `TZID:${zone}`];
  if (transitions.length === 0) {
    const offset = offsetText(zoneOffset(Date.UTC(year, 0, 1), zone));
    lines.push('BEGIN:STANDARD', 'DTSTART:19700101T000000', `TZOFFSETFROM:${offset}`, `TZOFFSETTO:${offset}`, 'END:STANDARD');
  } else {
    for (const tr of transitions) {
      const local = utcAsWall(tr.at + tr.from);
      const daysInMonth = new Date(Date.UTC(local.year, local.month, 0)).getUTCDate();
      const weekday = WEEKDAY_CODES[new Date(Date.UTC(local.year, local.month - 1, local.day)).getUTCDay()]!;
      const nth = local.day + 7 > daysInMonth ? -1 : Math.ceil(local.day / 7);
      const kind = tr.to > tr.from ? 'DAYLIGHT' : 'STANDARD';
      // The rule's first onset long ago, so that it covers every date a client asks about.
      const onset = { ...local, year: 1970, day: nthWeekdayOf(1970, local.month, nth, WEEKDAY_CODES.indexOf(weekday)) };
      lines.push(
        `BEGIN:${kind}`,
        `DTSTART:${basicWall(onset)}`,
        `RRULE:FREQ=YEARLY;BYMONTH=${local.month};BYDAY=${nth}${weekday}`,
        `TZOFFSETFROM:${offsetText(tr.from)}`,
        `TZOFFSETTO:${offsetText(tr.to)}`,
        `END:${kind}`,
      );
    }
  }
  lines.push('END:VTIMEZONE');
  return lines;
}
