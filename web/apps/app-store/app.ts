import type { AppRecord } from '../../shell/apps/appRecord';

export default {
  id: 'app-store',
  title: 'App Store',
  defaultWidth: 700,
  defaultHeight: 520,
  view: () => import('./AppStore'),
  glyph: { background: '#2563eb', path: 'M9 12h14l-2 12H11zM13 12a3 3 0 016 0' },
  places: { launchpad: 21, dock: 10, desktopIcon: 10 },
} satisfies AppRecord;
