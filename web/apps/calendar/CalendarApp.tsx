// The Calendar app: the calendars of the calendar service in day, week,
// month, year and agenda views, the editor, the subscriptions and the
// hand-overs of other apps.
import { useEffect, useLayoutEffect, useMemo, useRef, useState, type ReactNode, type RefObject } from 'react';
import { useStore } from 'zustand';
import { HANDOVER, postHandover, useHandover } from '../../shell/apps/handover';
import type { AppViewProps } from '../../shell/apps/appRecord';
import { openContextMenu, type MenuItem } from '../../shell/ui/ContextMenu';
import { addDays, isoDate, searchMatches, startOfDay, viewRange, viewTitle, type CalendarView } from './calendarViews';
import { createCalendarStore, DESKTOP_VIEWS, fetchKey, NARROW_VIEWS, message, shownIds, writableLocal, type CalendarStore } from './calendarStore';
import { ImportDialog, SubscriptionDialog } from './CalendarDialogs';
import { CalendarSidebar, FALLBACK_COLOR } from './CalendarSidebar';
import { EventEditor } from './EventEditor';
import { AgendaView, YearView } from './ListViews';
import { MonthView } from './MonthView';
import { within, type Occurrence, type ViewProps } from './occurrences';
import { TimeGrid } from './TimeGrid';
import './calendar.css';

const VIEW_LABELS: Record<CalendarView, string> = { day: 'Day', week: 'Week', month: 'Month', year: 'Year', agenda: 'Agenda' };

/**
 * Keeps a view drawn, hidden and inert, while another view shows, as it
 * last was: showing it again is a show rather than a build, and its scroll
 * position stays. Nothing is drawn before the view is first shown.
 */
function Kept({ active, children }: { active: boolean; children: ReactNode }) {
  const last = useRef<ReactNode>(null);
  if (active) last.current = children;
  if (last.current === null) return null;
  return (
    <div className={`ow-cal-view${active ? ' ow-cal-view--active' : ''}`} hidden={!active} inert={!active}>
      {last.current}
    </div>
  );
}

const sameDays = (a: Date[], b: Date[]) => a.length === b.length && a.every((d, i) => d.getTime() === b[i]!.getTime());

function eventMenu(store: CalendarStore, e: React.MouseEvent, o: Occurrence) {
  const { calendars, openOccurrence, remove, setError } = store.getState();
  const writable = !calendars.find((c) => c.id === o.event.calendarId)?.readOnly;
  const run = (scope?: 'instance' | 'series') => void remove(o.event, scope).catch((err: unknown) => setError(message(err, 'Failed to delete.')));
  const items: MenuItem[] = [{ label: 'Open…', action: () => openOccurrence(o) }];
  if (writable) {
    if (o.event.recurrenceId) items.push({ label: 'Delete this event only', danger: true, action: () => run('instance') }, { label: 'Delete all events', danger: true, action: () => run('series') });
    else items.push({ label: 'Delete', danger: true, action: () => run() });
  }
  openContextMenu(e, items);
}

/** The occurrences the views draw: the shown range's answer, or until it is in, the previous answer cut to the range. */
function useShownOccurrences(store: CalendarStore): Occurrence[] {
  const calendars = useStore(store, (s) => s.calendars);
  const visible = useStore(store, (s) => s.visible);
  const view = useStore(store, (s) => s.view);
  const focus = useStore(store, (s) => s.focus);
  const reload = useStore(store, (s) => s.reload);
  const loaded = useStore(store, (s) => s.loaded);
  const search = useStore(store, (s) => s.search);
  const range = useMemo(() => viewRange(view, focus), [view, focus]);
  const ids = useMemo(() => shownIds({ calendars, visible }), [calendars, visible]);
  const key = useMemo(() => fetchKey(ids, range, reload), [ids, range, reload]);
  // The previous answer (complete when its range held this one) stands in
  // until the range's own answer is in.
  const current = useMemo(() => {
    const cached = store.getState().cached(key);
    if (cached) return cached.occurrences;
    if (!loaded) return [];
    if (loaded.key === key) return loaded.occurrences;
    // A calendar just hidden leaves at once.
    const shown = new Set(ids);
    return within(loaded.occurrences, range).filter((o) => shown.has(o.event.calendarId));
  }, [store, loaded, range, key, ids]);
  return useMemo(
    () => (search.trim() ? current.filter((o) => searchMatches(search, [o.event.summary, o.event.location, o.event.description])) : current),
    [current, search],
  );
}

