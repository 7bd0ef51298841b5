import { describe, expect, it } from 'vitest';
import type { CalendarInfo } from '../../shell/calendar';
import { actionResult, defaultCalendar, imipFromIcs, invitationTitle, inviteActions, inviteTime, writableCalendars } from './invitation';

const ics = [
  'BEGIN:VCALENDAR',
  'VERSION:2.0',
  'METHOD:request',
  'BEGIN:VEVENT',
  'UID:ev-1@x.test',
  'DTSTAMP:20260301T090000Z',
  'DTSTART:20260305T100000Z',
  'DTEND:20260305T110000Z',
  'SUMMARY:Planning',
  'LOCATION:Room 4',
  'ORGANIZER;CN=Ann Lee:mailto:ann@x.test',
  'ATTENDEE;PARTSTAT=NEEDS-ACTION:mailto:me@x.test',
  'END:VEVENT',
  'END:VCALENDAR',
  '',
].join('\r\n');

describe('invitation card', () => {
  it.each([
    ['REQUEST', 'Meeting invite', ['accept', 'maybe', 'decline', 'add']],
    ['reply', 'RSVP', []],
    ['CANCEL', 'Cancellation', ['remove']],
    ['PUBLISH', 'Shared event', ['copy']],
    ['', 'Shared event', ['accept', 'maybe', 'decline', 'add']],
  ])('method %j', (method, title, actions) => {
    expect([invitationTitle(method), inviteActions(method)]).toEqual([title, actions]);
  });

  it.each([
    ['accept', '', 'Accepted'],
    ['maybe', 'created', 'Marked Tentative'],
    ['decline', '', 'Declined'],
    ['copy', 'created', 'Copy added'],
    ['add', 'updated', 'Updated in Calendar'],
    ['add', 'created', 'Added to Calendar'],
    ['remove', '', 'Removed from Calendar'],
  ] as const)('%s (%s) → %s', (action, status, text) => {
    expect(actionResult(action, status)).toBe(text);
  });

  it('offers only local writable calendars, preferring a personal or primary one', () => {
    const cal = (id: string, name: string, readOnly = false, source = 'local'): CalendarInfo => ({ id, name, readOnly, source });
    const list = writableCalendars([cal('a', 'Team'), cal('b', 'Holidays', true), cal('c', 'Feed', false, 'subscribed'), cal('d', 'My PRIMARY')]);
    expect(list.map((c) => c.id)).toEqual(['a', 'd']);
    expect(defaultCalendar(list)?.id).toBe('d');
    expect(defaultCalendar([cal('a', 'Team')])?.id).toBe('a');
    expect(defaultCalendar([])).toBeNull();
  });

  it('reads the invitation of a calendar part', () => {
    expect(imipFromIcs(ics)).toEqual({
      method: 'REQUEST',
      summary: 'Planning',
      dtstart: '2026-03-05T10:00:00Z',
      dtend: '2026-03-05T11:00:00Z',
      location: 'Room 4',
      organizer: { name: 'Ann Lee', email: 'ann@x.test' },
      uid: 'ev-1@x.test',
      ics,
    });
    expect(imipFromIcs('not a calendar')).toBeNull();
    expect(inviteTime('2026-03-05')).toBe('2026-03-05');
    expect(inviteTime('2026-03-05T10:00:00Z', 'en-GB')).toBe(new Date('2026-03-05T10:00:00Z').toLocaleString('en-GB'));
  });
});
