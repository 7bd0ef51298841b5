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

function intlFormat(zone: string): Intl.DateTimeFormat | null {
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

// Outlook and Exchange name zones by Windows' own ids; the database knows
// them only by the city names below.
const WINDOWS_ZONES: Record<string, string> = {
  'Dateline Standard Time': 'Etc/GMT+12',
  'UTC-11': 'Etc/GMT+11',
  'Hawaiian Standard Time': 'Pacific/Honolulu',
  'Alaskan Standard Time': 'America/Anchorage',
  'Pacific Standard Time': 'America/Los_Angeles',
  'Pacific Standard Time (Mexico)': 'America/Tijuana',
  'US Mountain Standard Time': 'America/Phoenix',
  'Mountain Standard Time': 'America/Denver',
  'Central America Standard Time': 'America/Guatemala',
  'Central Standard Time': 'America/Chicago',
  'Central Standard Time (Mexico)': 'America/Mexico_City',
  'Canada Central Standard Time': 'America/Regina',
  'SA Pacific Standard Time': 'America/Bogota',
  'Eastern Standard Time': 'America/New_York',
  'US Eastern Standard Time': 'America/Indianapolis',
  'Venezuela Standard Time': 'America/Caracas',
  'Atlantic Standard Time': 'America/Halifax',
  'SA Western Standard Time': 'America/La_Paz',
  'Pacific SA Standard Time': 'America/Santiago',
  'Newfoundland Standard Time': 'America/St_Johns',
  'E. South America Standard Time': 'America/Sao_Paulo',
  'Argentina Standard Time': 'America/Buenos_Aires',
  'SA Eastern Standard Time': 'America/Cayenne',
  'Greenland Standard Time': 'America/Godthab',
  'UTC-02': 'Etc/GMT+2',
  'Azores Standard Time': 'Atlantic/Azores',
  'Cape Verde Standard Time': 'Atlantic/Cape_Verde',
  UTC: 'UTC',
  'Coordinated Universal Time': 'UTC',
  'GMT Standard Time': 'Europe/London',
  'Greenwich Standard Time': 'Atlantic/Reykjavik',
  'Morocco Standard Time': 'Africa/Casablanca',
  'W. Europe Standard Time': 'Europe/Berlin',
  'Central Europe Standard Time': 'Europe/Budapest',
  'Romance Standard Time': 'Europe/Paris',
  'Central European Standard Time': 'Europe/Warsaw',
  'W. Central Africa Standard Time': 'Africa/Lagos',
  'GTB Standard Time': 'Europe/Bucharest',
  'Middle East Standard Time': 'Asia/Beirut',
  'Egypt Standard Time': 'Africa/Cairo',
  'E. Europe Standard Time': 'Europe/Chisinau',
  'South Africa Standard Time': 'Africa/Johannesburg',
  'FLE Standard Time': 'Europe/Kiev',
  'Israel Standard Time': 'Asia/Jerusalem',
  'Turkey Standard Time': 'Europe/Istanbul',
  'Jordan Standard Time': 'Asia/Amman',
  'Arabic Standard Time': 'Asia/Baghdad',
  'Arab Standard Time': 'Asia/Riyadh',
  'Russian Standard Time': 'Europe/Moscow',
  'E. Africa Standard Time': 'Africa/Nairobi',
  'Iran Standard Time': 'Asia/Tehran',
  'Arabian Standard Time': 'Asia/Dubai',
  'Afghanistan Standard Time': 'Asia/Kabul',
  'Pakistan Standard Time': 'Asia/Karachi',
  'West Asia Standard Time': 'Asia/Tashkent',
  'India Standard Time': 'Asia/Calcutta',
  'Sri Lanka Standard Time': 'Asia/Colombo',
  'Nepal Standard Time': 'Asia/Katmandu',
  'Central Asia Standard Time': 'Asia/Almaty',
  'Bangladesh Standard Time': 'Asia/Dhaka',
  'Myanmar Standard Time': 'Asia/Rangoon',
  'SE Asia Standard Time': 'Asia/Bangkok',
  'China Standard Time': 'Asia/Shanghai',
  'Singapore Standard Time': 'Asia/Singapore',
  'W. Australia Standard Time': 'Australia/Perth',
  'Taipei Standard Time': 'Asia/Taipei',
  'Tokyo Standard Time': 'Asia/Tokyo',
  'Korea Standard Time': 'Asia/Seoul',
  'Cen. Australia Standard Time': 'Australia/Adelaide',
  'AUS Central Standard Time': 'Australia/Darwin',
  'E. Australia Standard Time': 'Australia/Brisbane',
  'AUS Eastern Standard Time': 'Australia/Sydney',
  'West Pacific Standard Time': 'Pacific/Port_Moresby',
  'Tasmania Standard Time': 'Australia/Hobart',
  'Central Pacific Standard Time': 'Pacific/Guadalcanal',
  'New Zealand Standard Time': 'Pacific/Auckland',
  'Fiji Standard Time': 'Pacific/Fiji',
  'Tonga Standard Time': 'Pacific/Tongatapu',
};

/** A zone of the database, a Windows name, or an id ending in a database name ("/vendor.org/2019_1/Europe/Berlin"). */
const databaseNames = new Map<string, string | null>();

function databaseName(zone: string): string | null {
  let name = databaseNames.get(zone);
  if (name === undefined) {
    const trimmed = zone.trim();
    const windows = WINDOWS_ZONES[trimmed] ?? WINDOWS_ZONES[trimmed.replace(/^\(UTC[^)]*\)\s*/, '')];
    const tail = /([A-Za-z_]+\/[A-Za-z_+-]+(?:\/[A-Za-z_+-]+)?)$/.exec(trimmed)?.[1];
    name = intlFormat(trimmed) ? trimmed : windows && intlFormat(windows) ? windows : tail && intlFormat(tail) ? tail : null;
    databaseNames.set(zone, name);
  }
  return name;
}

