// Reminders of upcoming events: the start of every occurrence and its display
// alarms, raised once each. Planning is pure; the scheduler around it takes
// its clock, timers and outputs from the caller.
import { durationMs, parseDuration, timeToMs } from './eventTime';
import { expandOccurrences } from './recurrence';
import { isBackendNotConnected } from './serverCalendars';
import type { CalendarEvent, CalendarInfo, EventAlarm, EventTime, TimeRange } from './types';

export const PASS_INTERVAL_MS = 120_000;
/** Reminders due longer ago than this are not raised late. */
export const GRACE_MS = 5 * 60_000;
/** How long the calendar list found by discovery is reused by the timed passes. */
export const CALENDAR_LIST_MAX_AGE_MS = 30 * 60_000;

/** Offset in ms of a trigger such as "-PT15M" or "P1D"; null when unreadable. */
export function parseTrigger(text: string): number | null {
  const d = parseDuration(text);
  return d ? durationMs(d) : null;
}

/** When an alarm rings: at its own UTC time, or its offset from the start (or, end-related, the end). */
function triggerTime(trigger: string, related: EventAlarm['related'], start: number, end: number): number | null {
  if (/^\d{8}T\d{6}Z$/i.test(trigger.trim())) {
    const m = /^(\d{4})(\d{2})(\d{2})T(\d{2})(\d{2})(\d{2})Z$/i.exec(trigger.trim())!;
    return Date.UTC(+m[1]!, +m[2]! - 1, +m[3]!, +m[4]!, +m[5]!, +m[6]!);
  }
  const offset = parseTrigger(trigger);
  return offset === null ? null : (related === 'end' ? end : start) + offset;
}

function recurrenceText(t: EventTime | undefined): string {
  if (!t) return '';
  return 'date' in t ? t.date : t.dateTime;
}

export interface PlannedReminder {
  key: string;
  due: number;
  start: number;
  event: CalendarEvent;
}

/** Every reminder of the occurrences, without those already fired, too old, or unreadable. */
export function planReminders(occurrences: readonly CalendarEvent[], now: number, fired: ReadonlySet<string>): { candidates: Set<string>; due: PlannedReminder[] } {
  const candidates = new Set<string>();
  const due: PlannedReminder[] = [];
  for (const event of occurrences) {
    const start = timeToMs(event.start);
    if (start === null) continue;
    const end = timeToMs(event.end) ?? start;
    const alarms: Array<Pick<EventAlarm, 'trigger' | 'related'>> = [{ trigger: 'PT0M' }, ...(event.alarms ?? []).filter((a) => a.action === 'display')];
    for (const { trigger, related } of alarms) {
      const at = triggerTime(trigger, related, start, end);
      if (at === null) continue;
      const key = `${event.uid}:${recurrenceText(event.recurrenceId)}:${related === 'end' ? 'END;' : ''}${trigger}`;
      if (candidates.has(key)) continue;
      candidates.add(key);
      if (fired.has(key) || at < now - GRACE_MS) continue;
      due.push({ key, due: at, start, event });
    }
  }
  return { candidates, due: due.sort((a, b) => a.due - b.due) };
}

const two = (n: number) => String(n).padStart(2, '0');

/** "now", "in N min" or "at HH:MM", and the place when there is one. */
export function reminderText(start: number, now: number, location?: string): string {
  const ahead = start - now;
  let when: string;
  if (ahead < 60_000) when = 'now';
  else if (ahead < 60 * 60_000) when = `in ${Math.round(ahead / 60_000)} min`;
  else {
    const d = new Date(start);
    when = `at ${two(d.getHours())}:${two(d.getMinutes())}`;
  }
  return location ? `${when} · ${location}` : when;
}

/** From local midnight today to the end of the local day 24 hours from now. */
export function reminderRange(now: number): TimeRange {
  const today = new Date(now);
  const start = new Date(today.getFullYear(), today.getMonth(), today.getDate());
  const later = new Date(now + 24 * 3600_000);
  const end = new Date(later.getFullYear(), later.getMonth(), later.getDate() + 1);
  return { start: start.toISOString(), end: end.toISOString() };
}

