import { describe, expect, it } from 'vitest';
import type { CalendarEvent, CalendarInfo } from '../../shell/calendar';
import { defaultCalendarId, formFromEvent, formToEvent, invitees, movedEvent, newForm, scopedEvent, withAllDay, withAttachment, withStart } from './editorModel';

const series: CalendarEvent = {
  uid: 'u1',
  calendarId: 'work',
  summary: 'Standup',
  start: { dateTime: '2025-05-05T09:00:00', timeZone: 'Europe/Berlin' },
  end: { dateTime: '2025-05-05T09:15:00', timeZone: 'Europe/Berlin' },
  allDay: false,
  rrule: 'FREQ=DAILY;COUNT=5',
  exdates: ['2025-05-06T09:00:00'],
  alarms: [{ action: 'display', trigger: '-PT2H' }, { action: 'audio', trigger: '-PT5M' }, { action: 'email', trigger: 'nonsense' }],
  categories: ['kept'],
  etag: '"1"',
};
const occurrence: CalendarEvent = { ...series, recurrenceId: { dateTime: '2025-05-07T09:00:00', timeZone: 'Europe/Berlin' } };

describe('editor form', () => {
  it('reads alarms as reminder rows and keeps what the form does not show', () => {
    const form = formFromEvent(series);
    expect(form.reminders).toEqual([
      { minutes: 120, action: 'display' },
      { minutes: 15, action: 'email' },
    ]);
    const saved = formToEvent({ ...form, title: ' Standup ', location: '  ' }) as CalendarEvent;
    expect(saved).toMatchObject({ uid: 'u1', etag: '"1"', categories: ['kept'], summary: 'Standup', rrule: 'FREQ=DAILY;COUNT=5' });
    expect(saved).not.toHaveProperty('location');
    // Rows left as they were keep their stored alarms whole, and alarms the form does not show stay.
    expect(saved.alarms?.map((a) => a.trigger)).toEqual(['-PT2H', 'nonsense', '-PT5M']);
  });

  it('shows an all-day event by its last day and stores the day after', () => {
    const trip: CalendarEvent = { uid: 't', calendarId: 'work', summary: 'Trip', start: { date: '2025-05-03' }, end: { date: '2025-05-05' }, allDay: true };
    const form = formFromEvent(trip);
    expect([form.startDate, form.endDate]).toEqual(['2025-05-03', '2025-05-04']);
    expect(formToEvent(form)).toMatchObject({ start: { date: '2025-05-03' }, end: { date: '2025-05-05' }, allDay: true });
  });

  it.each([
    ['no title', { title: ' ' }, 'Title is required.'],
    ['no calendar', { calendarId: '' }, 'Pick a calendar.'],
    ['an end before the start', { endTime: '08:00' }, 'End must be after start.'],
    ['an end equal to the start', { endTime: '09:00' }, 'End must be after start.'],
  ])('refuses %s', (_, change, message) => {
    const form = { ...newForm(new Date(2025, 4, 5, 9), 'work'), title: 'x' };
    expect(formToEvent({ ...form, ...change })).toBe(message);
  });

  it('stores new timed events as UTC instants with one 15-minute reminder', () => {
    const saved = formToEvent({ ...newForm(new Date(2025, 4, 5, 9), 'work'), title: 'New' }) as CalendarEvent;
    expect(saved.start).toEqual({ dateTime: new Date(2025, 4, 5, 9).toISOString() });
    expect(saved.end).toEqual({ dateTime: new Date(2025, 4, 5, 10).toISOString() });
    expect(saved.alarms).toEqual([{ action: 'display', trigger: '-PT15M', description: 'New' }]);
    expect(saved).not.toHaveProperty('attendees');
  });

  it('switches all day on and off', () => {
    const form = newForm(new Date(2025, 4, 5, 13, 30), 'work');
    const allDay = withAllDay(form, true);
    expect([allDay.startTime, allDay.endTime]).toEqual(['', '']);
    const timed = withAllDay(allDay, false);
    expect([timed.startTime, timed.endTime]).toEqual(['09:00', '10:00']);
  });

  it('starts a new event with its maker in the chair, ahead of the people invited and never invited twice', () => {
    const own = { email: 'me@x.test', name: 'Me' };
    const cases: [Parameters<typeof newForm>[4], { email: string; name?: string }[], unknown[]][] = [
      [null, [{ email: 'b@x.test' }], [{ email: 'b@x.test', role: 'required', partstat: 'needs-action', rsvp: true }]],
      [own, [], [{ email: 'me@x.test', name: 'Me', role: 'chair', partstat: 'accepted', rsvp: false }]],
      [
        own,
        [{ email: 'ME@x.test', name: 'Me again' }, { email: 'b@x.test', name: 'B' }],
        [
          { email: 'me@x.test', name: 'Me', role: 'chair', partstat: 'accepted', rsvp: false },
          { email: 'b@x.test', name: 'B', role: 'required', partstat: 'needs-action', rsvp: true },
        ],
      ],
      [{ email: 'me@x.test', name: '' }, [], [{ email: 'me@x.test', role: 'chair', partstat: 'accepted', rsvp: false }]],
    ];
    for (const [organiser, attendees, expected] of cases) {
      const form = newForm(new Date(2025, 4, 5, 9), 'work', { attendees }, new Date(), organiser);
      expect(form.attendees).toEqual(expected);
      expect((formToEvent({ ...form, title: 'x' }) as CalendarEvent).attendees ?? []).toEqual(expected);
    }
  });

  it('invites prefilled people once each, as required and asked to answer', () => {
    expect(invitees([{ email: 'A@x.test', name: 'A' }, { email: 'a@x.test' }, { email: 'b@x.test' }], [{ email: 'B@X.test' }])).toEqual([
      { email: 'A@x.test', name: 'A', role: 'required', partstat: 'needs-action', rsvp: true },
    ]);
  });
});

