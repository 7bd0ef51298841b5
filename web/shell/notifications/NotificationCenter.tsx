// The bell in the top bar and the panel it opens: the notification log with
// ages, actions, and links back into the apps.
import { useEffect, useRef, useState, type KeyboardEvent as ReactKeyboardEvent } from 'react';
import { announce, HANDOVER } from '../apps/handover';
import { writeString } from '../storage';
import { useEscapeToClose } from '../ui/useEscapeToClose';
import { DESKTOP_OVERLAY } from '../ui/desktopOverlay';
import { usePressOutside } from '../ui/usePressOutside';
import { openApp } from '../windows/windowStore';
import { acceptCall, callHandled, CHAT_CALL_RINGING_EVENT, declineCall } from './chatCalls';
import { badgeText, bellTooltip, formatAge, unreadCount, useNotificationLog, type LoggedNotification } from './notificationLog';

function openCalendarEvent(entry: LoggedNotification): boolean {
  const t = entry.target;
  if (t?.kind !== 'calendar-event') return false;
  const value = { calendarId: t.calendarId, uid: t.uid, recurrenceId: t.recurrenceId ?? null };
  writeString(HANDOVER.calendarEvent.key, JSON.stringify(value));
  openApp(HANDOVER.calendarEvent.appId);
  announce(HANDOVER.calendarEvent.event, value);
  return true;
}

function Entry({ entry, now, onDone }: { entry: LoggedNotification; now: number; onDone: () => void }) {
  const dismiss = useNotificationLog((s) => s.dismiss);
  const linked = entry.target?.kind === 'calendar-event';
  const activate = () => {
    if (openCalendarEvent(entry)) onDone();
  };
  const runAction = async (actionId: string) => {
    if (entry.target?.kind !== 'chat-call') return;
    const token = entry.target.conversationToken;
    if (actionId === 'accept') acceptCall(token);
    else if (actionId === 'decline') await declineCall(token);
    else return;
    callHandled(token);
    dismiss(entry.id);
    onDone();
  };
  return (
    <div
      className={`ow-notification ow-notification--${entry.variant}${linked ? ' ow-notification--link' : ''}`}
      data-testid="notification-entry"
      role={linked ? 'button' : undefined}
      tabIndex={linked ? 0 : undefined}
      onClick={linked ? activate : undefined}
      onKeyDown={
        linked
          ? (e: ReactKeyboardEvent) => {
              if (e.key === 'Enter' || e.key === ' ') {
                e.preventDefault();
                activate();
              }
            }
          : undefined
      }
    >
      <span className="ow-notification__bar" />
      <div className="ow-notification__text">
        <div className="ow-notification__title">{entry.title}</div>
        <div className="ow-notification__body">{entry.body}</div>
        <div className="ow-notification__age" data-testid="notification-age">{formatAge(entry.createdAt, now)}</div>
        {entry.actions && entry.actions.length > 0 && (
          <div className="ow-notification__actions">
            {entry.actions.map((a) => (
              <button
                key={a.id}
                type="button"
                className={`ow-notification__action ow-notification__action--${a.variant === 'success' ? 'success' : 'error'}`}
                onClick={(e) => {
                  e.stopPropagation();
                  void runAction(a.id);
                }}
              >
                {a.label}
              </button>
            ))}
          </div>
        )}
      </div>
      <button
        type="button"
        className="ow-notification__dismiss"
        title="Dismiss"
        aria-label="Dismiss"
        onClick={(e) => {
          e.stopPropagation();
          dismiss(entry.id);
        }}
      >
        ×
      </button>
    </div>
  );
}

export function NotificationCenter() {
  const entries = useNotificationLog((s) => s.entries);
  const [open, setOpen] = useState(false);
  const [ringing, setRinging] = useState(false);
  const [now, setNow] = useState(() => Date.now());
  const ref = useRef<HTMLDivElement>(null);
  const unread = unreadCount(entries);
  const badge = badgeText(unread);

  useEffect(() => {
    const onRinging = (e: Event) => {
      const r = (e as CustomEvent<{ ringing?: unknown }>).detail?.ringing === true;
      setRinging(r);
      setOpen(r);
    };
    window.addEventListener(CHAT_CALL_RINGING_EVENT, onRinging);
    return () => window.removeEventListener(CHAT_CALL_RINGING_EVENT, onRinging);
  }, []);

  const close = () => setOpen(false);
  usePressOutside(ref, close, { enabled: open });
  useEscapeToClose(close, open);
  useEffect(() => {
    if (!open) return;
    useNotificationLog.getState().markAllRead();
    setNow(Date.now());
  }, [open]);

  // Entries logged while the panel is open are read at once.
  useEffect(() => {
    if (open) useNotificationLog.getState().markAllRead();
  }, [open, entries]);

  const calls = entries.filter((e) => e.target?.kind === 'chat-call');
  const shown = ringing && calls.length > 0 ? calls : entries;

  return (
    <div ref={ref} className="ow-bell" onClick={(e) => e.stopPropagation()}>
      <button
        type="button"
        className={`ow-topbar__button ow-bell__button${unread > 0 ? ' ow-bell__button--unread' : ''}`}
        data-testid="notification-bell"
        title={bellTooltip(unread)}
        aria-label={bellTooltip(unread)}
        aria-expanded={open}
        onClick={() => setOpen((o) => !o)}
      >
        <svg width="14" height="14" viewBox="0 0 16 16" aria-hidden="true">
          <path
            d="M8 1.5a4.5 4.5 0 014.5 4.5v3l1.5 2.5H2L3.5 9V6A4.5 4.5 0 018 1.5zM6.2 13a1.9 1.9 0 003.6 0"
            fill={unread > 0 ? 'var(--color-error)' : 'none'}
            stroke={unread > 0 ? 'var(--color-error)' : 'currentColor'}
            strokeWidth="1.3"
          />
        </svg>
        {badge && <span className="ow-bell__badge" data-testid="notification-badge">{badge}</span>}
      </button>
      {open && (
        <div className="ow-popover ow-notification-panel" data-testid="notification-panel" role="dialog" aria-label="Notifications" {...DESKTOP_OVERLAY}>
          <div className="ow-notification-panel__header">
            <span>{ringing ? 'Incoming call' : 'Notifications'}</span>
            {!ringing && entries.length > 0 && (
              <button type="button" className="ow-link-button" onClick={() => useNotificationLog.getState().clearAll()}>
                Clear all
              </button>
            )}
          </div>
          <div className="ow-notification-panel__list">
            {shown.length === 0 && <div className="ow-muted ow-notification-panel__empty">No notifications</div>}
            {shown.map((entry) => (
              <Entry key={entry.id} entry={entry} now={now} onDone={() => setOpen(false)} />
            ))}
          </div>
        </div>
      )}
    </div>
  );
}
