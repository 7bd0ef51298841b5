// The day and week views: a column of hours per day, where events are
// opened, moved and resized with the pointer and new ones start at a click.
import { memo, useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';
import { usePointerDrag } from '../../shell/ui/usePointerDrag';
import { DRAG_THRESHOLD_PX, draggedTimes, hhmm, HOUR_PX, isoDate, RESIZE_EDGE_PX, sameDay, slotAt, WEEKDAY_NAMES } from './calendarViews';
import { chipTitle, onDay, spanOf, type Occurrence, type ViewProps } from './occurrences';

interface GridProps extends ViewProps {
  days: Date[];
  onMove(o: Occurrence, start: Date, end: Date): void;
}

export const TimeGrid = memo(function TimeGrid({ occurrences, days, colorOf, onOpen, onNew, onMenu, onMove }: GridProps) {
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
      const list = map.get(isoDate(o.start));
      if (list) list.push(o);
      else map.set(isoDate(o.start), [o]);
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
                data-day={isoDate(d)}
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
                {(timedByDay.get(isoDate(d)) ?? []).map((o) => {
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
