import type { AppRecord } from '../../shell/apps/appRecord';

export default {
  id: 'tasks',
  title: 'Tasks',
  defaultWidth: 760,
  defaultHeight: 600,
  view: () => import('./TasksApp'),
  glyph: { background: '#10b981', path: 'M9 16l4 4 10-10' },
  places: { launchpad: 5, dock: 18, desktopIcon: 13 },
} satisfies AppRecord;
