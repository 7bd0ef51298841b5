// The reminder scheduler as the desktop mounts it: the page's clock and
// timers, its notification permission, and the fired keys in local storage.
import { readJson, readString, STORAGE_KEYS, writeJson, writeString } from '../storage';
import { CALENDAR_CHANGED_EVENT, listCalendars, listEvents } from './calendarService';
import { createReminderScheduler, PASS_INTERVAL_MS, type InAppReminder } from './reminders';

function notificationApi(): typeof Notification | null {
  return typeof Notification === 'undefined' ? null : Notification;
}

const isStringList = (v: unknown): v is string[] => Array.isArray(v) && v.every((s) => typeof s === 'string');

/** Starts the reminders; returns the function that stops them. */
export function startReminders(notify: (reminder: InAppReminder) => void): () => void {
  const api = notificationApi();
  if (api && api.permission === 'default' && readString(STORAGE_KEYS.notificationPermissionAsked) === null) {
    writeString(STORAGE_KEYS.notificationPermissionAsked, '1');
    try {
      void Promise.resolve(api.requestPermission()).catch(() => undefined);
    } catch {
      // older engines without a promise; the answer arrives or not
    }
  }
  const scheduler = createReminderScheduler({
    now: () => Date.now(),
    setTimer: (run, ms) => setTimeout(run, ms),
    clearTimer: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
    listCalendars,
    listEvents,
    notify,
    systemNotify: (title, body, tag) => {
      const n = notificationApi();
      if (n && n.permission === 'granted') new n(title, { body, tag });
    },
    readFired: () => readJson<string[]>(STORAGE_KEYS.firedAlarms, [], isStringList),
    writeFired: (keys) => void writeJson(STORAGE_KEYS.firedAlarms, keys),
  });
  const onFocus = () => void scheduler.pass();
  const onChanged = () => void scheduler.pass(true);
  const interval = setInterval(() => void scheduler.pass(), PASS_INTERVAL_MS);
  window.addEventListener('focus', onFocus);
  window.addEventListener(CALENDAR_CHANGED_EVENT, onChanged);
  void scheduler.pass(true);
  return () => {
    clearInterval(interval);
    window.removeEventListener('focus', onFocus);
    window.removeEventListener(CALENDAR_CHANGED_EVENT, onChanged);
    scheduler.stop();
  };
}
