// The year view (twelve small months with a dot on days with events) and
// the agenda (the coming events, day by day).
import { useMemo } from 'react';
import { addDays, hhmm, isoDate, monthGrid, monthName, sameDay, startOfDay, WEEKDAY_NAMES } from './calendarViews';
import { onDay, type Occurrence, type ViewProps } from './occurrences';

export function YearView({ occurrences, focus, colorOf, onDay: openDay, onMonth }: ViewProps & { onDay(d: Date): void; onMonth(d: Date): void }) {
  const byDay = useMemo(() => {
    const map = new Map<string, Occurrence[]>();
    for (const o of occurrences) {
      for (let d = startOfDay(o.start); d < o.end || sameDay(d, o.start); d = addDays(d, 1)) {
        if (!onDay(o, d)) break;
        const list = map.get(isoDate(d)) ?? [];
        list.push(o);
        map.set(isoDate(d), list);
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
                const list = byDay.get(isoDate(d)) ?? [];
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

export function AgendaView({ occurrences, focus, onOpen, onMenu }: ViewProps) {
  const from = startOfDay(focus);
  const groups = new Map<string, { day: Date; list: Occurrence[] }>();
  for (const o of occurrences) {
    if (o.end <= from && o.start < from) continue;
    const day = o.start < from ? from : startOfDay(o.start);
    const g = groups.get(isoDate(day)) ?? { day, list: [] };
    g.list.push(o);
    groups.set(isoDate(day), g);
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
