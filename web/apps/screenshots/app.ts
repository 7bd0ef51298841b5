import type { AppRecord } from '../../shell/apps/appRecord';

export default {
  id: 'screenshots',
  title: 'Screenshots',
  defaultWidth: 820,
  defaultHeight: 580,
  view: () => import('./ScreenshotsApp'),
  glyph: { background: '#0891b2', path: 'M8 12V8h4M20 8h4v4M24 20v4h-4M12 24H8v-4' },
  places: { launchpad: 18, dock: 20, desktopIcon: 15 },
} satisfies AppRecord;
