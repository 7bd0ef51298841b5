import { jsonChannel, type AppRecord } from '../../shell/apps/appRecord';

export default {
  id: 'calendar',
  title: 'Calendar',
  defaultWidth: 980,
  defaultHeight: 660,
  view: () => import('./CalendarApp'),
  fileTypes: ['ics'],
  glyph: { background: '#ef4444', path: 'M8 10h16v14H8zM8 14h16M12 7v5M20 7v5' },
  places: { launchpad: 3, dock: 16, desktopIcon: 11 },
  handover: {
    calendarEvent: jsonChannel('orlinde-workspace-calendar-pending-open', 'orlinde:calendar-open-event'),
    calendarIcsImport: jsonChannel('orlinde-workspace-calendar-pending-ics-import', 'orlinde:calendar-ics-import'),
    calendarMailPrefill: jsonChannel('orlinde-workspace-calendar-pending-mail-prefill', 'orlinde:calendar-mail-prefill'),
  },
} satisfies AppRecord;
