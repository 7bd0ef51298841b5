// The one way any part of the page shows a notification. Every accepted
// notification becomes an entry at once (toast and log follow from it); the
// operating system's notification is asked for on the side and never holds
// the entry back.
import { BUILT_IN_APPS } from '../apps/appRegistry';
import { invoke, isNativeShell } from '../bridge';

export type NotificationVariant = 'info' | 'success' | 'error';

export interface CalendarEventTarget {
  kind: 'calendar-event';
  calendarId: string;
  uid: string;
  recurrenceId?: string | null;
}

export interface ChatCallTarget {
  kind: 'chat-call';
  conversationToken: string;
  conversationName?: string;
}

export type NotificationTarget = CalendarEventTarget | ChatCallTarget;

export interface NotificationAction {
  id: string;
  label: string;
  variant?: string;
}

export interface NotificationRequest {
  title: string;
  body: string;
  variant?: NotificationVariant;
  target?: NotificationTarget;
  actions?: NotificationAction[];
}

export interface NotificationEntry {
  id: string;
  title: string;
  body: string;
  variant: NotificationVariant;
  createdAt: string;
  target?: NotificationTarget;
  actions?: NotificationAction[];
}

export const NOTIFICATIONS_CAPABILITY = 'notifications.show';

export type PermissionCheck = (appId: string, capability: string) => Promise<void>;

export function permissionDenied(appId: string, capability: string): Error {
  return new Error(`Permission denied: "${appId}" lacks capability "${capability}"`);
}

const BUILT_IN_IDS = new Set(BUILT_IN_APPS.map((a) => a.id));

/** Until app grants exist, the built-in apps may notify and nobody else. */
const builtInAppsOnly: PermissionCheck = async (appId, capability) => {
  if (!BUILT_IN_IDS.has(appId)) throw permissionDenied(appId, capability);
};

let check: PermissionCheck = builtInAppsOnly;

/** The app-permission registry installs its own check here. */
export function setNotificationPermissionCheck(next: PermissionCheck): void {
  check = next;
}

type Listener = (entry: NotificationEntry) => void;

const entries: NotificationEntry[] = [];
const listeners = new Set<Listener>();

/** A random UUID; pages served over plain http lack randomUUID but not random values. */
export function randomUuid(): string {
  if (typeof crypto.randomUUID === 'function') return crypto.randomUUID();
  const b = crypto.getRandomValues(new Uint8Array(16));
  b[6] = (b[6]! & 0x0f) | 0x40;
  b[8] = (b[8]! & 0x3f) | 0x80;
  const h = Array.from(b, (x) => x.toString(16).padStart(2, '0')).join('');
  return `${h.slice(0, 8)}-${h.slice(8, 12)}-${h.slice(12, 16)}-${h.slice(16, 20)}-${h.slice(20)}`;
}

function newId(): string {
  return `notif-${randomUuid()}`;
}

function variantOf(v: unknown): NotificationVariant {
  return v === 'success' || v === 'error' ? v : 'info';
}

async function show(request: NotificationRequest, senderAppId: string): Promise<NotificationEntry> {
  await check(senderAppId, NOTIFICATIONS_CAPABILITY);
  const entry: NotificationEntry = {
    id: newId(),
    title: String(request.title ?? ''),
    body: String(request.body ?? ''),
    variant: variantOf(request.variant),
    createdAt: new Date().toISOString(),
    ...(request.target ? { target: request.target } : {}),
    ...(request.actions ? { actions: request.actions } : {}),
  };
  if (isNativeShell()) {
    // Best effort: the desktop's own toast and log do not depend on it.
    invoke('native_show_notification', { title: entry.title, body: entry.body }).catch(() => {});
  }
  entries.unshift(entry);
  for (const listener of [...listeners]) {
    try {
      listener(entry);
    } catch {
      // one failing listener must not keep the others from the entry
    }
  }
  return entry;
}

export const notifications = {
  show,
  list: (): NotificationEntry[] => [...entries],
  on(listener: Listener): () => void {
    listeners.add(listener);
    return () => listeners.delete(listener);
  },
};
