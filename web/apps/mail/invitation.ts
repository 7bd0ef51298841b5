// The invitation card: what an iMIP message asks for, which calendars can
// take it, and what each answer says when it is done.
import { firstEvent, type CalendarInfo, type EventTime } from '../../shell/calendar';

export interface Imip {
  method: string;
  summary: string;
  dtstart: string;
  dtend: string;
  location: string;
  organizer: { name: string; email: string } | null;
  uid: string;
  ics: string;
}

export type InviteAction = 'accept' | 'maybe' | 'decline' | 'add' | 'copy' | 'remove';

export const ACTION_LABELS: Record<InviteAction, string> = {
  accept: 'Accept',
  maybe: 'Maybe',
  decline: 'Decline',
  add: 'Add (no RSVP)',
  copy: 'Add a copy',
  remove: 'Remove from Calendar',
};

export const PARTSTAT: Partial<Record<InviteAction, string>> = { accept: 'accepted', maybe: 'tentative', decline: 'declined' };
export const NO_WRITABLE = 'No writeable calendar — open Calendar to add one first.';

export function invitationTitle(method: string): string {
  switch (method.toUpperCase()) {
    case 'REQUEST':
      return 'Meeting invite';
    case 'REPLY':
      return 'RSVP';
    case 'CANCEL':
      return 'Cancellation';
    default:
      return 'Shared event';
  }
}

export function inviteActions(method: string): InviteAction[] {
  switch (method.toUpperCase()) {
    case 'CANCEL':
      return ['remove'];
    case 'PUBLISH':
      return ['copy'];
    case 'REPLY':
      return [];
    default:
      return ['accept', 'maybe', 'decline', 'add'];
  }
}

export function actionResult(action: InviteAction, importStatus: string): string {
  switch (action) {
    case 'accept':
      return 'Accepted';
    case 'maybe':
      return 'Marked Tentative';
    case 'decline':
      return 'Declined';
    case 'copy':
      return 'Copy added';
    case 'remove':
      return 'Removed from Calendar';
    case 'add':
      return importStatus === 'updated' ? 'Updated in Calendar' : 'Added to Calendar';
  }
}

/** Date-only values as they are; times in the user's locale. */
export function inviteTime(value: string, locale?: string): string {
  if (/^\d{4}-?\d{2}-?\d{2}$/.test(value)) return value;
  const time = Date.parse(value);
  return Number.isNaN(time) ? value : new Date(time).toLocaleString(locale);
}

export function writableCalendars(calendars: readonly CalendarInfo[]): CalendarInfo[] {
  return calendars.filter((c) => !c.readOnly && c.source === 'local');
}

export function defaultCalendar(calendars: readonly CalendarInfo[]): CalendarInfo | null {
  return calendars.find((c) => /personal|primary/i.test(c.name)) ?? calendars[0] ?? null;
}

function timeText(t: EventTime): string {
  return 'date' in t ? t.date : t.dateTime;
}

/** The invitation of a calendar part's text (the METHOD of the calendar and its first event), or null. */
export function imipFromIcs(ics: string): Imip | null {
  const event = firstEvent(ics);
  if (!event) return null;
  const method = /^METHOD:(.*)$/im.exec(ics)?.[1]?.trim() ?? '';
  return {
    method: method.toUpperCase(),
    summary: event.summary,
    dtstart: timeText(event.start),
    dtend: timeText(event.end),
    location: event.location ?? '',
    organizer: event.organizer ? { name: event.organizer.name ?? '', email: event.organizer.email } : null,
    uid: event.uid,
    ics,
  };
}
