// An ".ics" invitation written into one of the user's CalDAV calendars, with
// the user's answer applied to their attendee entry.
import { createCalDavEvent, getCalDavEvent, updateCalDavEvent } from './caldav';
import { parseIcs } from './ics';
import type { ImportOptions, ImportResult } from './serverCalendars';
import type { CalendarEvent, ParticipationStatus } from './types';

const PARTSTATS: readonly string[] = ['needs-action', 'accepted', 'declined', 'tentative', 'delegated'];

function withAnswer(event: CalendarEvent, options: ImportOptions): CalendarEvent {
  const partstat = (options.partstat ?? '').toLowerCase();
  const email = (options.userEmail ?? '').trim().toLowerCase();
  if (!email || !PARTSTATS.includes(partstat) || !event.attendees) return event;
  return {
    ...event,
    attendees: event.attendees.map((a) => (a.email.toLowerCase() === email ? { ...a, partstat: partstat as ParticipationStatus } : a)),
  };
}

export async function importIcsLocally(calendarId: string, ics: string, options: ImportOptions): Promise<ImportResult> {
  const events = parseIcs(ics);
  const first = events.find((e) => !e.recurrenceId) ?? events[0];
  if (!first) throw new Error('event not found');
  const ofUid = events.filter((e) => e.uid === first.uid).map((e) => withAnswer({ ...e, calendarId }, options));
  let existing: CalendarEvent | null;
  try {
    existing = await getCalDavEvent(calendarId, first.uid);
  } catch {
    existing = null;
  }
  // The series first, then each override into the same resource.
  let saved: CalendarEvent;
  let status: string;
  const [head, ...rest] = ofUid;
  if (existing) {
    saved = await updateCalDavEvent(calendarId, first.uid, { ...head!, href: existing.href!, raw: existing.raw!, ...(existing.etag ? { etag: existing.etag } : {}) }, 'series');
    status = 'updated';
  } else {
    const { raw: _raw, ...fresh } = head!;
    saved = await createCalDavEvent(calendarId, fresh);
    status = 'created';
  }
  for (const override of rest) {
    saved = await updateCalDavEvent(calendarId, first.uid, { ...override, href: saved.href!, raw: saved.raw!, ...(saved.etag ? { etag: saved.etag } : {}) }, 'instance');
  }
  const result = ofUid.find((e) => !e.recurrenceId) ?? head!;
  return { status, event: { ...result, calendarId, href: saved.href!, ...(saved.etag ? { etag: saved.etag } : {}) } };
}
