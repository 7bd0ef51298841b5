// The notification log that the centre lists: newest first, at most 100
// entries, kept across reloads. Storage failures are ignored.
import { create } from 'zustand';
import { readJson, STORAGE_KEYS, writeJson } from '../storage';
import { notifications, type NotificationEntry } from './notifications';

export const LOG_LIMIT = 100;

export interface LoggedNotification extends NotificationEntry {
  read: boolean;
}

function isEntry(v: unknown): v is LoggedNotification {
  if (typeof v !== 'object' || v === null) return false;
  const r = v as Record<string, unknown>;
  return typeof r.id === 'string' && typeof r.title === 'string' && typeof r.body === 'string' && typeof r.createdAt === 'string';
}

/** The stored log; anything unreadable counts as empty. */
export function parseLog(value: unknown): LoggedNotification[] {
  if (!Array.isArray(value)) return [];
  return value
    .filter(isEntry)
    .slice(0, LOG_LIMIT)
    .map((e) => ({ ...e, variant: e.variant === 'success' || e.variant === 'error' ? e.variant : 'info', read: e.read === true }));
}

export function addEntry(log: readonly LoggedNotification[], entry: NotificationEntry): LoggedNotification[] | null {
  if (log.some((e) => e.id === entry.id)) return null;
  return [{ ...entry, read: false }, ...log].slice(0, LOG_LIMIT);
}

export function unreadCount(log: readonly LoggedNotification[]): number {
  return log.reduce((n, e) => n + (e.read ? 0 : 1), 0);
}

/** The bell's badge: the count, "9+" above 9, nothing at zero. */
export function badgeText(unread: number): string | null {
  if (unread <= 0) return null;
  return unread > 9 ? '9+' : String(unread);
}

export function bellTooltip(unread: number): string {
  if (unread <= 0) return 'Notifications';
  return `${unread} unread notification${unread === 1 ? '' : 's'}`;
}

interface LogState {
  entries: LoggedNotification[];
  add(entry: NotificationEntry): void;
  markAllRead(): void;
  dismiss(id: string): void;
  clearAll(): void;
}

export const useNotificationLog = create<LogState>((set, get) => {
  const save = (entries: LoggedNotification[]) => {
    set({ entries });
    writeJson(STORAGE_KEYS.notificationLog, entries);
  };
  return {
    entries: parseLog(readJson<unknown>(STORAGE_KEYS.notificationLog, [])),
    add: (entry) => {
      const next = addEntry(get().entries, entry);
      if (next) save(next);
    },
    markAllRead: () => {
      if (get().entries.every((e) => e.read)) return;
      save(get().entries.map((e) => (e.read ? e : { ...e, read: true })));
    },
    dismiss: (id) => {
      if (!get().entries.some((e) => e.id === id)) return;
      save(get().entries.filter((e) => e.id !== id));
    },
    clearAll: () => {
      if (get().entries.length === 0) return;
      save([]);
    },
  };
});

/** The log's operations for other parts of the page. */
export const notificationLog = {
  list: (): LoggedNotification[] => useNotificationLog.getState().entries,
  unreadCount: (): number => unreadCount(useNotificationLog.getState().entries),
  markAllRead: () => useNotificationLog.getState().markAllRead(),
  dismiss: (id: string) => useNotificationLog.getState().dismiss(id),
  clearAll: () => useNotificationLog.getState().clearAll(),
  /** Called at once with the list, then on every change; returns the removal. */
  subscribe(listener: (entries: LoggedNotification[]) => void): () => void {
    listener(useNotificationLog.getState().entries);
    return useNotificationLog.subscribe((s, prev) => {
      if (s.entries !== prev.entries) listener(s.entries);
    });
  },
};

let feeding = false;

/** One log per page, fed by the notifications module. */
export function startNotificationLog(): void {
  if (feeding) return;
  feeding = true;
  notifications.on((entry) => useNotificationLog.getState().add(entry));
}

/** "just now", "5 min ago", "3h ago", else the date and time in the user's locale. */
export function formatAge(createdAt: string, now: number, locale?: string): string {
  const t = Date.parse(createdAt);
  if (!Number.isFinite(t)) return '';
  const seconds = (now - t) / 1000;
  if (seconds < 60) return 'just now';
  if (seconds < 3600) return `${Math.round(seconds / 60)} min ago`;
  if (seconds < 86400) return `${Math.round(seconds / 3600)}h ago`;
  return new Date(t).toLocaleString(locale, { month: 'short', day: 'numeric', hour: '2-digit', minute: '2-digit' });
}
