import type { AppRecord } from '../../shell/apps/appRecord';

export default {
  id: 'terminal',
  title: 'Terminal',
  defaultWidth: 600,
  defaultHeight: 400,
  view: () => import('./Terminal'),
  glyph: { background: '#1f2937', path: 'M8 11l5 5-5 5M15 22h9' },
  places: { launchpad: 2, dock: 2, desktopIcon: 2 },
} satisfies AppRecord;