describe('scopes of a change to an occurrence', () => {
  const edited = { ...occurrence, summary: 'Moved' };
  it.each([
    ['instance', { recurrenceId: occurrence.recurrenceId }, ['rrule', 'exdates']],
    ['this-and-following', { recurrenceId: occurrence.recurrenceId, rrule: series.rrule }, []],
    // The series save names the occurrence it came from, so the service moves the series by that occurrence's change only.
    ['series', { recurrenceId: occurrence.recurrenceId, rrule: series.rrule, exdates: series.exdates }, []],
  ] as const)('%s', (scope, expected, absent) => {
    const saved = scopedEvent(edited, occurrence, scope);
    expect(saved).toMatchObject(expected);
    for (const key of absent) expect(saved).not.toHaveProperty(key);
  });

  it('drops the exclusions of the series when its rule changes', () => {
    expect(scopedEvent({ ...edited, rrule: 'FREQ=WEEKLY' }, occurrence, 'series')).not.toHaveProperty('exdates');
  });

  it('moves an occurrence as a single event', () => {
    const moved = movedEvent(occurrence, new Date('2025-05-07T08:15:00Z'), new Date('2025-05-07T08:30:00Z'));
    expect(moved).toMatchObject({ start: { dateTime: '2025-05-07T08:15:00.000Z' }, allDay: false, recurrenceId: occurrence.recurrenceId });
    expect(moved).not.toHaveProperty('rrule');
  });
});

describe('the calendar of a new event', () => {
  const cal = (id: string, readOnly = false): CalendarInfo => ({ id, name: id, readOnly, source: 'local' });
  it.each([
    [[cal('a'), cal('b')], ['b'], 'b'],
    [[cal('a', true), cal('b')], ['a'], 'b'],
    [[cal('a', true)], ['a'], ''],
  ])('%#', (calendars, visible, expected) => {
    expect(defaultCalendarId(calendars, new Set(visible))).toBe(expected);
  });
});

