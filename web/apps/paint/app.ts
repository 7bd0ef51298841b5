import type { AppRecord } from '../../shell/apps/appRecord';
import { HANDOVER } from '../../shell/apps/contracts';

export default {
  id: 'paint',
  title: 'Paint',
  defaultWidth: 980,
  defaultHeight: 640,
  view: () => import('./PaintApp'),
  fileTypes: ['svg', 'png', 'jpg', 'jpeg', 'webp', 'gif', 'bmp'],
  glyph: { background: '#f97316', path: 'M9 23c3 0 4-2 4-4l9-9-2-2-9 9c-2 0-4 1-4 4z' },
  places: { launchpad: 15, dock: 7, desktopIcon: 7 },
  handover: [HANDOVER.paint],
} satisfies AppRecord;
