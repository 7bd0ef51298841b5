// The one way any part of the page shows a notification. Every accepted
// notification becomes an entry at once (toast and log follow from it); the
// operating system's notification is asked for on the side and never holds
// the entry back.
import { isNativeShell } from '../bridge';
import { invoke } from '../bridge/invoke';
import { randomUuid } from '../sdk/ids';
import { provideNotificationCenter, type NotificationEntry, type NotificationRequest, type NotificationVariant } from '../sdk/notifications';
import { check as sdkCheck } from '../sdk/permissions';

export { randomUuid } from '../sdk/ids';
export type {
  CalendarEventTarget,
  ChatCallTarget,
  NotificationAction,
  NotificationEntry,
  NotificationRequest,
  NotificationTarget,
  NotificationVariant,
} from '../sdk/notifications';

export const NOTIFICATIONS_CAPABILITY = 'notifications.show';

export type PermissionCheck = (appId: string, capability: string) => Promise<void>;

// The capability registry decides; tests and sign-in may put another check in.
let check: PermissionCheck = (appId, capability) => sdkCheck(appId, capability as 'notifications.show');

export function setNotificationPermissionCheck(next: PermissionCheck): void {
  check = next;
}

type Listener = (entry: NotificationEntry) => void;

const entries: NotificationEntry[] = [];
const listeners = new Set<Listener>();

function newId(): string {
  return `notif-${randomUuid()}`;
}

function variantOf(v: unknown): NotificationVariant {
  return v === 'success' || v === 'error' ? v : 'info';
}

async function show(request: NotificationRequest, senderAppId: string): Promise<NotificationEntry> {
  await check(senderAppId, NOTIFICATIONS_CAPABILITY);
  return deliver(request);
}

function deliver(request: NotificationRequest): NotificationEntry {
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
  /** The desktop's own services (sync, sign-in) speak without an app's capability. */
  showFromDesktop: (request: NotificationRequest): NotificationEntry => deliver(request),
  list: (): NotificationEntry[] => [...entries],
  on(listener: Listener): () => void {
    listeners.add(listener);
    return () => listeners.delete(listener);
  },
};

// The SDK sits below this module; apps' notifications reach it through the SDK.
provideNotificationCenter(notifications);
