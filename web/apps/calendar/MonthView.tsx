// The month view: six weeks of days, each with as many event chips as fit.
import { memo, useLayoutEffect, useRef, useState, type RefObject } from 'react';
import { cellLabel, isoDate, monthChipsShown, monthGrid, WEEKDAY_NAMES } from './calendarViews';
import { chipTitle, onDay, spanOf, type ViewProps } from './occurrences';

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

export const MonthView = memo(function MonthView({ occurrences, focus, today, colorOf, onOpen, onNew, onMenu }: ViewProps & { today: string }) {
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
            <span className={`ow-cal-month__day${isoDate(day) === today ? ' ow-cal-month__day--today' : ''}`}>{cellLabel(day)}</span>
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
