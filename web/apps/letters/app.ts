import type { AppRecord } from '../../shell/apps/appRecord';
import { HANDOVER } from '../../shell/apps/contracts';

export default {
  id: 'letters',
  title: 'Letters',
  defaultWidth: 820,
  defaultHeight: 640,
  view: () => import('./LettersApp'),
  fileTypes: ['owdoc'],
  glyph: { background: '#2563eb', path: 'M10 7h12v18H10zM13 12h6M13 16h6M13 20h4' },
  places: { launchpad: 9, dock: 23, desktopIcon: 16 },
  handover: [HANDOVER.letters],
} satisfies AppRecord;
