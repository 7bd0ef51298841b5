// Instants and wall times of `EventTime` values.
import type { EventTime } from './types';
import { formatDate, formatWall, instantOf, parseWall, utcAsWall, wallAsUtc, wallTimeOf, type WallTime } from './zones';

const DAY = 24 * 3600 * 1000;

function hasZoneDesignator(text: string): boolean {
  return /(Z|[+-]\d{2}:?\d{2})$/i.test(text.trim());
}

/** The zone an event time is read in: "UTC" for instants, its TZID, or undefined for this machine's. */
export function zoneOfTime(t: EventTime): string | undefined {
  if ('date' in t) return undefined;
  if (hasZoneDesignator(t.dateTime)) return 'UTC';
  return t.timeZone || undefined;
}

/** Epoch ms; a date counts from local midnight. Null when the text is no time. */
export function timeToMs(t: EventTime): number | null {
  if ('date' in t) {
    const w = parseWall(t.date);
    return w ? new Date(w.year, w.month - 1, w.day).getTime() : null;
  }
  if (hasZoneDesignator(t.dateTime)) {
    const ms = Date.parse(t.dateTime.trim().replace(/^(\d{4})(\d{2})(\d{2})T(\d{2})(\d{2})(\d{2})Z$/i, '$1-$2-$3T$4:$5:$6Z'));
    return Number.isNaN(ms) ? null : ms;
  }
  const w = parseWall(t.dateTime);
  return w ? instantOf(w, t.timeZone || undefined) : null;
}

/** The wall time of an event time in its own zone. */
export function wallOfTime(t: EventTime): WallTime | null {
  if ('date' in t) return parseWall(t.date);
  const zone = zoneOfTime(t);
  if (zone === 'UTC') {
    const ms = timeToMs(t);
    return ms === null ? null : utcAsWall(ms);
  }
  return parseWall(t.dateTime);
}

/**
 * `t` moved by a duration: days and weeks move the wall clock (an event stays
 * at 09:00 across a change of daylight-saving time), hours and less the instant.
 */
export function addDuration(t: EventTime, days: number, ms: number): EventTime {
  const wall = wallOfTime(t);
  if (!wall) return t;
  const shifted = utcAsWall(wallAsUtc(wall) + days * DAY);
  if ('date' in t) return { date: formatDate(utcAsWall(wallAsUtc(shifted) + Math.floor(ms / DAY) * DAY)) };
  const zone = zoneOfTime(t);
  if (ms === 0) {
    return zone === 'UTC' ? { dateTime: new Date(wallAsUtc(shifted)).toISOString() } : withZone(formatWall(shifted), t.timeZone);
  }
  if (zone === 'UTC') return { dateTime: new Date(wallAsUtc(shifted) + ms).toISOString() };
  const instant = instantOf(shifted, zone) + ms;
  return withZone(formatWall(wallTimeOf(instant, zone)), t.timeZone);
}

function withZone(dateTime: string, timeZone: string | undefined): EventTime {
  return timeZone ? { dateTime, timeZone } : { dateTime };
}

export interface Duration {
  days: number;
  ms: number;
}

/** "P1D", "-PT15M", "P1W", "PT1H30M", "P1DT2H": null when unreadable. */
export function parseDuration(text: string): Duration | null {
  const m = /^([+-])?P(?:(\d+)W)?(?:(\d+)D)?(?:T(?:(\d+)H)?(?:(\d+)M)?(?:(\d+)S)?)?$/i.exec(text.trim());
  if (!m || /T$/i.test(text.trim()) || text.trim().replace(/^[+-]/, '').toUpperCase() === 'P') return null;
  const sign = m[1] === '-' ? -1 : 1;
  const days = (+(m[2] ?? 0) * 7 + +(m[3] ?? 0)) * sign;
  const ms = ((+(m[4] ?? 0) * 60 + +(m[5] ?? 0)) * 60 + +(m[6] ?? 0)) * 1000 * sign;
  return { days: days || 0, ms: ms || 0 };
}

/** Exact length in ms of a duration at no particular date (a day counts 24 hours). */
export function durationMs(d: Duration): number {
  return d.days * DAY + d.ms;
}

/** The identity of one occurrence: "D:<date>" or "T:<epoch ms>" ("T:<text>" when unreadable). */
export function occurrenceKey(t: EventTime): string {
  if ('date' in t) return `D:${t.date}`;
  const ms = timeToMs(t);
  return ms === null ? `T:${t.dateTime}` : `T:${ms}`;
}
