import type { AppRecord } from '../../shell/apps/appRecord';
import { HANDOVER } from '../../shell/apps/contracts';

export default {
  id: 'browser',
  title: 'Web Browser',
  defaultWidth: 800,
  defaultHeight: 550,
  view: () => import('./Browser'),
  glyph: { background: '#0284c7', path: 'M16 7a9 9 0 110 18 9 9 0 010-18zM7 16h18M16 7c-4 5-4 13 0 18M16 7c4 5 4 13 0 18' },
  places: { launchpad: 19, dock: 8, desktopIcon: 5 },
  handover: [HANDOVER.browserUrl],
} satisfies AppRecord;
