import type { AppRecord } from '../../shell/apps/appRecord';
import { HANDOVER } from '../../shell/apps/contracts';

export default {
  id: 'sheets',
  title: 'Sheets',
  defaultWidth: 900,
  defaultHeight: 640,
  view: () => import('./SheetsApp'),
  fileTypes: ['owsheet', 'csv', 'json'],
  glyph: { background: '#16a34a', path: 'M8 8h16v16H8zM8 13h16M8 18h16M14 8v16' },
  places: { launchpad: 10, dock: 24, desktopIcon: 17 },
  handover: [HANDOVER.sheets],
} satisfies AppRecord;
