// Texts of the top-bar clock and the date menu. English names are fixed so the
// bar reads the same whatever the machine's locale.

export const WEEKDAYS = ['Sun', 'Mon', 'Tue', 'Wed', 'Thu', 'Fri', 'Sat'] as const;
export const MONTHS = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec'] as const;

const two = (n: number) => String(n).padStart(2, '0');

/** "Mon Jan 5 09:07" */
export function formatClock(d: Date): string {
  return `${WEEKDAYS[d.getDay()]} ${MONTHS[d.getMonth()]} ${d.getDate()} ${two(d.getHours())}:${two(d.getMinutes())}`;
}

/** "Mon, Jan 5": the day line of the date menu. */
export function formatDayLine(d: Date): string {
  return `${WEEKDAYS[d.getDay()]}, ${MONTHS[d.getMonth()]} ${d.getDate()}`;
}

export const LONG_MONTHS = [
  'January', 'February', 'March', 'April', 'May', 'June',
  'July', 'August', 'September', 'October', 'November', 'December',
] as const;

export function formatMonthLine(year: number, month: number): string {
  return `${LONG_MONTHS[month]} ${year}`;
}

export function sameDay(a: Date, b: Date): boolean {
  return a.getFullYear() === b.getFullYear() && a.getMonth() === b.getMonth() && a.getDate() === b.getDate();
}

export function startOfDay(d: Date): Date {
  return new Date(d.getFullYear(), d.getMonth(), d.getDate());
}

export function addDays(d: Date, n: number): Date {
  return new Date(d.getFullYear(), d.getMonth(), d.getDate() + n);
}

/**
 * The month grid: whole weeks beginning on Monday, from the week holding the
 * first of the month to the week holding its last day.
 */
export function monthGrid(year: number, month: number): Date[] {
  const first = new Date(year, month, 1);
  const last = new Date(year, month + 1, 0);
  const lead = (first.getDay() + 6) % 7; // days since Monday
  const trail = (7 - ((last.getDay() + 6) % 7) - 1) % 7;
  const days: Date[] = [];
  for (let d = addDays(first, -lead); d <= addDays(last, trail); d = addDays(d, 1)) days.push(d);
  return days;
}

export interface DayEvent {
  calendarColor: string;
  summary: string;
  start: Date;
  end: Date;
  allDay: boolean;
}

/** "All day" for all-day events and for events covering the whole day, else "09:00 – 10:30". */
export function eventTimeRange(e: DayEvent, day: Date): string {
  const dayStart = startOfDay(day);
  const dayEnd = addDays(dayStart, 1);
  if (e.allDay || (e.start <= dayStart && e.end >= dayEnd)) return 'All day';
  const t = (d: Date) => `${two(d.getHours())}:${two(d.getMinutes())}`;
  return `${t(e.start)} – ${t(e.end)}`;
}

/** Whether an event touches the day (an event ending at midnight does not touch the next day). */
export function eventOnDay(e: DayEvent, day: Date): boolean {
  const dayStart = startOfDay(day);
  const dayEnd = addDays(dayStart, 1);
  if (e.start.getTime() === e.end.getTime()) return e.start >= dayStart && e.start < dayEnd;
  return e.start < dayEnd && e.end > dayStart;
}