describe('a new event\'s times', () => {
  it.each([
    // A chosen slot as it is; without one the event starts now (to the minute), not at a rounded slot.
    ['a chosen slot', new Date(2025, 4, 5, 13, 30), ['2025-05-05', '13:30', '2025-05-05', '14:30']],
    ['none: now', null, ['2025-05-05', '09:47', '2025-05-05', '10:47']],
    ['none, late in the day', null, ['2025-05-05', '23:20', '2025-05-06', '00:20'], new Date(2025, 4, 5, 23, 20, 42)],
  ] as const)('%s', (_, at, expected, now = new Date(2025, 4, 5, 9, 47, 12)) => {
    const f = newForm(at, 'work', {}, now);
    expect([f.startDate, f.startTime, f.endDate, f.endTime]).toEqual(expected);
  });
});

describe('attachments', () => {
  it('turns a picked workspace file into a workspace link, each file once, and saves the list', () => {
    let list = withAttachment([], '/Documents/Agenda 2025.pdf');
    list = withAttachment(list, '/Documents/Agenda 2025.pdf');
    list = withAttachment(list, '/notes.md');
    expect(list).toEqual([
      { url: 'workspace://files/Documents/Agenda 2025.pdf', filename: 'Agenda 2025.pdf', workspacePath: '/Documents/Agenda 2025.pdf' },
      { url: 'workspace://files/notes.md', filename: 'notes.md', workspacePath: '/notes.md' },
    ]);
    const saved = formToEvent({ ...newForm(new Date(2025, 4, 5, 9), 'work'), title: 'x', attachments: list }) as CalendarEvent;
    expect(saved.attachments).toEqual(list);
    expect(formToEvent({ ...newForm(new Date(2025, 4, 5, 9), 'work'), title: 'x' })).not.toHaveProperty('attachments');
  });
});

describe('moving the start', () => {
  const timed = { ...newForm(new Date(2025, 4, 5, 9), 'work'), endTime: '10:30' };
  const allDay = { ...withAllDay(newForm(new Date(2025, 4, 5, 9), 'work'), true), endDate: '2025-05-07' };
  it.each([
    ['a later time keeps the length', timed, '2025-05-05', '11:00', ['2025-05-05', '12:30']],
    ['past midnight moves the end to the next day', timed, '2025-05-05', '23:00', ['2025-05-06', '00:30']],
    ['another day moves the end with it', timed, '2025-05-09', '09:00', ['2025-05-09', '10:30']],
    ['an all-day event keeps its days', allDay, '2025-05-10', '', ['2025-05-12', '']],
    ['a start cleared mid-typing leaves the end', timed, '2025-05-05', '', ['2025-05-05', '10:30']],
  ])('%s', (_, form, date, time, [endDate, endTime]) => {
    const next = withStart(form, date!, time!);
    expect([next.startDate, next.startTime, next.endDate, next.endTime]).toEqual([date, time, endDate, endTime]);
  });
});

describe('times of a stored event', () => {
  it('keeps the event’s own zone, whether the time was moved or not', () => {
    const form = formFromEvent(series);
    expect((formToEvent(form) as CalendarEvent).start).toEqual(series.start);
    // Form times are this machine's; the move is an hour wherever the user is.
    const hour = new Date(new Date(`${form.startDate}T${form.startTime}`).getTime() + 3_600_000);
    const moved = formToEvent(withStart(form, form.startDate, `${String(hour.getHours()).padStart(2, '0')}:${String(hour.getMinutes()).padStart(2, '0')}`)) as CalendarEvent;
    expect([moved.start, moved.end]).toEqual([
      { dateTime: '2025-05-05T10:00:00', timeZone: 'Europe/Berlin' },
      { dateTime: '2025-05-05T10:15:00', timeZone: 'Europe/Berlin' },
    ]);
  });

  it('keeps an absolute or end-related reminder whose row was left as it was', () => {
    const alarms = [
      { action: 'display' as const, trigger: '20250505T063000Z' },
      { action: 'display' as const, trigger: '-PT10M', related: 'end' as const },
    ];
    const form = formFromEvent({ ...series, alarms });
    expect((formToEvent(form) as CalendarEvent).alarms).toEqual(alarms);
    const fewer = formToEvent({ ...form, reminders: form.reminders.slice(1) }) as CalendarEvent;
    expect(fewer.alarms).toEqual([alarms[1]]);
  });
});
