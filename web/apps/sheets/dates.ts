// Date serials: days since 1899-12-30 00:00 UTC, the fraction being the time
// of day. Calendar arithmetic is proleptic Gregorian in UTC, as Date.UTC does,
// but on plain integers so that it is cheap inside a recalculation.

export interface CalendarDate {
  year: number;
  /** 1 to 12. */
  month: number;
  /** 1 to 31. */
  day: number;
}

/** Days from 1970-01-01 to the given date; months and days roll over. */
function daysFromCivil(year: number, month: number, day: number): number {
  const m0 = month - 1;
  const y = year + Math.floor(m0 / 12);
  const m = m0 - Math.floor(m0 / 12) * 12 + 1;
  const yy = m <= 2 ? y - 1 : y;
  const era = Math.floor(yy / 400);
  const yoe = yy - era * 400;
  const mp = (m + 9) % 12;
  const doy = Math.floor((153 * mp + 2) / 5);
  const doe = yoe * 365 + Math.floor(yoe / 4) - Math.floor(yoe / 100) + doy;
  return era * 146097 + doe - 719468 + (day - 1);
}

function civilFromDays(days: number): CalendarDate {
  const z = days + 719468;
  const era = Math.floor(z / 146097);
  const doe = z - era * 146097;
  const yoe = Math.floor((doe - Math.floor(doe / 1460) + Math.floor(doe / 36524) - Math.floor(doe / 146096)) / 365);
  const doy = doe - (365 * yoe + Math.floor(yoe / 4) - Math.floor(yoe / 100));
  const mp = Math.floor((5 * doy + 2) / 153);
  const day = doy - Math.floor((153 * mp + 2) / 5) + 1;
  const month = mp < 10 ? mp + 3 : mp - 9;
  return { year: yoe + era * 400 + (month <= 2 ? 1 : 0), month, day };
}

/** 1970-01-01 as a serial. */
const UNIX_EPOCH_SERIAL = 25569;

/** Whole serial of a calendar date; months and days beyond their range roll over. */
export function serialFromDate(year: number, month: number, day: number): number {
  return daysFromCivil(year, month, day) + UNIX_EPOCH_SERIAL;
}

/** Calendar date of a serial (the floor of serial + 10^-9). */
export function dateFromSerial(serial: number): CalendarDate {
  return civilFromDays(Math.floor(serial + 1e-9) - UNIX_EPOCH_SERIAL);
}

/** Whether year-month-day names a day that exists. */
export function isRealDate(year: number, month: number, day: number): boolean {
  if (month < 1 || month > 12 || day < 1 || day > 31) return false;
  const back = dateFromSerial(serialFromDate(year, month, day));
  return back.year === year && back.month === month && back.day === day;
}

/**
 * Seconds into the day of a serial, the serial first rounded to whole
 * seconds so that 10:00 stored as a binary fraction never reads as 9:59:59.
 */
export function secondsOfDay(serial: number): number {
  const total = Math.round(serial * 86400);
  return ((total % 86400) + 86400) % 86400;
}

/** Tolerance of a serial's reading, in days: the hair that dateFromSerial forgives. */
const SERIAL_HAIR = 1e-9;

/**
 * Seconds into the day that dateFromSerial gives the serial, not rounded:
 * the hour and minute of a time are floors, so 10:59:59.6 is still 10:59.
 * A value within a hair of a whole second (0.7 days is 16:47:59.99999999999
 * in binary) counts as that second.
 */
export function timeOfDaySeconds(serial: number): number {
  const day = Math.floor(serial + SERIAL_HAIR);
  const seconds = (serial - day) * 86400;
  const whole = Math.round(seconds);
  if (Math.abs(seconds - whole) < SERIAL_HAIR * 86400) return Math.max(whole, 0);
  return Math.max(seconds, 0);
}

/**
 * Date and time of day of a serial rounded to whole seconds, the rounding
 * carried into the date: 23:59:59.9 is the next day's 00:00:00, never the
 * same day's.
 */
export function dateTimeOfSerial(serial: number): CalendarDate & { seconds: number } {
  const total = Math.round(serial * 86400);
  const seconds = ((total % 86400) + 86400) % 86400;
  return { ...dateFromSerial((total - seconds) / 86400), seconds };
}

/** 0 = Sunday ... 6 = Saturday. */
export function weekdayOfSerial(serial: number): number {
  const day = Math.floor(serial + 1e-9);
  // Serial 1 (1899-12-31) was a Sunday.
  return (((day - 1) % 7) + 7) % 7;
}

export function pad2(n: number): string {
  return n < 10 && n >= 0 ? '0' + n : String(n);
}

export function pad4(n: number): string {
  if (n < 0) return '-' + pad4(-n);
  return n < 1000 ? String(n).padStart(4, '0') : String(n);
}

/** Serial of the local calendar date today, and the local time of day. */
export function localNowSerial(now: Date): { today: number; now: number } {
  const today = serialFromDate(now.getFullYear(), now.getMonth() + 1, now.getDate());
  const seconds = now.getHours() * 3600 + now.getMinutes() * 60 + now.getSeconds() + now.getMilliseconds() / 1000;
  return { today, now: today + seconds / 86400 };
}
