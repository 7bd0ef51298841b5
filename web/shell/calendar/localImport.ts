// An ".ics" file or invitation written into one of the user's CalDAV
// calendars as it came: every event of the file, its time zones and every
// property, with the user's answer applied to their attendee entry.
import { mergeParameters, parseContentLine } from './contentLines';
import { getCalDavEvent, storeCalDavResource } from './caldav';
import { mergeResources, parseIcs, resourcesOfFile } from './ics';
import type { ImportOptions, ImportResult } from './serverCalendars';
import type { CalendarEvent } from './types';

const PARTSTATS: readonly string[] = ['needs-action', 'accepted', 'declined', 'tentative', 'delegated'];

/** The edit that sets the user's PARTSTAT on their ATTENDEE lines, or none. */
function answerEdit(options: ImportOptions): ((line: string) => string) | undefined {
  const partstat = (options.partstat ?? '').toLowerCase();
  const email = (options.userEmail ?? '').trim().toLowerCase();
  if (!email || !PARTSTATS.includes(partstat)) return undefined;
  return (raw) => {
    const line = parseContentLine(raw);
    if (line?.name !== 'ATTENDEE' || line.value.trim().replace(/^mailto:/i, '').toLowerCase() !== email) return raw;
    return mergeParameters(raw, `ATTENDEE;PARTSTAT=${partstat.toUpperCase()}:${line.value}`, ['PARTSTAT']);
  };
}

export async function importIcsLocally(calendarId: string, ics: string, options: ImportOptions): Promise<ImportResult> {
  // Only events that can be read are imported; the rest of the file goes with them.
  const resources = resourcesOfFile(ics, answerEdit(options)).filter((r) => parseIcs(r.content).some((e) => e.uid === r.uid));
  if (!resources.length) throw new Error('event not found');
  let first: ImportResult | null = null;
  for (const resource of resources) {
    let existing: CalendarEvent | null;
    try {
      existing = await getCalDavEvent(calendarId, resource.uid);
    } catch {
      existing = null;
    }
    const content = existing?.raw ? mergeResources(existing.raw.content, resource.content) : resource.content;
    const stored = await storeCalDavResource(calendarId, resource.uid, content, existing);
    if (!first) {
      const events = parseIcs(content).filter((e) => e.uid === resource.uid);
      const event = events.find((e) => !e.recurrenceId) ?? events[0]!;
      first = {
        status: existing ? 'updated' : 'created',
        event: { ...event, calendarId, href: stored.href, raw: { format: 'icalendar', content }, ...(stored.etag ? { etag: stored.etag } : {}) },
      };
    }
  }
  return first!;
}
