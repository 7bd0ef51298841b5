import type { AppRecord } from '../../shell/apps/appRecord';

export default {
  id: 'contacts',
  title: 'Contacts',
  defaultWidth: 900,
  defaultHeight: 620,
  view: () => import('./ContactsApp'),
  glyph: { background: '#f59e0b', path: 'M16 9a4 4 0 110 8 4 4 0 010-8zM9 25c1-4 4-6 7-6s6 2 7 6' },
  places: { launchpad: 4, dock: 17, desktopIcon: 12 },
} satisfies AppRecord;
