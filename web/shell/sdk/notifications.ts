// Notifications for apps: the desktop's notifications module, whose check is
// the capability registry's.
import { notifications as desktopNotifications, type NotificationEntry, type NotificationRequest } from '../notifications/notifications';

export type { NotificationEntry, NotificationRequest, NotificationVariant } from '../notifications/notifications';

export const notifications = {
  show: (payload: NotificationRequest, appId: string): Promise<NotificationEntry> => desktopNotifications.show(payload, appId),
  list: (): NotificationEntry[] => desktopNotifications.list(),
  on: (listener: (entry: NotificationEntry) => void): (() => void) => desktopNotifications.on(listener),
};