/**
 * Tells the store whether the window is narrow. The stylesheet's container
 * query on the app's root decides, and says so in `--ow-cal-layout`: the
 * layout follows the window's width, not the screen's, and the breakpoint is
 * written once.
 */
function useWindowLayout(store: CalendarStore, root: RefObject<HTMLElement | null>) {
  useLayoutEffect(() => {
    const el = root.current;
    if (!el) return;
    const read = () => store.getState().setNarrow(getComputedStyle(el).getPropertyValue('--ow-cal-layout').trim() === 'narrow');
    read();
    const observer = new ResizeObserver(read);
    observer.observe(el);
    return () => observer.disconnect();
  }, [store, root]);
}

function Toolbar({ store }: { store: CalendarStore }) {
  const view = useStore(store, (s) => s.view);
  const narrow = useStore(store, (s) => s.narrow);
  const focus = useStore(store, (s) => s.focus);
  const search = useStore(store, (s) => s.search);
  const { setFocus, step, setSearch, setView, openNew } = store.getState();
  return (
    <div className="ow-cal-toolbar">
      <button type="button" className="ow-cal-toolbar__new" aria-label="New event" title="New event" onClick={() => openNew(null)}>
        +
      </button>
      <button type="button" onClick={() => setFocus(new Date())}>
        Today
      </button>
      <button type="button" aria-label="Previous" onClick={() => step(-1)}>
        ‹
      </button>
      <button type="button" aria-label="Next" onClick={() => step(1)}>
        ›
      </button>
      <h2 data-testid="calendar-title">{viewTitle(view, focus)}</h2>
      <input type="search" aria-label="Search events" placeholder="Search" value={search} onChange={(e) => setSearch(e.target.value)} />
      <div className="ow-cal-toolbar__views" role="group" aria-label="View">
        {(narrow ? NARROW_VIEWS : [...DESKTOP_VIEWS, 'agenda' as const]).map((v) => (
          <button key={v} type="button" aria-pressed={view === v} onClick={() => setView(v)}>
            {VIEW_LABELS[v]}
          </button>
        ))}
      </div>
    </div>
  );
}

function Banners({ store }: { store: CalendarStore }) {
  const cut = useStore(store, (s) => s.loaded?.cut);
  const current = useStore(store, (s) => s.loaded?.key === fetchKey(shownIds(s), viewRange(s.view, s.focus), s.reload));
  const error = useStore(store, (s) => s.error);
  return (
    <>
      {current && cut && cut.length > 0 && (
        <div className="ow-cal-banner" role="status" data-testid="calendar-cut">
          {`Too many occurrences to show: only the first ones of ${cut.map((n) => `“${n}”`).join(', ')} are shown here.`}
        </div>
      )}
      {error && (
        <div className="ow-cal-banner" role="alert">
          {error}
          <button type="button" aria-label="Dismiss" onClick={() => store.getState().setError(null)}>
            ×
          </button>
        </div>
      )}
    </>
  );
}

function Views({ store }: { store: CalendarStore }) {
  const calendars = useStore(store, (s) => s.calendars);
  const view = useStore(store, (s) => s.view);
  const focus = useStore(store, (s) => s.focus);
  const occurrences = useShownOccurrences(store);
  const colors = useMemo(() => new Map(calendars.map((c) => [c.id, c.color || FALLBACK_COLOR])), [calendars]);
  const colorOf = useMemo(() => (id: string) => colors.get(id) ?? FALLBACK_COLOR, [colors]);
  // The store's operations stay the same from render to render, so a kept
  // view shown again with the same events does not draw again.
  const handlers = useMemo(
    () => ({
      onOpen: (o: Occurrence) => store.getState().openOccurrence(o),
      onNew: (at: Date) => store.getState().openNew(at),
      onMenu: (e: React.MouseEvent, o: Occurrence) => eventMenu(store, e, o),
      onMove: (o: Occurrence, start: Date, end: Date) => void store.getState().move(o, start, end),
      onDay: (d: Date) => store.getState().zoom(d, 'day'),
      onMonth: (d: Date) => store.getState().zoom(d, 'month'),
    }),
    [store],
  );
  const gridDays = useRef<Date[]>([]);
  if (view === 'day' || view === 'week') {
    const days = view === 'day' ? [startOfDay(focus)] : Array.from({ length: 7 }, (_, i) => addDays(viewRange(view, focus).start, i));
    if (!sameDays(days, gridDays.current)) gridDays.current = days;
  }
  const today = isoDate(new Date());
  const viewProps: ViewProps = { occurrences, focus, colorOf, onOpen: handlers.onOpen, onNew: handlers.onNew, onMenu: handlers.onMenu };
  return (
    <div className="ow-cal-views">
      <Kept active={view === 'month'}>
        <MonthView {...viewProps} today={today} />
      </Kept>
      <Kept active={view === 'week' || view === 'day'}>
        <TimeGrid {...viewProps} days={gridDays.current} onMove={handlers.onMove} />
      </Kept>
      {view === 'year' && (
        <div className="ow-cal-view ow-cal-view--active">
          <YearView {...viewProps} onDay={handlers.onDay} onMonth={handlers.onMonth} />
        </div>
      )}
      {view === 'agenda' && (
        <div className="ow-cal-view ow-cal-view--active">
          <AgendaView {...viewProps} />
        </div>
      )}
    </div>
  );
}

