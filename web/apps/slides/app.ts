import type { AppRecord } from '../../shell/apps/appRecord';
import { HANDOVER } from '../../shell/apps/contracts';

export default {
  id: 'slides',
  title: 'Slides',
  defaultWidth: 1040,
  defaultHeight: 680,
  view: () => import('./SlidesApp'),
  fileTypes: ['owslide'],
  glyph: { background: '#ea580c', path: 'M7 9h18v12H7zM16 21v4M12 25h8' },
  places: { launchpad: 11, dock: 25, desktopIcon: 18 },
  handover: [HANDOVER.slides],
} satisfies AppRecord;
