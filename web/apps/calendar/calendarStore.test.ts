import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { CalendarEvent, CalendarInfo, TimeRange } from '../../shell/calendar';
import { installFakePage, type FakePage } from '../../shell/testing/memoryStorage';

const service = vi.hoisted(() => ({
  listCalendars: vi.fn<() => Promise<CalendarInfo[]>>(),
  listEvents: vi.fn<(id: string, range: TimeRange) => Promise<CalendarEvent[]>>(),
  updateEvent: vi.fn<(...args: unknown[]) => Promise<CalendarEvent | null>>(),
  importIcs: vi.fn<(id: string, ics: string) => Promise<{ status: string; event: CalendarEvent | null }>>(),
  getEvent: vi.fn<(id: string, uid: string) => Promise<CalendarEvent | null>>(),
}));
vi.mock('../../shell/calendar', async (original) => ({ ...(await original<object>()), ...service }));

const { createCalendarStore } = await import('./calendarStore');

const calendar = (id: string): CalendarInfo => ({ id, name: id, color: '#123456', readOnly: false, source: 'local' }) as CalendarInfo;
const meeting = (uid: string, calendarId: string, extra: Partial<CalendarEvent> = {}): CalendarEvent =>
  ({ uid, calendarId, summary: uid, start: { dateTime: '2026-03-04T10:00:00Z' }, end: { dateTime: '2026-03-04T11:00:00Z' }, ...extra }) as CalendarEvent;
const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
const shown = (store: ReturnType<typeof createCalendarStore>) => store.getState().loaded?.events.map((e) => e.uid) ?? [];

let page: FakePage;
beforeEach(() => {
  page = installFakePage();
  for (const fn of Object.values(service)) fn.mockReset();
  service.listCalendars.mockResolvedValue([calendar('home'), calendar('work')]);
  service.listEvents.mockImplementation(async (id) => [meeting(`${id}-1`, id)]);
});
afterEach(() => vi.unstubAllGlobals());

describe('the Calendar store', () => {
  it('starts a narrow window at the agenda, keeps none of its choices, and gives a wide one back its own view', () => {
    page.storage.setItem('orlinde-calendar-view', 'month');
    const store = createCalendarStore();
    const steps: [string, () => void, string, string][] = [
      ['narrowed', () => store.getState().setNarrow(true), 'agenda', 'month'],
      ['day chosen while narrow', () => store.getState().setView('day'), 'day', 'month'],
      ['narrow again', () => store.getState().setNarrow(true), 'day', 'month'],
      ['widened', () => store.getState().setNarrow(false), 'month', 'month'],
      ['year chosen while wide', () => store.getState().setView('year'), 'year', 'year'],
    ];
    for (const [name, step, view, kept] of steps) {
      step();
      expect([name, store.getState().view, page.storage.getItem('orlinde-calendar-view')]).toEqual([name, view, kept]);
    }
  });

  it('shows the remembered calendars, and remembers a calendar hidden later', async () => {
    page.storage.setItem('orlinde-calendar-visible-ids', '["work","gone"]');
    const store = createCalendarStore();
    store.getState().setFocus(new Date(2026, 2, 4));
    await store.getState().loadCalendars();
    await settle();
    expect(shown(store)).toEqual(['work-1']);

    store.getState().toggle('home');
    store.getState().toggle('work');
    await settle();
    expect(shown(store)).toEqual(['home-1']);
    expect(JSON.parse(page.storage.getItem('orlinde-calendar-visible-ids')!)).toEqual(['home']);
  });

  it('drops an answer overtaken by a newer request', async () => {
    const store = createCalendarStore();
    await store.getState().loadCalendars();
    await settle();
    let answerSlowly!: (list: CalendarEvent[]) => void;
    service.listEvents.mockImplementationOnce(() => new Promise((resolve) => (answerSlowly = resolve)));
    service.listEvents.mockImplementationOnce(async () => [meeting('late', 'home')]);
    store.getState().step(1);
    store.getState().toggle('work');
    await settle();
    expect(shown(store)).toEqual(['home-1']);
    answerSlowly([meeting('stale', 'home')]);
    await settle();
    expect(shown(store)).toEqual(['home-1']);
  });

  it.each([
    ['clears the banner of a failed load once the events load again', null, null],
    ["keeps the user's own error message", 'Failed to move event.', 'Failed to move event.'],
  ])('%s', async (_, ownError, after) => {
    service.listEvents.mockRejectedValueOnce(new Error('CalDAV REPORT failed (500)'));
    const store = createCalendarStore();
    await store.getState().loadCalendars();
    await settle();
    expect(store.getState().error).toBe('home: CalDAV REPORT failed (500)');
    if (ownError) store.getState().setError(ownError);
    store.getState().step(1);
    await settle();
    expect(store.getState().error).toBe(after);
  });

  it('refuses to drag a whole series and writes nothing', async () => {
    const store = createCalendarStore();
    await store.getState().loadCalendars();
    await settle();
    const series = meeting('daily', 'home', { rrule: 'FREQ=DAILY' });
    await store.getState().move({ event: series, start: new Date(), end: new Date(), key: 'k' }, new Date(), new Date());
    expect(service.updateEvent).not.toHaveBeenCalled();
    expect(store.getState().error).toMatch(/^Open the event to edit the whole series/);
  });

  it.each([
    ['an imported event', (store: ReturnType<typeof createCalendarStore>) => store.getState().runImport('home', 'BEGIN:VCALENDAR'), ['orlinde:calendar-changed']],
    ['a handed-over event', (store: ReturnType<typeof createCalendarStore>) => store.getState().openEvent('home', 'party'), []],
  ])('opens %s in the range that holds it, asking once for that range', async (_, open, announced) => {
    const store = createCalendarStore();
    store.getState().setFocus(new Date(2026, 2, 4));
    await store.getState().loadCalendars();
    await settle();
    const party = meeting('party', 'home', { start: { dateTime: '2026-07-01T10:00:00Z' }, end: { dateTime: '2026-07-01T11:00:00Z' } });
    service.importIcs.mockResolvedValue({ status: 'created', event: party });
    service.getEvent.mockResolvedValue(party);
    service.listEvents.mockClear();
    page.events.length = 0;
    await open(store);
    await settle();
    const holds = (r: TimeRange) => r.start <= '2026-07-01T10:00:00Z' && '2026-07-01T10:00:00Z' < r.end;
    expect(service.listEvents.mock.calls.map(([id, range]) => [id, holds(range)])).toEqual([
      ['home', true],
      ['work', true],
    ]);
    expect(store.getState().editor?.title).toBe('party');
    expect(page.events.map((e) => e.type)).toEqual(announced);
  });
});
