// The calendar service: what the Calendar app, Mail's invitation card and the
// desktop's date menu and reminders use of calendars and events.
export {
  addSubscription,
  announceCalendarChanged,
  CALENDAR_CHANGED_EVENT,
  createCalendar,
  createEvent,
  deleteEvent,
  freeBusy,
  getEvent,
  importIcs,
  listCalendars,
  listEvents,
  removeSubscription,
  updateEvent,
} from './calendarService';
export { discoverCalendars, newEventUid, UID_SUFFIX, type DeleteOptions } from './caldav';
export { eventsInSpan, type SpanEvent } from './dayEvents';
export { addDuration, occurrenceKey, parseDuration, timeToMs, wallOfTime, zoneOfTime } from './eventTime';
export { firstEvent, parseIcs, PRODID, serializeIcs, writeEventIntoResource, type IcsWriteOptions } from './ics';
export {
  escapeText,
  foldLine,
  joinContentLines,
  paramValue,
  parseContentLine,
  splitUnescaped,
  unescapeText,
  unfoldLines,
  type ContentLine,
} from './contentLines';
export {
  describeRecurrence,
  endSeriesBefore,
  expandOccurrences,
  fromRRule,
  OCCURRENCES_PER_RANGE,
  OCCURRENCES_PER_SERIES,
  seriesChangeFromOccurrence,
  shiftTime,
  toRRule,
  type ExpansionReport,
} from './recurrence';
export { startReminders } from './reminderRuntime';
export {
  createReminderScheduler,
  parseTrigger,
  planReminders,
  reminderRange,
  reminderText,
  type InAppReminder,
  type ReminderDeps,
  type ReminderScheduler,
} from './reminders';
export { BackendNotConnectedError, isBackendNotConnected, setCalendarTokenSource, type FreeBusyAnswer, type ImportOptions, type ImportResult } from './serverCalendars';
export { feedFetchUrl, SUBSCRIPTIONS_FILE, type NewSubscription } from './subscriptions';
export type * from './types';
export { isDateTime } from './types';
export { localTimeZone } from './zones';
