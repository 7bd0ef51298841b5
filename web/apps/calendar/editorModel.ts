// The event editor's form: built from an event or from defaults, and turned
// back into the event the calendar service writes.
import {
  fromRRule,
  shiftTime,
  timeToMs,
  toRRule,
  type CalendarEvent,
  type CalendarInfo,
  type EventAlarm,
  type EventAttachment,
  type EventAttendee,
  type EventTime,
  type RecurrenceSpec,
} from '../../shell/calendar';
import { hhmm, isoDate, localDate, minutesTrigger, triggerMinutes } from './calendarViews';

export interface ReminderRow {
  minutes: number;
  action: 'display' | 'email';
}

export interface EditorForm {
  /** The event as loaded; absent for a new event. */
  original: CalendarEvent | null;
  title: string;
  calendarId: string;
  allDay: boolean;
  startDate: string;
  startTime: string;
  endDate: string;
  endTime: string;
  recurrence: RecurrenceSpec;
  reminders: ReminderRow[];
  attendees: EventAttendee[];
  attachments: EventAttachment[];
  location: string;
  notes: string;
}

export interface Prefill {
  summary?: string;
  description?: string;
  attendees?: { email: string; name?: string }[];
}

const MAX_REMINDER = 10080;

/** The calendar a new event goes to: the first visible writable one, else the first writable one. */
export function defaultCalendarId(calendars: readonly CalendarInfo[], visible: ReadonlySet<string>): string {
  const writable = calendars.filter((c) => !c.readOnly);
  return (writable.find((c) => visible.has(c.id)) ?? writable[0])?.id ?? '';
}

/** Prefilled attendees as invitees, each address once. */
export function invitees(list: readonly { email: string; name?: string }[], present: readonly EventAttendee[] = []): EventAttendee[] {
  const seen = new Set(present.map((a) => a.email.toLowerCase()));
  const out: EventAttendee[] = [];
  for (const a of list) {
    const key = a.email.trim().toLowerCase();
    if (!key || seen.has(key)) continue;
    seen.add(key);
    out.push({ email: a.email.trim(), ...(a.name ? { name: a.name } : {}), role: 'required', partstat: 'needs-action', rsvp: true });
  }
  return out;
}

/** The signed-in user who makes a new event, by their address and the name shown for them. */
export interface Organiser {
  email: string;
  name: string;
}

/** The maker of an event chairs it and has accepted it: nobody asks them to answer their own invitation. */
export function organiserAttendee(own: Organiser): EventAttendee {
  return { email: own.email, ...(own.name ? { name: own.name } : {}), role: 'chair', partstat: 'accepted', rsvp: false };
}

export function newForm(at: Date | null, calendarId: string, prefill: Prefill = {}, now = new Date(), organiser: Organiser | null = null): EditorForm {
  const start = at ?? now;
  const end = new Date(start.getTime() + 3_600_000);
  const chair = organiser ? [organiserAttendee(organiser)] : [];
  return {
    original: null,
    title: prefill.summary ?? '',
    calendarId,
    allDay: false,
    startDate: isoDate(start),
    startTime: hhmm(start),
    endDate: isoDate(end),
    endTime: hhmm(end),
    recurrence: { kind: 'none' },
    reminders: [{ minutes: 15, action: 'display' }],
    attendees: [...chair, ...invitees(prefill.attendees ?? [], chair)],
    attachments: [],
    location: '',
    notes: prefill.description ?? '',
  };
}

function dayBefore(date: string): string {
  const d = localDate(date);
  d.setDate(d.getDate() - 1);
  return isoDate(d);
}

function splitTime(t: EventTime): { date: string; time: string } {
  if ('date' in t) return { date: t.date, time: '' };
  const ms = timeToMs(t);
  const d = ms === null ? new Date() : new Date(ms);
  return { date: isoDate(d), time: hhmm(d) };
}

function reminderRow(a: EventAlarm): ReminderRow {
  return { minutes: Math.min(MAX_REMINDER, Math.max(0, triggerMinutes(a.trigger))), action: a.action === 'email' ? 'email' : 'display' };
}

