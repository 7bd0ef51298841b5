// The Calendar window's state and the named operations on it. The events of
// the shown range are fetched by the store whenever what is shown changes;
// the views observe the slices they draw.
import { createStore, type StoreApi } from 'zustand/vanilla';
import {
  announceCalendarChanged,
  createCalendar,
  createEvent,
  deleteEvent,
  getEvent,
  importIcs,
  isBackendNotConnected,
  listCalendars,
  listEvents,
  removeSubscription,
  timeToMs,
  updateEvent,
  type CalendarEvent,
  type CalendarInfo,
  type ExpansionReport,
} from '../../shell/calendar';
import { isLocalMode } from '../../shell/bridge';
import { sessionAddress } from '../../shell/session/sessionUser';
import { readJson, readString, STORAGE_KEYS, writeJson, writeString } from '../../shell/storage';
import { stepFocus, viewRange, type CalendarView } from './calendarViews';
import { defaultCalendarId, formFromEvent, movedEvent, newForm, scopedEvent, type EditorForm, type Organiser, type Prefill, type Scope } from './editorModel';
import { sameAnswer, toOccurrences, type Occurrence, type Range } from './occurrences';

export const DESKTOP_VIEWS: CalendarView[] = ['day', 'week', 'month', 'year'];
/** The views a narrow window offers, the first its default. */
export const NARROW_VIEWS: CalendarView[] = ['agenda', 'day', 'month'];

export const message = (e: unknown, fallback: string) => (e instanceof Error && e.message ? e.message : fallback);
const isStringList = (v: unknown): v is string[] => Array.isArray(v) && v.every((s) => typeof s === 'string');

/**
 * With a workspace server, events are made on behalf of the signed-in user,
 * who then chairs them; a desktop on its own has no such user to name.
 */
function signedInOrganiser(): Organiser | null {
  if (isLocalMode()) return null;
  const own = sessionAddress();
  return own ? { email: own.email, name: own.displayName || own.username } : null;
}

function storedView(): CalendarView {
  const v = readString(STORAGE_KEYS.calendarView);
  return v && (DESKTOP_VIEWS as string[]).includes(v) ? (v as CalendarView) : 'week';
}

export interface Loaded {
  /** What was asked: the calendars shown, the range and the reload counter. */
  key: string;
  range: Range;
  events: CalendarEvent[];
  occurrences: Occurrence[];
  /** Names of the series that repeat too often to be shown whole. */
  cut: string[];
}

const CACHED_RANGES = 8;

export interface CalendarState {
  calendars: CalendarInfo[];
  visible: Set<string>;
  view: CalendarView;
  /** The window is too narrow for the week and year: it offers the narrow views, and its choice is not kept. */
  narrow: boolean;
  focus: Date;
  search: string;
  error: string | null;
  editor: EditorForm | null;
  addingSubscription: boolean;
  /** A file handed over for import, waiting for the user's choice of calendar. */
  importing: { ics: string; filename: string } | null;
  /** Counts the changes made here: each one asks every range afresh. */
  reload: number;
  /** The latest answer for the shown calendars and range. */
  loaded: Loaded | null;
}

export interface CalendarOperations {
  /** The calendars, with the remembered choice of visible ones; `showAll` picks calendars to show as well. */
  loadCalendars(showAll?: (c: CalendarInfo) => boolean): Promise<CalendarInfo[]>;
  /** The events of the shown calendars in the shown range; an answer overtaken by a newer request is dropped. */
  refresh(): void;
  /** The expanded answer kept for a fetch key, if any. */
  cached(key: string): Loaded | undefined;
  toggle(id: string): void;
  setView(view: CalendarView): void;
  /** Follows the window's layout: a narrow one starts at the agenda, a wide one at the view kept for it. */
  setNarrow(narrow: boolean): void;
  setFocus(focus: Date): void;
  /** One day, week, month or year back or forward. */
  step(direction: -1 | 1): void;
  /** Shows a day (or month) of the year view in the day (or month) view. */
  zoom(day: Date, view: CalendarView): void;
  setSearch(search: string): void;
  setError(error: string | null): void;
  openNew(at: Date | null, prefill?: Prefill): void;
  openEvent(calendarId: string, uid: string, occurrence?: CalendarEvent): Promise<void>;
  openOccurrence(o: Occurrence): void;
  closeEditor(): void;
  /** Saves the editor's event (a change of the one it opened, or a new one) and closes the editor. */
  save(event: CalendarEvent, scope?: Scope): Promise<void>;
  remove(event: CalendarEvent, scope?: Scope): Promise<void>;
  /** Deletes the editor's event and closes the editor. */
  removeEdited(scope?: Scope): Promise<void>;
  move(o: Occurrence, start: Date, end: Date): Promise<void>;
  makeCalendar(name: string): Promise<CalendarInfo>;
  setAddingSubscription(adding: boolean): void;
  subscriptionAdded(): void;
  unsubscribe(id: string): Promise<void>;
  /** Imports a handed-over file: into the one writable calendar, or after asking which. */
  importHandedOver(ics: string, filename: string): Promise<void>;
  runImport(calendarId: string, ics: string): Promise<void>;
  closeImport(): void;
}

