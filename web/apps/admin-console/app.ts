import type { AppRecord } from '../../shell/apps/appRecord';

export default {
  id: 'admin-console',
  title: 'Admin Console',
  defaultWidth: 980,
  defaultHeight: 680,
  view: () => import('./AdminConsoleApp'),
  glyph: { background: '#334155', path: 'M16 7l8 3v6c0 5-4 8-8 9-4-1-8-4-8-9v-6z' },
  places: { launchpad: 24, dock: 13, desktopIcon: 8 },
  serverOnly: true,
} satisfies AppRecord;
