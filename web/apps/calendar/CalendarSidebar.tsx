// The Calendar's side bar: "New event", the user's calendars and the
// subscriptions, each with the box that shows or hides it.
import { useState } from 'react';
import { useStore } from 'zustand';
import type { CalendarStore } from './calendarStore';

export const FALLBACK_COLOR = '#3b82f6';

export function CalendarSidebar({ store }: { store: CalendarStore }) {
  const calendars = useStore(store, (s) => s.calendars);
  const visible = useStore(store, (s) => s.visible);
  const { openNew, toggle, setAddingSubscription, unsubscribe } = store.getState();
  const own = calendars.filter((c) => c.source !== 'subscribed');
  const subscribed = calendars.filter((c) => c.source === 'subscribed');
  return (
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
          <RemoveButton onRemove={() => void unsubscribe(c.id)} />
        </div>
      ))}
    </aside>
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
