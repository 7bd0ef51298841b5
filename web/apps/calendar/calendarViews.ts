// Ranges, titles and grids of the calendar views, all in local time with
// weeks starting on Monday.
export type CalendarView = 'day' | 'week' | 'month' | 'year' | 'agenda';

export const HOUR_PX = 48;
const MONTHS = ['January', 'February', 'March', 'April', 'May', 'June', 'July', 'August', 'September', 'October', 'November', 'December'];
const SHORT_MONTHS = MONTHS.map((m) => m.slice(0, 3));
export const WEEKDAY_NAMES = ['Mon', 'Tue', 'Wed', 'Thu', 'Fri', 'Sat', 'Sun'];

export function startOfDay(d: Date): Date {
  return new Date(d.getFullYear(), d.getMonth(), d.getDate());
}

/** Calendar days, not 24-hour steps, so daylight-saving changes do not shift midnight. */
export function addDays(d: Date, n: number): Date {
  return new Date(d.getFullYear(), d.getMonth(), d.getDate() + n, d.getHours(), d.getMinutes());
}

export function startOfWeek(d: Date): Date {
  const day = startOfDay(d);
  return addDays(day, -((day.getDay() + 6) % 7));
}

export function sameDay(a: Date, b: Date): boolean {
  return a.getFullYear() === b.getFullYear() && a.getMonth() === b.getMonth() && a.getDate() === b.getDate();
}

/** The six rows of seven days that show a month, from the Monday on or before its first. */
export function monthGrid(focus: Date): Date[] {
  const first = startOfWeek(new Date(focus.getFullYear(), focus.getMonth(), 1));
  return Array.from({ length: 42 }, (_, i) => addDays(first, i));
}

export function viewRange(view: CalendarView, focus: Date): { start: Date; end: Date } {
  switch (view) {
    case 'day':
      return { start: startOfDay(focus), end: addDays(startOfDay(focus), 1) };
    case 'week': {
      const start = startOfWeek(focus);
      return { start, end: addDays(start, 7) };
    }
    case 'month': {
      const grid = monthGrid(focus);
      return { start: grid[0]!, end: addDays(grid[41]!, 1) };
    }
    case 'year':
      return { start: new Date(focus.getFullYear(), 0, 1), end: new Date(focus.getFullYear() + 1, 0, 1) };
    case 'agenda':
      return { start: startOfDay(focus), end: addDays(startOfDay(focus), 42) };
  }
}

/** The focus date one step back (-1) or forward (+1). */
export function stepFocus(view: CalendarView, focus: Date, direction: 1 | -1): Date {
  switch (view) {
    case 'day':
      return addDays(focus, direction);
    case 'week':
    case 'agenda':
      return addDays(focus, 7 * direction);
    case 'month': {
      // The first of the month, so that 31 January does not skip February.
      return new Date(focus.getFullYear(), focus.getMonth() + direction, 1);
    }
    case 'year':
      return new Date(focus.getFullYear() + direction, focus.getMonth(), 1);
  }
}

export function weekTitle(focus: Date): string {
  const first = startOfWeek(focus);
  const last = addDays(first, 6);
  if (first.getMonth() === last.getMonth()) return `${MONTHS[first.getMonth()]} ${first.getDate()} – ${last.getDate()}, ${last.getFullYear()}`;
  return `${SHORT_MONTHS[first.getMonth()]} ${first.getDate()} – ${SHORT_MONTHS[last.getMonth()]} ${last.getDate()}, ${last.getFullYear()}`;
}

export function viewTitle(view: CalendarView, focus: Date): string {
  switch (view) {
    case 'day':
      return focus.toLocaleDateString('en-US', { weekday: 'long', month: 'long', day: 'numeric', year: 'numeric' });
    case 'week':
      return weekTitle(focus);
    case 'year':
      return String(focus.getFullYear());
    default:
      return `${MONTHS[focus.getMonth()]} ${focus.getFullYear()}`;
  }
}

export function monthName(month: number): string {
  return MONTHS[month]!;
}

/** Day-number label of a month cell: the first of a month names it. */
export function cellLabel(day: Date): string {
  return day.getDate() === 1 ? `${SHORT_MONTHS[day.getMonth()]} ${day.getDate()}` : String(day.getDate());
}

export function twoDigits(n: number): string {
  return String(n).padStart(2, '0');
}

export function hhmm(d: Date): string {
  return `${twoDigits(d.getHours())}:${twoDigits(d.getMinutes())}`;
}

/** `yyyy-mm-dd` of a local date. */
export function isoDate(d: Date): string {
  return `${d.getFullYear()}-${twoDigits(d.getMonth() + 1)}-${twoDigits(d.getDate())}`;
}