function formatFor(zone: string): Intl.DateTimeFormat | null {
  const name = databaseName(zone);
  return name ? intlFormat(name) : null;
}

// ---- zones known only from a file's VTIMEZONE ------------------------------------

interface Observance {
  /** Onset as a wall time in the offset before it, as UTC ms. */
  start: number;
  from: number;
  to: number;
  /** A yearly onset on the nth (or last, -1) weekday of a month. */
  yearly: { month: number; nth: number; weekday: number; until: number | null } | null;
}

const fileZones = new Map<string, Observance[]>();

function offsetMs(text: string | undefined): number | null {
  const m = /^([+-])(\d{2})(\d{2})(\d{2})?$/.exec((text ?? '').trim());
  if (!m) return null;
  return (m[1] === '-' ? -1 : 1) * ((+m[2]! * 60 + +m[3]!) * 60 + +(m[4] ?? 0)) * 1000;
}

/**
 * Remembers the rules of a VTIMEZONE whose TZID the zone database does not
 * know, given as its observances' property maps (STANDARD and DAYLIGHT),
 * so times written in it are read as the file meant them.
 */
export function defineFileZone(tzid: string, observances: ReadonlyArray<Record<string, string>>): void {
  if (databaseName(tzid)) return;
  const list: Observance[] = [];
  for (const o of observances) {
    const from = offsetMs(o.TZOFFSETFROM);
    const to = offsetMs(o.TZOFFSETTO);
    const start = parseWall((o.DTSTART ?? '').replace(/Z$/i, ''));
    if (from === null || to === null || !start) continue;
    let yearly: Observance['yearly'] = null;
    const rule = o.RRULE ?? '';
    if (/FREQ=YEARLY/i.test(rule)) {
      const month = Number(/BYMONTH=(\d+)/i.exec(rule)?.[1]);
      const day = /BYDAY=([+-]?\d)?(SU|MO|TU|WE|TH|FR|SA)/i.exec(rule);
      const until = /UNTIL=(\d{8}T?\d{0,6})Z?/i.exec(rule)?.[1];
      const untilWall = until ? parseWall(until) : null;
      if (month && day) {
        yearly = { month, nth: Number(day[1] ?? 1) || 1, weekday: WEEKDAY_CODES.indexOf(day[2]!.toUpperCase()), until: untilWall ? wallAsUtc(untilWall) : null };
      }
    }
    list.push({ start: wallAsUtc(start), from, to, yearly });
  }
  if (list.length) {
    fileZones.set(tzid, list);
    offsetTables.delete(tzid);
  }
}

function fileZoneOffset(instantMs: number, observances: readonly Observance[]): number {
  let best: { at: number; to: number } | null = null;
  const year = new Date(instantMs).getUTCFullYear();
  for (const o of observances) {
    const onsets: number[] = [];
    if (o.yearly) {
      const time = o.start - Date.UTC(new Date(o.start).getUTCFullYear(), new Date(o.start).getUTCMonth(), new Date(o.start).getUTCDate());
      for (const y of [year - 1, year]) {
        const wall = Date.UTC(y, o.yearly.month - 1, nthWeekdayOf(y, o.yearly.month, o.yearly.nth, o.yearly.weekday)) + time;
        if (wall >= o.start && (o.yearly.until === null || wall - o.from <= o.yearly.until)) onsets.push(wall - o.from);
      }
    } else {
      onsets.push(o.start - o.from);
    }
    for (const at of onsets) if (at <= instantMs && (!best || at > best.at)) best = { at, to: o.to };
  }
  if (best) return best.to;
  // Before every onset: the offset the earliest one changed from.
  const first = [...observances].sort((a, b) => a.start - b.start)[0];
  return first ? first.from : 0;
}

export function isKnownTimeZone(zone: string): boolean {
  return formatFor(zone) !== null || fileZones.has(zone);
}

/** The wall time of an instant in a zone (an unknown zone reads as this machine's). */
export function wallTimeOf(instantMs: number, zone?: string): WallTime {
  if (!zone || !isKnownTimeZone(zone)) {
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
  const rules = zone ? fileZones.get(zone) : undefined;
  if (rules && !formatFor(zone!)) return fileZoneOffset(instantMs, rules);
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
  // A zone known only from a file keeps the file's own VTIMEZONE.
  if (!formatFor(zone)) return [];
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