function useHandovers(store: CalendarStore) {
  useHandover(HANDOVER.calendarEvent, (value) => {
    const v = value as { uid?: unknown; calendarId?: unknown } | null;
    if (v && typeof v.uid === 'string' && typeof v.calendarId === 'string') void store.getState().openEvent(v.calendarId, v.uid);
  });
  useHandover(HANDOVER.calendarIcsImport, (value) => {
    const v = value as { ics?: unknown; filename?: unknown } | null;
    if (!v || typeof v.ics !== 'string') return;
    void store.getState().importHandedOver(v.ics, typeof v.filename === 'string' ? v.filename : 'event.ics');
  });
  useHandover(HANDOVER.calendarMailPrefill, (value) => {
    const v = value as { summary?: unknown; description?: unknown; attendees?: unknown } | null;
    if (!v) return;
    const attendees = Array.isArray(v.attendees)
      ? v.attendees.filter((a): a is { email: string; name?: string } => typeof a === 'object' && a !== null && typeof (a as { email?: unknown }).email === 'string')
      : [];
    store.getState().openNew(null, {
      ...(typeof v.summary === 'string' ? { summary: v.summary } : {}),
      ...(typeof v.description === 'string' ? { description: v.description } : {}),
      attendees,
    });
  });
}

function Dialogs({ store }: { store: CalendarStore }) {
  const calendars = useStore(store, (s) => s.calendars);
  const editor = useStore(store, (s) => s.editor);
  const addingSubscription = useStore(store, (s) => s.addingSubscription);
  const importing = useStore(store, (s) => s.importing);
  const { save, removeEdited, closeEditor, makeCalendar, setAddingSubscription, subscriptionAdded, runImport, closeImport } = store.getState();
  const targets = writableLocal(calendars);
  return (
    <>
      {editor && (
        <EventEditor
          key={editor.original?.uid ?? 'new'}
          form={editor}
          calendars={calendars}
          onSave={save}
          onDelete={removeEdited}
          onClose={closeEditor}
          onJoinCall={(room) => postHandover(HANDOVER.chatCall, { conversationName: room })}
          onCreateCalendar={makeCalendar}
        />
      )}
      {addingSubscription && <SubscriptionDialog onClose={() => setAddingSubscription(false)} onAdded={subscriptionAdded} />}
      {importing && targets.length > 1 && (
        <ImportDialog filename={importing.filename} calendars={targets} onImport={(id) => runImport(id, importing.ics)} onClose={closeImport} />
      )}
    </>
  );
}

export default function CalendarApp(_props: AppViewProps) {
  const [store] = useState(createCalendarStore);
  useEffect(() => {
    store.getState().refresh();
    void store.getState().loadCalendars();
  }, [store]);
  useHandovers(store);
  const root = useRef<HTMLDivElement>(null);
  useWindowLayout(store, root);
  return (
    // The host is the container whose width picks the layout.
    <div className="ow-cal-host">
      <div className="ow-cal" data-testid="calendar-app" ref={root}>
        <CalendarSidebar store={store} />
        <main className="ow-cal-main">
          <Toolbar store={store} />
          <Banners store={store} />
          <Views store={store} />
        </main>
        <Dialogs store={store} />
      </div>
    </div>
  );
}