const shownAlarms = (event: CalendarEvent | null) => (event?.alarms ?? []).filter((a) => a.action === 'display' || a.action === 'email');

export function formFromEvent(event: CalendarEvent): EditorForm {
  const start = splitTime(event.start);
  const end = splitTime(event.end);
  return {
    original: event,
    title: event.summary,
    calendarId: event.calendarId,
    allDay: event.allDay,
    startDate: start.date,
    startTime: start.time,
    // The editor shows the last day of an all-day event; the stored end is the day after.
    endDate: event.allDay && end.date > start.date ? dayBefore(end.date) : end.date,
    endTime: end.time,
    recurrence: fromRRule(event.rrule),
    reminders: shownAlarms(event).map(reminderRow),
    attendees: event.attendees ?? [],
    attachments: event.attachments ?? [],
    location: event.location ?? '',
    notes: event.description ?? '',
  };
}

/**
 * The form with a new start: the end moves with it, so the event keeps its
 * length (an end that already lay before the old start is left as typed).
 */
export function withStart(form: EditorForm, startDate: string, startTime: string): EditorForm {
  const next = { ...form, startDate, startTime };
  if (!startDate || !form.startDate) return next;
  if (form.allDay) {
    const days = Math.round((localDate(form.endDate || form.startDate).getTime() - localDate(form.startDate).getTime()) / 86_400_000);
    if (days < 0) return next;
    const end = localDate(startDate);
    end.setDate(end.getDate() + days);
    return { ...next, endDate: isoDate(end) };
  }
  if (!startTime || !form.startTime || !form.endTime) return next;
  const length = localDate(form.endDate || form.startDate, form.endTime).getTime() - localDate(form.startDate, form.startTime).getTime();
  if (!(length >= 0)) return next;
  const end = new Date(localDate(startDate, startTime).getTime() + length);
  return { ...next, endDate: isoDate(end), endTime: hhmm(end) };
}

/**
 * A time of the form in the form of the event's own time: unchanged it stays
 * as stored, moved it keeps its zone (a 10:30 Los Angeles meeting edited in
 * London stays a Los Angeles time).
 */
function keptForm(own: EventTime | undefined, edited: Date): EventTime {
  const at = own && !('date' in own) ? timeToMs(own) : null;
  if (own === undefined || at === null) return { dateTime: edited.toISOString() };
  // The form shows whole minutes: a stored time with seconds is unchanged when its minute is.
  if (Math.floor(at / 60_000) === Math.floor(edited.getTime() / 60_000)) return own;
  return shiftTime(own, edited.getTime() - at);
}

/** Reminder rows as alarms: a row that still reads as the stored alarm keeps it whole (absolute, end-related, e-mail recipients). */
function alarmsOf(form: EditorForm, summary: string): EventAlarm[] {
  const stored = shownAlarms(form.original);
  const used = new Set<number>();
  return form.reminders.map((r) => {
    const at = stored.findIndex((a, i) => !used.has(i) && reminderRow(a).minutes === r.minutes && reminderRow(a).action === r.action);
    if (at >= 0) {
      used.add(at);
      return stored[at]!;
    }
    return { action: r.action, trigger: minutesTrigger(r.minutes), ...(r.action === 'display' ? { description: summary } : {}) };
  });
}

/** Turning "All day" on drops the times; turning it off gives the day 09:00 to 10:00. */
export function withAllDay(form: EditorForm, allDay: boolean): EditorForm {
  if (allDay) return { ...form, allDay, startTime: '', endTime: '' };
  return { ...form, allDay, startTime: form.startTime || '09:00', endTime: form.endTime || '10:00' };
}