export interface InAppReminder {
  title: string;
  body: string;
  variant: 'info';
  source: 'calendar';
  target: { kind: 'calendar-event'; calendarId: string; uid: string; recurrenceId: string | null };
}

export interface ReminderDeps {
  now(): number;
  setTimer(run: () => void, ms: number): unknown;
  clearTimer(handle: unknown): void;
  listCalendars(): Promise<CalendarInfo[]>;
  listEvents(calendarId: string, range: TimeRange): Promise<CalendarEvent[]>;
  /** The desktop's own notification (toast and log). */
  notify(reminder: InAppReminder): void;
  /** The system notification, when the user allowed it. */
  systemNotify?(title: string, body: string, tag: string): void;
  readFired(): string[];
  writeFired(keys: string[]): void;
}

export interface ReminderScheduler {
  /** One pass; `refreshCalendars` finds the calendars again (at start and after a change). */
  pass(refreshCalendars?: boolean): Promise<void>;
  stop(): void;
}

export function createReminderScheduler(deps: ReminderDeps): ReminderScheduler {
  let timers: unknown[] = [];
  let calendars: CalendarInfo[] | null = null;
  let calendarsAt = 0;
  let running: Promise<void> | null = null;
  let stopped = false;

  const fire = (reminder: PlannedReminder) => {
    if (stopped) return;
    const fired = new Set(deps.readFired());
    if (fired.has(reminder.key)) return;
    const e = reminder.event;
    const title = e.summary || '(no title)';
    const body = reminderText(reminder.start, deps.now(), e.location);
    const rid = recurrenceText(e.recurrenceId);
    try {
      deps.systemNotify?.(title, body, `ow-meeting-${e.uid}-${rid}`);
    } catch {
      // the desktop's own notification below still shows
    }
    deps.notify({
      title,
      body,
      variant: 'info',
      source: 'calendar',
      target: { kind: 'calendar-event', calendarId: e.calendarId, uid: e.uid, recurrenceId: rid || null },
    });
    fired.add(reminder.key);
    deps.writeFired([...fired]);
  };

  const run = async (refresh: boolean) => {
    const now = deps.now();
    if (refresh || !calendars || now - calendarsAt > CALENDAR_LIST_MAX_AGE_MS) {
      calendars = await deps.listCalendars();
      calendarsAt = now;
    }
    const range = reminderRange(now);
    let complete = true;
    const lists = await Promise.all(
      calendars.map((c) =>
        deps.listEvents(c.id, range).then(
          (events) => events.map((e) => ({ ...e, calendarId: e.calendarId || c.id })),
          (error: unknown) => {
            if (isBackendNotConnected(error)) throw error;
            complete = false;
            return [] as CalendarEvent[];
          },
        ),
      ),
    );
    if (stopped) return;
    const occurrences = expandOccurrences(lists.flat(), range.start, range.end);
    const fired = new Set(deps.readFired());
    const { candidates, due } = planReminders(occurrences, deps.now(), fired);
    // Keys of occurrences that left the window can never fire again; while a
    // calendar failed to answer its keys are kept, so nothing fires twice.
    if (complete) {
      const kept = [...fired].filter((k) => candidates.has(k));
      if (kept.length !== fired.size) deps.writeFired(kept);
    }
    for (const handle of timers) deps.clearTimer(handle);
    timers = [];
    for (const reminder of due) {
      const wait = reminder.due - deps.now();
      if (wait <= 0) fire(reminder);
      else timers.push(deps.setTimer(() => fire(reminder), wait));
    }
  };

  return {
    pass(refreshCalendars = false) {
      // Passes never overlap: a second request waits for the first.
      const next = (running ?? Promise.resolve()).then(() => (stopped ? undefined : run(refreshCalendars)));
      running = next.catch(() => {
        // a lost server connection or any other failure ends this pass quietly
      });
      return running;
    },
    stop() {
      stopped = true;
      for (const handle of timers) deps.clearTimer(handle);
      timers = [];
    },
  };
}
