// The Calendar app: the calendars of the calendar service in day, week,
// month, year and agenda views, the editor, the subscriptions and the
// hand-overs of other apps.
import { memo, useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type ReactNode, type RefObject } from 'react';
import { HANDOVER, postHandover, useHandover } from '../../shell/apps/handover';
import type { AppViewProps } from '../../shell/apps/appRecord';
import {
  addSubscription,
  CALENDAR_CHANGED_EVENT,
  createCalendar,
  createEvent,
  deleteEvent,
  expandOccurrences,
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
import { readJson, readString, STORAGE_KEYS, writeJson, writeString } from '../../shell/storage';
import { openContextMenu, type MenuItem } from '../../shell/ui/ContextMenu';
import { Dialog } from '../../shell/ui/Dialog';
import { usePointerDrag } from '../../shell/ui/usePointerDrag';
import {
  addDays,
  allDayCovers,
  cellLabel,
  DRAG_THRESHOLD_PX,
  draggedTimes,
  hhmm,
  HOUR_PX,
  monthChipsShown,
  monthGrid,
  monthName,
  RESIZE_EDGE_PX,
  sameDay,
  searchMatches,
  slotAt,
  startOfDay,
  stepFocus,
  viewRange,
  viewTitle,
  WEEKDAY_NAMES,
  type CalendarView,
} from './calendarViews';
import { EventEditor } from './EventEditor';
import { defaultCalendarId, formFromEvent, movedEvent, newForm, scopedEvent, type EditorForm, type Prefill, type Scope } from './editorModel';
import './calendar.css';

const DESKTOP_VIEWS: CalendarView[] = ['day', 'week', 'month', 'year'];
const VIEW_LABELS: Record<CalendarView, string> = { day: 'Day', week: 'Week', month: 'Month', year: 'Year', agenda: 'Agenda' };
const FALLBACK_COLOR = '#3b82f6';

const message = (e: unknown, fallback: string) => (e instanceof Error && e.message ? e.message : fallback);
const isStringList = (v: unknown): v is string[] => Array.isArray(v) && v.every((s) => typeof s === 'string');

function storedView(): CalendarView {
  const v = readString(STORAGE_KEYS.calendarView);
  return v && (DESKTOP_VIEWS as string[]).includes(v) ? (v as CalendarView) : 'week';
}

interface Occurrence {
  event: CalendarEvent;
  start: Date;
  end: Date;
  key: string;
}

function toOccurrences(events: CalendarEvent[], range: { start: Date; end: Date }, report?: ExpansionReport): Occurrence[] {
  const seen = new Map<string, number>();
  return expandOccurrences(events, range.start, range.end, report)
    .map((event) => {
      const start = timeToMs(event.start);
      const end = timeToMs(event.end) ?? start;
      if (start === null || end === null) return null;
      // The same occurrence keeps its key in every range, so a view drawn
      // again from a new answer changes only what changed.
      const base = `${event.calendarId}|${event.uid}|${start}`;
      const n = seen.get(base) ?? 0;
      seen.set(base, n + 1);
      return { event, start: new Date(start), end: new Date(end), key: n ? `${base}#${n}` : base };
    })
    .filter((o): o is Occurrence => o !== null)
    .sort((a, b) => a.start.getTime() - b.start.getTime());
}

/** The occurrences of a wider range that fall in `range`: what a narrower view shows before its own answer. */
function within(occurrences: Occurrence[], range: { start: Date; end: Date }): Occurrence[] {
  const from = range.start.getTime();
  const to = range.end.getTime();
  return occurrences.filter((o) => o.start.getTime() < to && (o.end.getTime() > from || o.start.getTime() >= from));
}

interface Loaded {
  /** What was asked: the calendars shown, the range and the reload counter. */
  key: string;
  range: { start: Date; end: Date };
  events: CalendarEvent[];
  occurrences: Occurrence[];
  /** Names of the series that repeat too often to be shown whole. */
  cut: string[];
}

const CACHED_RANGES = 8;

/** Whether two answers hold the same events (a refetch that found nothing new). */
function sameAnswer(a: CalendarEvent[], b: CalendarEvent[]): boolean {
  return a.length === b.length && JSON.stringify(a) === JSON.stringify(b);
}

const isoDay = (d: Date) => `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;

interface DaySpan {
  day: Date;
  from: number;
  to: number;
}

const spanOf = (day: Date): DaySpan => ({ day, from: startOfDay(day).getTime(), to: addDays(startOfDay(day), 1).getTime() });

// A month view asks this for every occurrence in each of its 42 days: the
// day's bounds are worked out once per day, not once per question.
function onDay(o: Occurrence, day: Date | DaySpan): boolean {
  const span = day instanceof Date ? spanOf(day) : day;
  if (o.event.allDay && 'date' in o.event.start && 'date' in o.event.end) return allDayCovers(o.event.start.date, o.event.end.date, span.day);
  return o.start.getTime() < span.to && (o.end.getTime() > span.from || o.start.getTime() >= span.from);
}

function chipTitle(e: CalendarEvent): string {
  const lines = [e.summary || '(untitled)'];
  if (e.location) lines.push(`📍 ${e.location}`);
  const people = e.attendees ?? [];
  if (people.length) {
    const names = people.slice(0, 5).map((a) => a.name || a.email);
    lines.push(`Attendees (${people.length}): ${names.join(', ')}${people.length > 5 ? `, +${people.length - 5} more` : ''}`);
  }
  return lines.join('\n');
}

interface ViewProps {
  occurrences: Occurrence[];
  focus: Date;
  colorOf(calendarId: string): string;
  onOpen(o: Occurrence): void;
  onNew(at: Date): void;
  onMenu(e: React.MouseEvent, o: Occurrence): void;
}

// The month and the time grid are memoised: kept drawn while another view
// shows (see `Kept`), they draw again only when what they show changed.
/** How many chips a month cell shows: measured from the drawn cells, so large text (scale 2) shows fewer whole ones. */
function useMonthChipRoom(grid: RefObject<HTMLDivElement | null>): (total: number) => number {
  const [room, setRoom] = useState<{ space: number; chip: number; more: number } | null>(null);
  useLayoutEffect(() => {
    const el = grid.current;
    if (!el || typeof ResizeObserver === 'undefined') return;
    const measure = () => {
      const cell = el.querySelector<HTMLElement>('.ow-cal-month__cell');
      const day = cell?.querySelector<HTMLElement>('.ow-cal-month__day');
      if (!cell || !day) return;
      const chip = el.querySelector<HTMLElement>('.ow-cal-chip');
      const style = getComputedStyle(cell);
      const space = cell.clientHeight - parseFloat(style.paddingTop || '0') - parseFloat(style.paddingBottom || '0') - day.offsetHeight;
      // A chip's height with its top margin; before one is drawn, the day line's height stands in.
      const chipHeight = chip ? chip.offsetHeight + parseFloat(getComputedStyle(chip).marginTop || '0') : day.offsetHeight + 4;
      setRoom((r) => (r && r.space === space && r.chip === chipHeight ? r : { space, chip: chipHeight, more: day.offsetHeight }));
    };
    measure();
    const observer = new ResizeObserver(measure);
    observer.observe(el);
    return () => observer.disconnect();
  }, [grid]);
  return (total) => (room ? monthChipsShown(total, room.space, room.chip, room.more) : Math.min(total, 3));
}

const MonthView = memo(function MonthView({ occurrences, focus, today, colorOf, onOpen, onNew, onMenu }: ViewProps & { today: string }) {
  const grid = useRef<HTMLDivElement>(null);
  const shown = useMonthChipRoom(grid);
  return (
    <div className="ow-cal-month" data-testid="month-view" ref={grid}>
      {WEEKDAY_NAMES.map((n) => (
        <div key={n} className="ow-cal-month__weekday">
          {n}
        </div>
      ))}
      {monthGrid(focus).map((day) => {
        const span = spanOf(day);
        const list = occurrences.filter((o) => onDay(o, span));
        const count = shown(list.length);
        return (
          <div
            key={day.getTime()}
            className={`ow-cal-month__cell${day.getMonth() !== focus.getMonth() ? ' ow-cal-month__cell--other' : ''}`}
            onClick={() => onNew(new Date(day.getFullYear(), day.getMonth(), day.getDate(), 9))}
          >
            <span className={`ow-cal-month__day${isoDay(day) === today ? ' ow-cal-month__day--today' : ''}`}>{cellLabel(day)}</span>
            {list.slice(0, count).map((o) => (
              <button
                key={o.key}
                type="button"
                className="ow-cal-chip"
                style={{ borderLeftColor: colorOf(o.event.calendarId) }}
                title={chipTitle(o.event)}
                onClick={(e) => (e.stopPropagation(), onOpen(o))}
                onContextMenu={(e) => onMenu(e, o)}
              >
                {o.event.summary || '(untitled)'}
                {o.event.attendees?.length ? ` · ${o.event.attendees.length}` : ''}
              </button>
            ))}
            {list.length > count && <span className="ow-cal-month__more">+{list.length - count} more</span>}
          </div>
        );
      })}
    </div>
  );
});

interface GridProps extends ViewProps {
  days: Date[];
  onMove(o: Occurrence, start: Date, end: Date): void;
}

const TimeGrid = memo(function TimeGrid({ occurrences, days, colorOf, onOpen, onNew, onMenu, onMove }: GridProps) {
  const scroller = useRef<HTMLDivElement>(null);
  const columns = useRef<HTMLDivElement>(null);
  const [now, setNow] = useState(() => new Date());
  const [dragged, setDragged] = useState<{ key: string; dy: number; days: number; mode: 'move' | 'resize' } | null>(null);
  // The grid opens at the working day, once: it stays mounted across view
  // switches and keeps whatever position it was scrolled to.
  useLayoutEffect(() => {
    if (scroller.current) scroller.current.scrollTop = 8 * HOUR_PX - 16;
  }, []);
  useEffect(() => {
    const timer = setInterval(() => setNow(new Date()), 60_000);
    return () => clearInterval(timer);
  }, []);

  // The timed events of each shown day, and one set of handlers per column
  // that finds the event under the pointer: a week can hold hundreds.
  const timedByDay = useMemo(() => {
    const map = new Map<string, Occurrence[]>();
    for (const o of occurrences) {
      if (o.event.allDay) continue;
      const list = map.get(isoDay(o.start));
      if (list) list.push(o);
      else map.set(isoDay(o.start), [o]);
    }
    return map;
  }, [occurrences]);
  const byKey = useMemo(() => new Map(occurrences.map((o) => [o.key, o])), [occurrences]);
  const eventElement = (e: { target: EventTarget }) => (e.target instanceof Element ? e.target.closest<HTMLElement>('.ow-cal-grid__event') : null);
  const eventAt = (e: { target: EventTarget }) => {
    const key = eventElement(e)?.dataset.key;
    return key === undefined ? undefined : byKey.get(key);
  };

  // Moving an event (or, by its lowest pixels, resizing it) on the shared
  // pointer loop; a press that never moves opens it. The event keeps the
  // pointer, so the click that ends the press is the event's, not a new
  // event in the column.
  const drag = usePointerDrag<{ o: Occurrence; mode: 'move' | 'resize'; columnWidth: number; dayIndex: number }>({
    threshold: DRAG_THRESHOLD_PX,
    start: (e) => {
      const o = eventAt(e);
      if (!o) return null;
      e.stopPropagation();
      const box = eventElement(e)!.getBoundingClientRect();
      return {
        o,
        mode: e.clientY >= box.bottom - RESIZE_EDGE_PX ? 'resize' : 'move',
        columnWidth: (columns.current?.getBoundingClientRect().width ?? 700) / days.length,
        dayIndex: days.findIndex((d) => sameDay(d, o.start)),
      };
    },
    move: (g, t) => setDragged({ key: g.o.key, dy: t.dy, days: shiftOf(g, t.dx), mode: g.mode }),
    end: (g, t, moved) => {
      setDragged(null);
      if (!moved) return onOpen(g.o);
      const next = draggedTimes(g.o.start, g.o.end, g.mode, t.dy, shiftOf(g, t.dx));
      onMove(g.o, next.start, next.end);
    },
    cancel: () => setDragged(null),
  });
  const shiftOf = (g: { mode: 'move' | 'resize'; columnWidth: number; dayIndex: number }, dx: number) =>
    g.mode === 'move' ? Math.max(-g.dayIndex, Math.min(days.length - 1 - g.dayIndex, Math.round(dx / g.columnWidth))) : 0;

  return (
    <div className="ow-cal-grid" data-testid="time-grid">
      <div className="ow-cal-grid__head">
        <div className="ow-cal-grid__gutter" />
        {days.map((d) => (
          <div key={d.getTime()} className={`ow-cal-grid__dayname${sameDay(d, now) ? ' ow-cal-grid__dayname--today' : ''}`}>
            {WEEKDAY_NAMES[(d.getDay() + 6) % 7]} {d.getDate()}
          </div>
        ))}
      </div>
      <div className="ow-cal-grid__allday">
        <div className="ow-cal-grid__gutter">all-day</div>
        {days.map((d) => (
          <div key={d.getTime()} className="ow-cal-grid__allday-cell">
            {occurrences
              .filter((o) => o.event.allDay && onDay(o, spanOf(d)))
              .map((o) => (
                <button key={o.key} type="button" className="ow-cal-chip" style={{ borderLeftColor: colorOf(o.event.calendarId) }} title={chipTitle(o.event)} onClick={() => onOpen(o)} onContextMenu={(e) => onMenu(e, o)}>
                  {o.event.summary || '(untitled)'}
                </button>
              ))}
          </div>
        ))}
      </div>
      <div className="ow-cal-grid__scroll" ref={scroller}>
        <div className="ow-cal-grid__body" style={{ height: 24 * HOUR_PX }}>
          <div className="ow-cal-grid__gutter">
            {Array.from({ length: 23 }, (_, h) => (
              <span key={h} className="ow-cal-grid__hour" style={{ top: (h + 1) * HOUR_PX }}>
                {String(h + 1).padStart(2, '0')}:00
              </span>
            ))}
          </div>
          <div className="ow-cal-grid__columns" ref={columns}>
            {days.map((d) => (
              <div
                key={d.getTime()}
                className="ow-cal-grid__column"
                data-day={isoDay(d)}
                onClick={(e) => {
                  if (eventAt(e)) return;
                  onNew(slotAt(d, e.clientY - e.currentTarget.getBoundingClientRect().top));
                }}
                onPointerMove={(e) => {
                  // The lowest pixels of an event resize it: the pointer says so.
                  const el = eventElement(e);
                  if (el) el.classList.toggle('ow-cal-grid__event--edge', e.clientY >= el.getBoundingClientRect().bottom - RESIZE_EDGE_PX);
                }}
                onKeyDown={(e) => {
                  const o = eventAt(e);
                  if (o && e.key === 'Enter') onOpen(o);
                }}
                onContextMenu={(e) => {
                  const o = eventAt(e);
                  if (o) onMenu(e, o);
                }}
              >
                {sameDay(d, now) && <div className="ow-cal-grid__now" style={{ top: ((now.getHours() * 60 + now.getMinutes()) / 60) * HOUR_PX }} />}
                {(timedByDay.get(isoDay(d)) ?? []).map((o) => {
                  const live = dragged?.key === o.key ? draggedTimes(o.start, o.end, dragged.mode, dragged.dy, dragged.days) : null;
                  const start = live?.start ?? o.start;
                  const end = live?.end ?? o.end;
                  // A drag across days shows as a sideways shift of this column's box.
                  const startMin = start.getHours() * 60 + start.getMinutes();
                  const endMin = sameDay(start, end) ? end.getHours() * 60 + end.getMinutes() : 24 * 60;
                  return (
                    <div
                      key={o.key}
                      data-key={o.key}
                      className={`ow-cal-grid__event${live ? ' ow-cal-grid__event--dragging' : ''}`}
                      role="button"
                      tabIndex={0}
                      data-testid="grid-event"
                      title={chipTitle(o.event)}
                      {...drag}
                      style={{
                        top: (startMin / 60) * HOUR_PX,
                        height: Math.max(20, ((Math.min(endMin, 24 * 60) - startMin) / 60) * HOUR_PX),
                        background: colorOf(o.event.calendarId),
                        transform: dragged?.key === o.key ? `translateX(${dragged.days * 100}%)` : undefined,
                      }}
                    >
                      <span className="ow-cal-grid__event-time">{hhmm(start)}</span> {o.event.summary || '(untitled)'}
                    </div>
                  );
                })}
              </div>
            ))}
          </div>
        </div>
      </div>
    </div>
  );
});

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

function YearView({ occurrences, focus, colorOf, onDay: openDay, onMonth }: ViewProps & { onDay(d: Date): void; onMonth(d: Date): void }) {
  const byDay = useMemo(() => {
    const map = new Map<string, Occurrence[]>();
    for (const o of occurrences) {
      for (let d = startOfDay(o.start); d < o.end || sameDay(d, o.start); d = addDays(d, 1)) {
        if (!onDay(o, d)) break;
        const list = map.get(isoDay(d)) ?? [];
        list.push(o);
        map.set(isoDay(d), list);
      }
    }
    return map;
  }, [occurrences]);
  const today = new Date();
  return (
    <div className="ow-cal-year" data-testid="year-view">
      {Array.from({ length: 12 }, (_, m) => {
        const first = new Date(focus.getFullYear(), m, 1);
        return (
          <div key={m} className="ow-cal-year__month">
            <button type="button" className="ow-cal-year__name" onClick={() => onMonth(first)}>
              {monthName(m)}
            </button>
            <div className="ow-cal-year__grid">
              {WEEKDAY_NAMES.map((n) => (
                <span key={n} className="ow-muted">
                  {n[0]}
                </span>
              ))}
              {monthGrid(first).map((d) => {
                if (d.getMonth() !== m) return <span key={d.getTime()} />;
                const list = byDay.get(isoDay(d)) ?? [];
                return (
                  <button
                    key={d.getTime()}
                    type="button"
                    className={`ow-cal-year__day${sameDay(d, today) ? ' ow-cal-year__day--today' : ''}`}
                    title={list.length ? `${list.length} ${list.length === 1 ? 'event' : 'events'}` : undefined}
                    onClick={() => openDay(d)}
                  >
                    {d.getDate()}
                    {list.length > 0 && <i className="ow-cal-year__dot" style={{ background: colorOf(list[0]!.event.calendarId) }} />}
                  </button>
                );
              })}
            </div>
          </div>
        );
      })}
    </div>
  );
}

function AgendaView({ occurrences, focus, onOpen, onMenu }: ViewProps) {
  const from = startOfDay(focus);
  const groups = new Map<string, { day: Date; list: Occurrence[] }>();
  for (const o of occurrences) {
    if (o.end <= from && o.start < from) continue;
    const day = o.start < from ? from : startOfDay(o.start);
    const g = groups.get(isoDay(day)) ?? { day, list: [] };
    g.list.push(o);
    groups.set(isoDay(day), g);
  }
  const today = new Date();
  if (groups.size === 0) return <p className="ow-cal-empty">No upcoming events.</p>;
  return (
    <div className="ow-cal-agenda" data-testid="agenda-view">
      {[...groups.values()].map(({ day, list }) => {
        const label = day.toLocaleDateString('en-US', { weekday: 'long', month: 'long', day: 'numeric' });
        return (
          <section key={day.getTime()}>
            <h3>{sameDay(day, today) ? `Today · ${label}` : label}</h3>
            {list.map((o) => (
              <button key={o.key} type="button" className="ow-cal-agenda__line" onClick={() => onOpen(o)} onContextMenu={(e) => onMenu(e, o)}>
                <span className="ow-cal-agenda__time">{o.event.allDay ? 'All day' : hhmm(o.start)}</span>
                <span>{o.event.summary || '(No title)'}</span>
                {o.event.location && <span className="ow-muted">{o.event.location}</span>}
              </button>
            ))}
          </section>
        );
      })}
    </div>
  );
}

function SubscriptionDialog({ onAdded, onClose }: { onAdded(): void; onClose(): void }) {
  const [name, setName] = useState('');
  const [url, setUrl] = useState('');
  const [color, setColor] = useState('#888888');
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const submit = async () => {
    if (!name.trim()) return setError('Name is required.');
    if (!url.trim()) return setError('Feed URL is required.');
    if (!/^(https?|webcals?):\/\//i.test(url.trim())) return setError('Feed URL must start with http://, https://, webcal://, or webcals://');
    setBusy(true);
    try {
      await addSubscription({ name: name.trim(), feedUrl: url.trim(), color });
      onAdded();
    } catch (e) {
      setError(message(e, 'Failed to add subscription.'));
      setBusy(false);
    }
  };
  return (
    <Dialog
      title="Add a subscription"
      onClose={onClose}
      onSubmit={() => void submit()}
      className="ow-cal-editor ow-cal-editor--small"
      bodyClassName="ow-cal-editor__body"
      buttons={
        <>
          <span className="ow-cal-editor__spacer" />
          <button type="button" onClick={onClose}>
            Cancel
          </button>
          <button type="submit" className="ow-cal-editor__primary" disabled={busy}>
            {busy ? 'Adding…' : 'Add subscription'}
          </button>
        </>
      }
    >
      <label>
        Name
        <input value={name} onChange={(e) => setName(e.target.value)} />
      </label>
      <label>
        Feed URL
        <input value={url} onChange={(e) => setUrl(e.target.value)} />
      </label>
      <label>
        Colour
        <input type="color" value={color} onChange={(e) => setColor(e.target.value)} />
      </label>
      {error && <p className="ow-cal-editor__error">{error}</p>}
    </Dialog>
  );
}

function ImportDialog({ filename, calendars, onImport, onClose }: { filename: string; calendars: CalendarInfo[]; onImport(id: string): Promise<void>; onClose(): void }) {
  const [choice, setChoice] = useState(() => (calendars.find((c) => /personal|primary/i.test(c.name)) ?? calendars[0])?.id ?? '');
  const [busy, setBusy] = useState(false);
  return (
    <Dialog
      title={`Importing ${filename}`}
      onClose={onClose}
      className="ow-cal-editor ow-cal-editor--small"
      bodyClassName="ow-cal-editor__body"
      buttons={
        <>
          <span className="ow-cal-editor__spacer" />
          <button type="button" onClick={onClose}>
            Cancel
          </button>
          <button type="button" className="ow-cal-editor__primary" disabled={busy} onClick={() => (setBusy(true), void onImport(choice).finally(onClose))}>
            {busy ? 'Importing…' : 'Import'}
          </button>
        </>
      }
    >
      <label>
        Calendar
        <select value={choice} onChange={(e) => setChoice(e.target.value)}>
          {calendars.map((c) => (
            <option key={c.id} value={c.id}>
              {c.name}
            </option>
          ))}
        </select>
      </label>
    </Dialog>
  );
}

function RemoveButton({ onRemove }: { onRemove(): void }) {
  const [armed, setArmed] = useState(false);
  return (
    <button
      type="button"
      className="ow-cal-side__remove"
      title={armed ? 'Click again to confirm removal' : 'Remove'}
      onClick={() => (armed ? onRemove() : setArmed(true))}
      onBlur={() => setArmed(false)}
    >
      {armed ? 'Remove?' : '×'}
    </button>
  );
}

export default function CalendarApp(_props: AppViewProps) {
  const [calendars, setCalendars] = useState<CalendarInfo[]>([]);
  const [visible, setVisible] = useState<Set<string>>(new Set());
  const [view, setView] = useState<CalendarView>(storedView);
  const [focus, setFocus] = useState(() => new Date());
  const [search, setSearch] = useState('');
  const [error, setError] = useState<string | null>(null);
  const [editor, setEditor] = useState<EditorForm | null>(null);
  const [addingSubscription, setAddingSubscription] = useState(false);
  const [importing, setImporting] = useState<{ ics: string; filename: string } | null>(null);
  const [reload, setReload] = useState(0);
  const loadFailure = useRef<string | null>(null);
  const range = useMemo(() => viewRange(view, focus), [view, focus]);

  const loadCalendars = useCallback(async (showAll?: (c: CalendarInfo) => boolean) => {
    try {
      const list = await listCalendars();
      setCalendars(list);
      setVisible((current) => {
        const stored = current.size ? [...current] : readJson<string[]>(STORAGE_KEYS.calendarVisibleIds, [], isStringList);
        const kept = stored.filter((id) => list.some((c) => c.id === id));
        const next = new Set(kept.length ? kept : list.map((c) => c.id));
        for (const c of list) if (showAll?.(c)) next.add(c.id);
        return next;
      });
      return list;
    } catch (e) {
      setError(isBackendNotConnected(e) ? 'Calendar backend not connected. Sign in via Keycloak first.' : message(e, 'Failed to load calendars.'));
      return [];
    }
  }, []);

  useEffect(() => void loadCalendars(), [loadCalendars]);
  useEffect(() => void writeString(STORAGE_KEYS.calendarView, view), [view]);
  useEffect(() => {
    if (calendars.length) writeJson(STORAGE_KEYS.calendarVisibleIds, [...visible]);
  }, [visible, calendars.length]);

  // Each answer is expanded once and kept per range: switching back to a
  // range shows what it showed at once, and the fresh answer replaces it
  // only when something changed.
  const cache = useRef(new Map<string, Loaded>());
  const [loaded, setLoaded] = useState<Loaded | null>(null);
  const shownIds = useMemo(() => calendars.filter((c) => visible.has(c.id)).map((c) => c.id), [calendars, visible]);
  const fetchKey = useMemo(() => JSON.stringify([shownIds, range.start.toISOString(), range.end.toISOString(), reload]), [shownIds, range, reload]);
  useEffect(() => {
    let live = true;
    const shown = calendars.filter((c) => visible.has(c.id));
    const span = { start: range.start.toISOString(), end: range.end.toISOString() };
    const key = fetchKey;
    const shownFromCache = cache.current.has(key);
    void Promise.all(
      shown.map((c) =>
        listEvents(c.id, span).then(
          (list) => ({ list: list.map((e) => ({ ...e, calendarId: e.calendarId || c.id })), failure: null as string | null }),
          (e: unknown) => ({ list: [] as CalendarEvent[], failure: `${c.name}: ${message(e, 'Failed to load events.')}` }),
        ),
      ),
    ).then((answers) => {
      const take = () => {
        const events = answers.flatMap((a) => a.list);
        const failure = answers.find((a) => a.failure)?.failure ?? null;
        if (!live) return;
        // The banner of an earlier failed load goes once the events load again.
        const previous = loadFailure.current;
        loadFailure.current = failure;
        setError((current) => (current !== null && current === previous ? failure : (current ?? failure)));
        const known = cache.current.get(key);
        if (known && sameAnswer(known.events, events)) return setLoaded(known);
        const report: ExpansionReport = { cut: [] };
        const occurrences = toOccurrences(events, range, report);
        const next: Loaded = { key, range, events, occurrences, cut: [...new Set(report.cut.map((e) => e.summary || '(untitled)'))] };
        // A change shows up under a new reload counter: older answers are of no use.
        for (const [k, v] of cache.current) if (!k.endsWith(`,${reload}]`) || v.key === key) cache.current.delete(k);
        if (!failure) cache.current.set(key, next);
        while (cache.current.size > CACHED_RANGES) cache.current.delete(cache.current.keys().next().value!);
        setLoaded(next);
      };
      // With the range already on screen from an earlier answer, checking
      // the fresh one waits until the switch has been painted.
      if (shownFromCache) requestAnimationFrame(() => setTimeout(take, 0));
      else take();
    });
    return () => {
      live = false;
    };
  }, [calendars, visible, range, reload, fetchKey]);

  // Until the range's own answer is in, the previous answer stands in for
  // it, cut to the range (complete when the previous range held this one).
  const current = useMemo(() => {
    const cached = cache.current.get(fetchKey);
    if (cached) return cached.occurrences;
    if (!loaded) return [];
    if (loaded.key === fetchKey) return loaded.occurrences;
    // A calendar just hidden leaves at once.
    const shown = new Set(shownIds);
    return within(loaded.occurrences, range).filter((o) => shown.has(o.event.calendarId));
  }, [loaded, range, fetchKey, shownIds]);
  const occurrences = useMemo(
    () => (search.trim() ? current.filter((o) => searchMatches(search, [o.event.summary, o.event.location, o.event.description])) : current),
    [current, search],
  );
  const colors = useMemo(() => new Map(calendars.map((c) => [c.id, c.color || FALLBACK_COLOR])), [calendars]);
  const colorOf = useCallback((id: string) => colors.get(id) ?? FALLBACK_COLOR, [colors]);
  const changed = () => {
    setReload((n) => n + 1);
    window.dispatchEvent(new CustomEvent(CALENDAR_CHANGED_EVENT));
  };

  const openNew = (at: Date | null, prefill?: Prefill) => setEditor(newForm(at, defaultCalendarId(calendars, visible), prefill));
  const openEvent = async (calendarId: string, uid: string, occurrence?: CalendarEvent) => {
    try {
      const loaded = occurrence ?? (await getEvent(calendarId, uid));
      if (!loaded) throw new Error();
      const start = timeToMs(loaded.start);
      if (start !== null) setFocus(new Date(start));
      setEditor(formFromEvent({ ...loaded, calendarId: loaded.calendarId || calendarId }));
    } catch {
      setError('Failed to open event.');
    }
  };
  const openOccurrence = (o: Occurrence) => {
    // An occurrence of a series carries its own times; the stored series is fetched for everything else.
    if (o.event.recurrenceId) void openEvent(o.event.calendarId, o.event.uid, o.event);
    else void openEvent(o.event.calendarId, o.event.uid, o.event.etag !== undefined ? o.event : undefined);
  };

  const remove = async (event: CalendarEvent, scope?: Scope) => {
    await deleteEvent(event.calendarId, event.uid, scope === 'series' ? null : (event.recurrenceId ?? null), scope, event.href ? { href: event.href } : undefined);
    changed();
  };

  const eventMenu = (e: React.MouseEvent, o: Occurrence) => {
    const writable = !calendars.find((c) => c.id === o.event.calendarId)?.readOnly;
    const run = (scope?: Scope) => void remove(o.event, scope).catch((err: unknown) => setError(message(err, 'Failed to delete.')));
    const items: MenuItem[] = [{ label: 'Open…', action: () => openOccurrence(o) }];
    if (writable) {
      if (o.event.recurrenceId) items.push({ label: 'Delete this event only', danger: true, action: () => run('instance') }, { label: 'Delete all events', danger: true, action: () => run('series') });
      else items.push({ label: 'Delete', danger: true, action: () => run() });
    }
    openContextMenu(e, items);
  };

  const move = async (o: Occurrence, start: Date, end: Date) => {
    try {
      if (o.event.rrule && !o.event.recurrenceId) {
        setError('Open the event to edit the whole series — only individual recurring instances can be dragged.');
        return;
      }
      const next = movedEvent(o.event, start, end);
      await updateEvent(o.event.calendarId, o.event.uid, next, o.event.recurrenceId ? 'instance' : undefined);
      window.dispatchEvent(new CustomEvent(CALENDAR_CHANGED_EVENT));
    } catch (e) {
      setError(message(e, 'Failed to move event.'));
    } finally {
      setReload((n) => n + 1);
    }
  };

  const save = async (event: CalendarEvent, scope?: Scope) => {
    const original = editor?.original;
    if (original?.uid && original.etag !== undefined) {
      await updateEvent(original.calendarId, original.uid, scope ? scopedEvent(event, original, scope) : event, scope);
    } else {
      await createEvent(event.calendarId, event);
    }
    setEditor(null);
    changed();
  };

  const runImport = async (calendarId: string, ics: string) => {
    try {
      const result = await importIcs(calendarId, ics);
      changed();
      if (result.event) {
        const start = timeToMs(result.event.start);
        if (start !== null) setFocus(new Date(start));
        setEditor(formFromEvent({ ...result.event, calendarId: result.event.calendarId || calendarId }));
      }
    } catch (e) {
      setError(message(e, 'Failed to import .ics file.'));
    }
  };

  const writableLocal = calendars.filter((c) => !c.readOnly && c.source === 'local');
  const calendarsRef = useRef(calendars);
  calendarsRef.current = calendars;

  useHandover(HANDOVER.calendarEvent, (value) => {
    const v = value as { uid?: unknown; calendarId?: unknown } | null;
    if (v && typeof v.uid === 'string' && typeof v.calendarId === 'string') void openEvent(v.calendarId, v.uid);
  });
  useHandover(HANDOVER.calendarIcsImport, (value) => {
    const v = value as { ics?: unknown; filename?: unknown } | null;
    if (!v || typeof v.ics !== 'string') return;
    const ics = v.ics;
    const filename = typeof v.filename === 'string' ? v.filename : 'event.ics';
    void (calendarsRef.current.length ? Promise.resolve(calendarsRef.current) : loadCalendars()).then((list) => {
      const targets = list.filter((c) => !c.readOnly && c.source === 'local');
      if (targets.length === 0) setError('No writeable calendar — open Calendar to add one first.');
      else if (targets.length === 1) void runImport(targets[0]!.id, ics);
      else setImporting({ ics, filename });
    });
  });
  useHandover(HANDOVER.calendarMailPrefill, (value) => {
    const v = value as { summary?: unknown; description?: unknown; attendees?: unknown } | null;
    if (!v) return;
    const attendees = Array.isArray(v.attendees)
      ? v.attendees.filter((a): a is { email: string; name?: string } => typeof a === 'object' && a !== null && typeof (a as { email?: unknown }).email === 'string')
      : [];
    openNew(null, {
      ...(typeof v.summary === 'string' ? { summary: v.summary } : {}),
      ...(typeof v.description === 'string' ? { description: v.description } : {}),
      attendees,
    });
  });

  const own = calendars.filter((c) => c.source !== 'subscribed');
  const subscribed = calendars.filter((c) => c.source === 'subscribed');
  const toggle = (id: string) =>
    setVisible((v) => {
      const next = new Set(v);
      if (!next.delete(id)) next.add(id);
      return next;
    });
  // The views get handlers that stay the same from render to render (they
  // call the latest ones), so a kept view shown again with the same events
  // does not draw again.
  const latest = useRef({ openOccurrence, openNew, eventMenu, move });
  latest.current = { openOccurrence, openNew, eventMenu, move };
  const handlers = useMemo(
    () => ({
      onOpen: (o: Occurrence) => latest.current.openOccurrence(o),
      onNew: (at: Date) => latest.current.openNew(at),
      onMenu: (e: React.MouseEvent, o: Occurrence) => latest.current.eventMenu(e, o),
      onMove: (o: Occurrence, start: Date, end: Date) => void latest.current.move(o, start, end),
    }),
    [],
  );
  const gridDays = useRef<Date[]>([]);
  if (view === 'day' || view === 'week') {
    const days = view === 'day' ? [startOfDay(focus)] : Array.from({ length: 7 }, (_, i) => addDays(range.start, i));
    if (!sameDays(days, gridDays.current)) gridDays.current = days;
  }
  const today = isoDay(new Date());
  const viewProps: ViewProps = { occurrences, focus, colorOf, onOpen: handlers.onOpen, onNew: handlers.onNew, onMenu: handlers.onMenu };

  return (
    <div className="ow-cal" data-testid="calendar-app">
      <aside className="ow-cal-side">
        <button type="button" className="ow-cal-editor__primary" onClick={() => openNew(null)}>
          New event
        </button>
        <h3>Calendars</h3>
        {own.length === 0 && <p className="ow-muted">No calendars found.</p>}
        {own.map((c) => (
          <label key={c.id} className="ow-cal-side__row">
            <input type="checkbox" checked={visible.has(c.id)} onChange={() => toggle(c.id)} />
            <i className="ow-cal-side__swatch" style={{ background: c.color || FALLBACK_COLOR }} />
            <span>{c.name}</span>
          </label>
        ))}
        <h3 className="ow-cal-side__heading">
          Subscriptions
          <button type="button" title="Add a subscription" aria-label="Add a subscription" onClick={() => setAddingSubscription(true)}>
            +
          </button>
        </h3>
        {subscribed.length === 0 && <p className="ow-muted">No subscriptions yet.</p>}
        {subscribed.map((c) => (
          <div key={c.id} className="ow-cal-side__row">
            <input type="checkbox" aria-label={c.name} checked={visible.has(c.id)} onChange={() => toggle(c.id)} />
            <i className="ow-cal-side__swatch" style={{ background: c.color || FALLBACK_COLOR }} />
            <span title={c.feedUrl}>{c.name}</span>
            <RemoveButton
              onRemove={() =>
                void removeSubscription(c.id).then(
                  async () => {
                    setVisible((v) => new Set([...v].filter((id) => id !== c.id)));
                    await loadCalendars();
                  },
                  (e: unknown) => setError(message(e, 'Failed to remove subscription.')),
                )
              }
            />
          </div>
        ))}
      </aside>
      <main className="ow-cal-main">
        <div className="ow-cal-toolbar">
          <button type="button" onClick={() => setFocus(new Date())}>
            Today
          </button>
          <button type="button" aria-label="Previous" onClick={() => setFocus((f) => stepFocus(view, f, -1))}>
            ‹
          </button>
          <button type="button" aria-label="Next" onClick={() => setFocus((f) => stepFocus(view, f, 1))}>
            ›
          </button>
          <h2 data-testid="calendar-title">{viewTitle(view, focus)}</h2>
          <input type="search" aria-label="Search events" placeholder="Search" value={search} onChange={(e) => setSearch(e.target.value)} />
          <div className="ow-cal-toolbar__views" role="group" aria-label="View">
            {[...DESKTOP_VIEWS, 'agenda' as const].map((v) => (
              <button key={v} type="button" aria-pressed={view === v} onClick={() => setView(v)}>
                {VIEW_LABELS[v]}
              </button>
            ))}
          </div>
        </div>
        {loaded?.key === fetchKey && loaded.cut.length > 0 && (
          <div className="ow-cal-banner" role="status" data-testid="calendar-cut">
            {`Too many occurrences to show: only the first ones of ${loaded.cut.map((n) => `“${n}”`).join(', ')} are shown here.`}
          </div>
        )}
        {error && (
          <div className="ow-cal-banner" role="alert">
            {error}
            <button type="button" aria-label="Dismiss" onClick={() => setError(null)}>
              ×
            </button>
          </div>
        )}
        <div className="ow-cal-views">
          <Kept active={view === 'month'}>
            <MonthView {...viewProps} today={today} />
          </Kept>
          <Kept active={view === 'week' || view === 'day'}>
            <TimeGrid {...viewProps} days={gridDays.current} onMove={handlers.onMove} />
          </Kept>
          {view === 'year' && (
            <div className="ow-cal-view ow-cal-view--active">
              <YearView {...viewProps} onDay={(d) => (setFocus(d), setView('day'))} onMonth={(d) => (setFocus(d), setView('month'))} />
            </div>
          )}
          {view === 'agenda' && (
            <div className="ow-cal-view ow-cal-view--active">
              <AgendaView {...viewProps} />
            </div>
          )}
        </div>
      </main>
      {editor && (
        <EventEditor
          key={editor.original?.uid ?? 'new'}
          form={editor}
          calendars={calendars}
          onSave={save}
          onDelete={async (scope) => {
            if (editor.original) await remove(editor.original, scope);
            setEditor(null);
          }}
          onClose={() => setEditor(null)}
          onJoinCall={(room) => postHandover(HANDOVER.chatCall, { conversationName: room })}
          onCreateCalendar={async (name) => {
            const made = await createCalendar(name);
            await loadCalendars((c) => c.id === made.id);
            return made;
          }}
        />
      )}
      {addingSubscription && (
        <SubscriptionDialog
          onClose={() => setAddingSubscription(false)}
          onAdded={() => {
            setAddingSubscription(false);
            void loadCalendars((c) => c.source === 'subscribed');
          }}
        />
      )}
      {importing && writableLocal.length > 1 && (
        <ImportDialog filename={importing.filename} calendars={writableLocal} onImport={(id) => runImport(id, importing.ics)} onClose={() => setImporting(null)} />
      )}
    </div>
  );
}