/** The event to save, or the message that says why it cannot be. */
export function formToEvent(form: EditorForm): CalendarEvent | string {
  const summary = form.title.trim();
  if (!summary) return 'Title is required.';
  if (!form.calendarId) return 'Pick a calendar.';
  let start: EventTime;
  let end: EventTime;
  if (form.allDay) {
    const last = form.endDate && form.endDate >= form.startDate ? form.endDate : form.startDate;
    const after = localDate(last);
    after.setDate(after.getDate() + 1);
    start = { date: form.startDate };
    end = { date: isoDate(after) };
  } else {
    const s = localDate(form.startDate, form.startTime || '00:00');
    const e = localDate(form.endDate || form.startDate, form.endTime || '00:00');
    if (!(e.getTime() > s.getTime())) return 'End must be after start.';
    const was = form.original && !form.original.allDay ? form.original : null;
    start = keptForm(was?.start, s);
    end = keptForm(was?.end, e);
  }
  const base = form.original;
  // An untouched rule keeps its own text: the series scope compares rules to keep exclusions.
  const written = toRRule(form.recurrence);
  const rrule = base?.rrule && toRRule(fromRRule(base.rrule)) === written ? base.rrule : written;
  const location = form.location.trim();
  const notes = form.notes.trim();
  const event: CalendarEvent = {
    ...(base ?? {}),
    uid: base?.uid ?? '',
    calendarId: form.calendarId,
    summary,
    start,
    end,
    allDay: form.allDay,
  };
  const set = <K extends keyof CalendarEvent>(key: K, value: CalendarEvent[K] | undefined) => {
    if (value === undefined) delete event[key];
    else event[key] = value;
  };
  set('location', location || undefined);
  set('description', notes || undefined);
  set('rrule', rrule ?? undefined);
  // Alarms the form does not show (audio, unreadable) stay as they were.
  const hidden = (base?.alarms ?? []).filter((a) => a.action !== 'display' && a.action !== 'email');
  const alarms = [...alarmsOf(form, summary), ...hidden];
  set('alarms', alarms.length ? alarms : undefined);
  set('attendees', form.attendees.length ? form.attendees : undefined);
  set('attachments', form.attachments.length ? form.attachments : undefined);
  return event;
}

/** The workspace files an event may carry, by extension. */
export const ATTACHMENT_EXTENSIONS = ['png', 'jpg', 'jpeg', 'gif', 'svg', 'webp', 'bmp', 'pdf', 'odt', 'ods', 'odp', 'docx', 'xlsx', 'pptx', 'txt', 'md'] as const;

/** The attachment list with the workspace file at `path` added (once). */
export function withAttachment(list: readonly EventAttachment[], path: string): EventAttachment[] {
  const url = `workspace://files${path}`;
  if (list.some((a) => a.url === url)) return [...list];
  const filename = path.slice(path.lastIndexOf('/') + 1);
  return [...list, { url, ...(filename ? { filename } : {}), workspacePath: path }];
}

export type Scope = 'instance' | 'this-and-following' | 'series';

/** The event as a scope choice saves it. */
export function scopedEvent(event: CalendarEvent, original: CalendarEvent, scope: Scope): CalendarEvent {
  if (scope === 'instance') {
    const { rrule: _r, exdates: _x, ...rest } = event;
    return original.recurrenceId ? { ...rest, recurrenceId: original.recurrenceId } : rest;
  }
  if (scope === 'this-and-following') return original.recurrenceId ? { ...event, recurrenceId: original.recurrenceId } : event;
  // The occurrence it was opened from stays named: the series moves by what that occurrence was moved.
  const { recurrenceId: _id, exdates, ...rest } = event;
  const series = event.rrule === original.rrule && exdates ? { ...rest, exdates } : rest;
  return original.recurrenceId ? { ...series, recurrenceId: original.recurrenceId } : series;
}

/** A timed event moved in the grid: an occurrence becomes a single change. */
export function movedEvent(event: CalendarEvent, start: Date, end: Date): CalendarEvent {
  const { rrule: _r, exdates: _x, ...rest } = event;
  return { ...rest, start: { dateTime: start.toISOString() }, end: { dateTime: end.toISOString() }, allDay: false };
}
