import type { AppRecord } from '../../shell/apps/appRecord';
import { HANDOVER } from '../../shell/apps/contracts';

export default {
  id: 'calendar',
  title: 'Calendar',
  defaultWidth: 980,
  defaultHeight: 660,
  view: () => import('./CalendarApp'),
  fileTypes: ['ics'],
  glyph: { background: '#ef4444', path: 'M8 10h16v14H8zM8 14h16M12 7v5M20 7v5' },
  places: { launchpad: 3, dock: 16, desktopIcon: 11 },
  handover: [HANDOVER.calendarEvent, HANDOVER.calendarIcsImport, HANDOVER.calendarMailPrefill],
} satisfies AppRecord;