/** A local `yyyy-mm-dd` date, optionally with `hh:mm`. */
export function localDate(date: string, time?: string): Date {
  const [y, m, d] = date.split('-').map(Number);
  const [h, min] = (time ?? '00:00').split(':').map(Number);
  return new Date(y!, (m ?? 1) - 1, d ?? 1, h ?? 0, min ?? 0);
}

/** Half-hour slot clicked at `y` pixels from the top of a day column. */
export function slotAt(day: Date, y: number): Date {
  const minutes = Math.min(23 * 60 + 30, Math.max(0, Math.round((y / HOUR_PX) * 2) * 30));
  return new Date(day.getFullYear(), day.getMonth(), day.getDate(), 0, minutes);
}

/** Pixels dragged vertically, as minutes snapped to 15. */
export function snapMinutes(dy: number): number {
  return Math.round(((dy / HOUR_PX) * 60) / 15) * 15 || 0;
}

export const DRAG_THRESHOLD_PX = 4;
export const RESIZE_EDGE_PX = 6;

/** The new start and end of a dragged event; a resize keeps at least 15 minutes. */
export function draggedTimes(
  start: Date,
  end: Date,
  mode: 'move' | 'resize',
  dy: number,
  dayShift: number,
): { start: Date; end: Date } {
  const minutes = snapMinutes(dy);
  if (mode === 'resize') {
    const next = new Date(end.getTime() + minutes * 60_000);
    return { start, end: next.getTime() - start.getTime() < 15 * 60_000 ? new Date(start.getTime() + 15 * 60_000) : next };
  }
  const shift = (d: Date) => {
    const moved = addDays(d, dayShift);
    return new Date(moved.getTime() + minutes * 60_000);
  };
  return { start: shift(start), end: shift(end) };
}

/** Whether an all-day occurrence from `start` to `end` (exclusive dates) covers `day`. */
export function allDayCovers(start: string, end: string, day: Date): boolean {
  const d = isoDate(day);
  return start <= d && (d < end || (end <= start && d === start));
}

/** Top and height in pixels of a timed occurrence in the column of `day`. */
export function timedBox(start: Date, end: Date, day: Date): { top: number; height: number } {
  const startMin = start.getHours() * 60 + start.getMinutes();
  const endMin = sameDay(start, end) ? end.getHours() * 60 + end.getMinutes() : 24 * 60;
  void day;
  return { top: (startMin / 60) * HOUR_PX, height: Math.max(20, ((endMin - startMin) / 60) * HOUR_PX) };
}

/** Minutes before the event of a trigger like "-PT15M" or "-P1DT2H"; unreadable triggers are 15. */
export function triggerMinutes(trigger: string): number {
  const m = /^([+-])?P(?:(\d+)W)?(?:(\d+)D)?(?:T(?:(\d+)H)?(?:(\d+)M)?(?:(\d+)S)?)?$/.exec(trigger.trim());
  if (!m || /P$|T$/.test(trigger.trim())) return 15;
  const [, , w, d, h, min, s] = m;
  const total = Number(w ?? 0) * 7 * 1440 + Number(d ?? 0) * 1440 + Number(h ?? 0) * 60 + Number(min ?? 0) + Math.floor(Number(s ?? 0) / 60);
  return total;
}

export function minutesTrigger(minutes: number): string {
  if (minutes <= 0) return 'PT0M';
  if (minutes % 1440 === 0) return `-P${minutes / 1440}D`;
  if (minutes % 60 === 0) return `-PT${minutes / 60}H`;
  return `-PT${minutes}M`;
}

/** The chat room of an event's call: its UID made safe for a room name. */
export function callRoomName(uid: string): string {
  const cut = uid
    .replace(/[^A-Za-z0-9-]+/g, '-')
    .replace(/^-+|-+$/g, '')
    .slice(0, 64)
    .replace(/-+$/, '');
  return cut || 'meeting';
}

export function searchMatches(text: string, fields: readonly (string | undefined)[]): boolean {
  const needle = text.trim().toLowerCase();
  return !needle || fields.some((f) => (f ?? '').toLowerCase().includes(needle));
}

export const EMAIL_PATTERN = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;

/**
 * How many of a month cell's `total` events are drawn whole in `space`
 * pixels below the day number, each `chip` high: all when they fit, else as
 * many as leave room for the "+N more" line (`more` high) under them.
 */
export function monthChipsShown(total: number, space: number, chip: number, more: number): number {
  if (!(chip > 0) || total * chip <= space) return total;
  return Math.max(0, Math.min(total, Math.floor((space - more) / chip)));
}
