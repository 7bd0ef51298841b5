import { jsonChannel, type AppRecord } from '../../shell/apps/appRecord';

export default {
  id: 'video-player',
  title: 'Video Player',
  defaultWidth: 854,
  defaultHeight: 530,
  view: () => import('./VideoPlayer'),
  fileTypes: ['mp4', 'webm', 'ogg', 'mov', 'mkv', 'avi'],
  handover: {
    videoPlayer: jsonChannel('orlinde-workspace-video-player-pending-open', 'orlinde:video-player-open-file'),
  },
} satisfies AppRecord;
