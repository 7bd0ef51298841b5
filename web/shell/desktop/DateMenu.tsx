// The popover under the clock: a day to look at, its month, and its events.
import { useEffect, useMemo, useRef, useState } from 'react';
import { errorMessage } from '../bridge';
import { useEscapeToClose } from '../ui/useEscapeToClose';
import { DESKTOP_OVERLAY } from '../ui/desktopOverlay';
import { usePressOutside } from '../ui/usePressOutside';
import { addDays, eventOnDay, eventTimeRange, formatDayLine, formatMonthLine, monthGrid, sameDay, startOfDay, type DayEvent } from './clock';
import { CalendarNotConnectedError, listDayEvents } from './calendarEvents';

type Loaded = { state: 'loading' } | { state: 'error'; message: string } | { state: 'ready'; events: DayEvent[] };

const DAY_NAMES = ['Mo', 'Tu', 'We', 'Th', 'Fr', 'Sa', 'Su'];

export function DateMenu({ now, onClose }: { now: Date; onClose: () => void }) {
  const [selected, setSelected] = useState(() => startOfDay(now));
  const [month, setMonth] = useState(() => ({ year: now.getFullYear(), month: now.getMonth() }));
  const [loaded, setLoaded] = useState<Loaded>({ state: 'loading' });
  const ref = useRef<HTMLDivElement>(null);
  const days = useMemo(() => monthGrid(month.year, month.month), [month]);

  const choose = (d: Date) => {
    setSelected(startOfDay(d));
    // Staying in the shown month keeps its events; another month loads its own.
    setMonth((m) => (m.year === d.getFullYear() && m.month === d.getMonth() ? m : { year: d.getFullYear(), month: d.getMonth() }));
  };

  useEffect(() => {
    let live = true;
    setLoaded({ state: 'loading' });
    const from = days[0]!;
    const to = addDays(days[days.length - 1]!, 1);
    listDayEvents(from, to).then(
      (events) => live && setLoaded({ state: 'ready', events: [...events].sort((a, b) => a.start.getTime() - b.start.getTime()) }),
      (error) => live && setLoaded({ state: 'error', message: error instanceof CalendarNotConnectedError ? error.message : errorMessage(error) }),
    );
    return () => {
      live = false;
    };
  }, [days]);

  usePressOutside(ref, onClose, { ignore: '[data-date-menu-toggle]' });
  useEscapeToClose(onClose);

  const events = loaded.state === 'ready' ? loaded.events : [];
  const dayEvents = events.filter((e) => eventOnDay(e, selected));
  const shiftMonth = (by: number) => setMonth((m) => ({ year: new Date(m.year, m.month + by, 1).getFullYear(), month: new Date(m.year, m.month + by, 1).getMonth() }));

  return (
    <div ref={ref} className="ow-popover ow-date-menu" data-testid="date-menu" role="dialog" aria-label="Date" {...DESKTOP_OVERLAY} onClick={(e) => e.stopPropagation()}>
      <div className="ow-date-menu__line">
        <button type="button" aria-label="Previous day" onClick={() => choose(addDays(selected, -1))}>‹</button>
        <button type="button" className="ow-date-menu__day" data-testid="date-menu-day" onClick={() => choose(now)}>
          {formatDayLine(selected)}
        </button>
        <button type="button" aria-label="Next day" onClick={() => choose(addDays(selected, 1))}>›</button>
      </div>
      <div className="ow-date-menu__line">
        <button type="button" aria-label="Previous month" onClick={() => shiftMonth(-1)}>‹</button>
        <span data-testid="date-menu-month">{formatMonthLine(month.year, month.month)}</span>
        <button type="button" aria-label="Next month" onClick={() => shiftMonth(1)}>›</button>
      </div>
      <div className="ow-date-menu__grid" role="grid">
        {DAY_NAMES.map((n) => (
          <span key={n} className="ow-date-menu__head">{n}</span>
        ))}
        {days.map((d) => {
          const classes = ['ow-date-menu__cell'];
          if (d.getMonth() !== month.month) classes.push('ow-date-menu__cell--other');
          if (sameDay(d, now)) classes.push('ow-date-menu__cell--today');
          if (sameDay(d, selected)) classes.push('ow-date-menu__cell--selected');
          return (
            <button key={d.getTime()} type="button" className={classes.join(' ')} aria-label={d.toDateString()} onClick={() => choose(d)}>
              {d.getDate()}
              {events.some((e) => eventOnDay(e, d)) && <span className="ow-date-menu__dot" />}
            </button>
          );
        })}
      </div>
      <div className="ow-date-menu__events">
        <div className="ow-date-menu__title">Events</div>
        {loaded.state === 'loading' && <div className="ow-muted">Loading…</div>}
        {loaded.state === 'error' && <div className="ow-muted" data-testid="date-menu-message">{loaded.message}</div>}
        {loaded.state === 'ready' && dayEvents.length === 0 && <div className="ow-muted">No events.</div>}
        {dayEvents.map((e, i) => (
          <div key={i} className="ow-date-menu__event">
            <span className="ow-date-menu__event-dot" style={{ background: e.calendarColor }} />
            <span className="ow-date-menu__event-time">{eventTimeRange(e, selected)}</span>
            <span className="ow-date-menu__event-summary">{e.summary.trim() || '(no title)'}</span>
          </div>
        ))}
      </div>
    </div>
  );
}
