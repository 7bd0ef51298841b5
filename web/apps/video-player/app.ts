import type { AppRecord } from '../../shell/apps/appRecord';
import { HANDOVER } from '../../shell/apps/contracts';

export default {
  id: 'video-player',
  title: 'Video Player',
  defaultWidth: 854,
  defaultHeight: 530,
  view: () => import('./VideoPlayer'),
  fileTypes: ['mp4', 'webm', 'ogg', 'mov', 'mkv', 'avi'],
  handover: [HANDOVER.videoPlayer],
} satisfies AppRecord;
