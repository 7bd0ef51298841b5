import type { AppRecord } from '../../shell/apps/appRecord';
import { HANDOVER } from '../../shell/apps/contracts';

export default {
  id: 'image-viewer',
  title: 'Image Viewer',
  defaultWidth: 800,
  defaultHeight: 600,
  view: () => import('./ImageViewer'),
  fileTypes: ['jpg', 'jpeg', 'png', 'gif', 'webp', 'bmp', 'ico'],
  handover: [HANDOVER.imageViewer],
} satisfies AppRecord;
