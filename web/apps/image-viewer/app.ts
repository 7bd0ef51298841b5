import { jsonChannel, type AppRecord } from '../../shell/apps/appRecord';

export default {
  id: 'image-viewer',
  title: 'Image Viewer',
  defaultWidth: 800,
  defaultHeight: 600,
  view: () => import('./ImageViewer'),
  fileTypes: ['jpg', 'jpeg', 'png', 'gif', 'webp', 'bmp', 'ico'],
  handover: {
    imageViewer: jsonChannel('orlinde-workspace-image-viewer-pending-open', 'orlinde:image-viewer-open-file'),
  },
} satisfies AppRecord;
