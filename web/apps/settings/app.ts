import type { AppRecord } from '../../shell/apps/appRecord';
import { HANDOVER } from '../../shell/apps/contracts';

export default {
  id: 'settings',
  title: 'Settings',
  defaultWidth: 700,
  defaultHeight: 500,
  view: () => import('./Settings'),
  glyph: { background: '#6b7280', path: 'M16 11a5 5 0 110 10 5 5 0 010-10zM16 6v3M16 23v3M6 16h3M23 16h3M9 9l2 2M21 21l2 2M9 23l2-2M21 11l2-2' },
  places: { launchpad: 20, dock: 9, desktopIcon: 4 },
  handover: [HANDOVER.settingsTab],
} satisfies AppRecord;
