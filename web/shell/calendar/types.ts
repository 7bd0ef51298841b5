// The records of the calendar service.

export interface CalendarInfo {
  id: string;
  name: string;
  color?: string;
  readOnly: boolean;
  source: 'local' | 'subscribed' | (string & {});
  feedUrl?: string;
}

/** All-day: a date. Timed: a wall time in a zone, a floating wall time, or an ISO instant ending in "Z". */
export type EventTime = { date: string } | { dateTime: string; timeZone?: string };

export type EventStatus = 'confirmed' | 'tentative' | 'cancelled';

export interface EventAlarm {
  action: 'display' | 'audio' | 'email';
  /** A duration ("-PT15M") or, for an absolute trigger, a UTC time ("20261218T090000Z"). */
  trigger: string;
  /** A duration counted from the event's end instead of its start. */
  related?: 'end';
  description?: string;
}

export type AttendeeRole = 'chair' | 'required' | 'optional';
export type ParticipationStatus = 'needs-action' | 'accepted' | 'declined' | 'tentative' | 'delegated';

export interface EventAttendee {
  email: string;
  name?: string;
  role?: AttendeeRole;
  partstat?: ParticipationStatus;
  rsvp?: boolean;
}

export interface EventOrganizer {
  email: string;
  name?: string;
}

export interface EventAttachment {
  url: string;
  contentType?: string;
  filename?: string;
  workspacePath?: string;
}

export interface CalendarEvent {
  uid: string;
  calendarId: string;
  summary: string;
  description?: string;
  location?: string;
  url?: string;
  start: EventTime;
  end: EventTime;
  allDay: boolean;
  status?: EventStatus;
  rrule?: string;
  /** Further RRULE lines of the same series; its occurrences are those of every rule. */
  moreRules?: string[];
  /** Extra occurrence texts as written in RDATE. */
  rdates?: string[];
  exdates?: string[];
  recurrenceId?: EventTime;
  recurrenceIdRange?: 'thisandfuture';
  alarms?: EventAlarm[];
  attendees?: EventAttendee[];
  organizer?: EventOrganizer;
  attachments?: EventAttachment[];
  categories?: string[];
  raw?: { format: 'icalendar'; content: string };
  etag?: string;
  href?: string;
}

export interface Subscription {
  id: string;
  name: string;
  feedUrl: string;
  color: string;
  createdAt: string;
  updatedAt: string;
}

export type RecurrenceEnd = { kind: 'never' } | { kind: 'on'; date: string } | { kind: 'after'; count: number };

export type Weekday = 'MO' | 'TU' | 'WE' | 'TH' | 'FR' | 'SA' | 'SU';

export type RecurrenceSpec =
  | { kind: 'none' }
  | { kind: 'daily' | 'monthly' | 'yearly'; interval: number; endsAt: RecurrenceEnd }
  | { kind: 'weekly'; interval: number; weekdays: Weekday[]; endsAt: RecurrenceEnd }
  | { kind: 'custom'; rrule: string };

export type EditScope = 'instance' | 'this-and-following' | 'series';

export interface TimeRange {
  /** ISO times */
  start: string;
  end: string;
}

export function isDateTime(t: EventTime): t is { dateTime: string; timeZone?: string } {
  return 'dateTime' in t;
}
