// Short-lived toasts for new notifications: at most five, each for four seconds.
import { useEffect, useRef, useState } from 'react';
import { notifications, type NotificationEntry } from './notifications';
import { DESKTOP_OVERLAY } from '../ui/desktopOverlay';

export const TOAST_MS = 4000;
export const MAX_TOASTS = 5;

interface Toast {
  entry: NotificationEntry;
  timer: ReturnType<typeof setTimeout>;
}

export function Toasts() {
  const [shown, setShown] = useState<NotificationEntry[]>([]);
  const toasts = useRef<Toast[]>([]);
  const dismiss = useRef<(id: string) => void>(() => {});

  useEffect(() => {
    const publish = () => setShown(toasts.current.map((t) => t.entry));
    dismiss.current = (id) => {
      const t = toasts.current.find((x) => x.entry.id === id);
      if (!t) return;
      clearTimeout(t.timer);
      toasts.current = toasts.current.filter((x) => x !== t);
      publish();
    };
    const off = notifications.on((entry) => {
      toasts.current.push({ entry, timer: setTimeout(() => dismiss.current(entry.id), TOAST_MS) });
      // A sixth toast pushes the oldest out, timer and all.
      while (toasts.current.length > MAX_TOASTS) clearTimeout(toasts.current.shift()!.timer);
      publish();
    });
    return () => {
      off();
      for (const t of toasts.current) clearTimeout(t.timer);
      toasts.current = [];
    };
  }, []);

  return (
    <div className="ow-toasts" data-testid="toasts">
      {shown.map((t) => (
        <div key={t.id} className={`ow-toast ow-toast--${t.variant}`} data-testid="toast" role="status" {...DESKTOP_OVERLAY}>
          <span className="ow-toast__bar" />
          <div className="ow-toast__text">
            <div className="ow-toast__title">{t.title}</div>
            <div className="ow-toast__body">{t.body}</div>
          </div>
          <button type="button" className="ow-toast__dismiss" aria-label="Dismiss" onClick={() => dismiss.current(t.id)}>
            ×
          </button>
        </div>
      ))}
    </div>
  );
}
