// Notifications for apps. The desktop's notification centre, which checks the
// capability and keeps the entries, sits above the SDK and hands itself over
// as it loads; these are the shapes both sides agree on.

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

/** What the SDK asks of the desktop's notification centre. */
export interface NotificationCenter {
  show(payload: NotificationRequest, appId: string): Promise<NotificationEntry>;
  list(): NotificationEntry[];
  on(listener: (entry: NotificationEntry) => void): () => void;
}

let center: NotificationCenter | null = null;

export function provideNotificationCenter(next: NotificationCenter): void {
  center = next;
}

function current(): NotificationCenter {
  if (!center) throw new Error('The notification centre has not started.');
  return center;
}

export const notifications = {
  show: async (payload: NotificationRequest, appId: string): Promise<NotificationEntry> => current().show(payload, appId),
  list: (): NotificationEntry[] => current().list(),
  on: (listener: (entry: NotificationEntry) => void): (() => void) => current().on(listener),
};