export type CalendarStore = StoreApi<CalendarState & CalendarOperations>;

/** The calendars shown, in the order of the list. */
export const shownIds = (s: Pick<CalendarState, 'calendars' | 'visible'>) => s.calendars.filter((c) => s.visible.has(c.id)).map((c) => c.id);

export const fetchKey = (ids: string[], range: Range, reload: number) => JSON.stringify([ids, range.start.toISOString(), range.end.toISOString(), reload]);

export const writableLocal = (calendars: CalendarInfo[]) => calendars.filter((c) => !c.readOnly && c.source === 'local');

export function createCalendarStore(): CalendarStore {
  // Each answer is expanded once and kept per range: switching back to a
  // range shows what it showed at once, and the fresh answer replaces it
  // only when something changed.
  const cache = new Map<string, Loaded>();
  let loadFailure: string | null = null;
  let request = 0;

  return createStore<CalendarState & CalendarOperations>((set, get) => {
    const showCalendars = (visible: Set<string>) => {
      set({ visible });
      if (get().calendars.length) writeJson(STORAGE_KEYS.calendarVisibleIds, [...visible]);
      get().refresh();
    };
    const changed = () => {
      set((s) => ({ reload: s.reload + 1 }));
      get().refresh();
      announceCalendarChanged();
    };
    // Moves to the range that holds an event, saying whether it could; asking
    // for that range's events is left to the caller, which may have more to ask.
    const focusOn = (event: CalendarEvent) => {
      const start = timeToMs(event.start);
      if (start !== null) set({ focus: new Date(start) });
      return start !== null;
    };

    return {
      calendars: [],
      visible: new Set(),
      view: storedView(),
      narrow: false,
      focus: new Date(),
      search: '',
      error: null,
      editor: null,
      addingSubscription: false,
      importing: null,
      reload: 0,
      loaded: null,

      async loadCalendars(showAll) {
        try {
          const list = await listCalendars();
          const current = get().visible;
          const stored = current.size ? [...current] : readJson<string[]>(STORAGE_KEYS.calendarVisibleIds, [], isStringList);
          const kept = stored.filter((id) => list.some((c) => c.id === id));
          const next = new Set(kept.length ? kept : list.map((c) => c.id));
          for (const c of list) if (showAll?.(c)) next.add(c.id);
          set({ calendars: list });
          showCalendars(next);
          // A new event handed over at start opened before there was a calendar to give it.
          const editor = get().editor;
          if (editor && !editor.original && !editor.calendarId) set({ editor: { ...editor, calendarId: defaultCalendarId(list, next) } });
          return list;
        } catch (e) {
          set({ error: isBackendNotConnected(e) ? 'Calendar backend not connected. Sign in via Keycloak first.' : message(e, 'Failed to load calendars.') });
          return [];
        }
      },

      refresh() {
        const mine = ++request;
        const { calendars, visible, view, focus, reload } = get();
        const range = viewRange(view, focus);
        const shown = calendars.filter((c) => visible.has(c.id));
        const span = { start: range.start.toISOString(), end: range.end.toISOString() };
        const key = fetchKey(shownIds({ calendars, visible }), range, reload);
        const shownFromCache = cache.has(key);
        void Promise.all(
          shown.map((c) =>
            listEvents(c.id, span).then(
              (list) => ({ list: list.map((e) => ({ ...e, calendarId: e.calendarId || c.id })), failure: null as string | null }),
              (e: unknown) => ({ list: [] as CalendarEvent[], failure: `${c.name}: ${message(e, 'Failed to load events.')}` }),
            ),
          ),
        ).then((answers) => {
          const take = () => {
            if (mine !== request) return;
            const events = answers.flatMap((a) => a.list);
            const failure = answers.find((a) => a.failure)?.failure ?? null;
            // The banner of an earlier failed load goes once the events load again.
            const previous = loadFailure;
            loadFailure = failure;
            set((s) => ({ error: s.error !== null && s.error === previous ? failure : (s.error ?? failure) }));
            const known = cache.get(key);
            if (known && sameAnswer(known.events, events)) return set({ loaded: known });
            const report: ExpansionReport = { cut: [] };
            const occurrences = toOccurrences(events, range, report);
            const next: Loaded = { key, range, events, occurrences, cut: [...new Set(report.cut.map((e) => e.summary || '(untitled)'))] };
            // A change shows up under a new reload counter: older answers are of no use.
            for (const [k, v] of cache) if (!k.endsWith(`,${reload}]`) || v.key === key) cache.delete(k);
            if (!failure) cache.set(key, next);
            while (cache.size > CACHED_RANGES) cache.delete(cache.keys().next().value!);
            set({ loaded: next });
          };
          // With the range already on screen from an earlier answer, checking
          // the fresh one waits until the switch has been painted.
          if (shownFromCache) requestAnimationFrame(() => setTimeout(take, 0));
          else take();
        });
      },

      cached: (key) => cache.get(key),

      toggle(id) {
        const next = new Set(get().visible);
        if (!next.delete(id)) next.add(id);
        showCalendars(next);
      },

      setView(view) {
        set({ view });
        if (!get().narrow) writeString(STORAGE_KEYS.calendarView, view);
        get().refresh();
      },

      setNarrow(narrow) {
        if (narrow === get().narrow) return;
        set({ narrow, view: narrow ? NARROW_VIEWS[0]! : storedView() });
        get().refresh();
      },

      setFocus(focus) {
        set({ focus });
        get().refresh();
      },

      step(direction) {
        const { view, focus } = get();
        get().setFocus(stepFocus(view, focus, direction));
      },

      zoom(day, view) {
        set({ focus: day });
        get().setView(view);
      },

      setSearch: (search) => set({ search }),
      setError: (error) => set({ error }),

      openNew(at, prefill) {
        const { calendars, visible } = get();
        set({ editor: newForm(at, defaultCalendarId(calendars, visible), prefill, new Date(), signedInOrganiser()) });
      },

      async openEvent(calendarId, uid, occurrence) {
        try {
          const loaded = occurrence ?? (await getEvent(calendarId, uid));
          if (!loaded) throw new Error();
          if (focusOn(loaded)) get().refresh();
          set({ editor: formFromEvent({ ...loaded, calendarId: loaded.calendarId || calendarId }) });
        } catch {
          set({ error: 'Failed to open event.' });
        }
      },

      openOccurrence(o) {
        // An occurrence of a series carries its own times; the stored series is fetched for everything else.
        if (o.event.recurrenceId) void get().openEvent(o.event.calendarId, o.event.uid, o.event);
        else void get().openEvent(o.event.calendarId, o.event.uid, o.event.etag !== undefined ? o.event : undefined);
      },

      closeEditor: () => set({ editor: null }),

      async save(event, scope) {
        const original = get().editor?.original;
        if (original?.uid && original.etag !== undefined) {
          await updateEvent(original.calendarId, original.uid, scope ? scopedEvent(event, original, scope) : event, scope);
        } else {
          await createEvent(event.calendarId, event);
        }
        set({ editor: null });
        changed();
      },

      async remove(event, scope) {
        await deleteEvent(event.calendarId, event.uid, scope === 'series' ? null : (event.recurrenceId ?? null), scope, event.href ? { href: event.href } : undefined);
        changed();
      },

      async removeEdited(scope) {
        const original = get().editor?.original;
        if (original) await get().remove(original, scope);
        set({ editor: null });
      },

      async move(o, start, end) {
        try {
          if (o.event.rrule && !o.event.recurrenceId) {
            set({ error: 'Open the event to edit the whole series — only individual recurring instances can be dragged.' });
            return;
          }
          const next = movedEvent(o.event, start, end);
          await updateEvent(o.event.calendarId, o.event.uid, next, o.event.recurrenceId ? 'instance' : undefined);
          announceCalendarChanged();
        } catch (e) {
          set({ error: message(e, 'Failed to move event.') });
        } finally {
          set((s) => ({ reload: s.reload + 1 }));
          get().refresh();
        }
      },

      async makeCalendar(name) {
        const made = await createCalendar(name);
        await get().loadCalendars((c) => c.id === made.id);
        return made;
      },

      setAddingSubscription: (adding) => set({ addingSubscription: adding }),

      subscriptionAdded() {
        set({ addingSubscription: false });
        void get().loadCalendars((c) => c.source === 'subscribed');
      },

      async unsubscribe(id) {
        try {
          await removeSubscription(id);
        } catch (e) {
          set({ error: message(e, 'Failed to remove subscription.') });
          return;
        }
        showCalendars(new Set([...get().visible].filter((v) => v !== id)));
        await get().loadCalendars();
      },

      async importHandedOver(ics, filename) {
        const known = get().calendars;
        const list = known.length ? known : await get().loadCalendars();
        const targets = writableLocal(list);
        if (targets.length === 0) set({ error: 'No writeable calendar — open Calendar to add one first.' });
        else if (targets.length === 1) await get().runImport(targets[0]!.id, ics);
        else set({ importing: { ics, filename } });
      },

      async runImport(calendarId, ics) {
        try {
          const result = await importIcs(calendarId, ics);
          if (result.event) {
            focusOn(result.event);
            set({ editor: formFromEvent({ ...result.event, calendarId: result.event.calendarId || calendarId }) });
          }
          changed();
        } catch (e) {
          set({ error: message(e, 'Failed to import .ics file.') });
        }
      },

      closeImport: () => set({ importing: null }),
    };
  });
}
