import type { AppRecord } from '../../shell/apps/appRecord';
import { HANDOVER } from '../../shell/apps/contracts';

export default {
  id: 'music-player',
  title: 'Music Player',
  defaultWidth: 900,
  defaultHeight: 560,
  view: () => import('./MusicPlayer'),
  fileTypes: ['mp3', 'wav', 'flac', 'aac', 'm4a', 'opus', 'oga', 'weba', 'wma'],
  glyph: { background: '#db2777', path: 'M13 22V10l10-2v12M13 22a2 2 0 11-4 0 2 2 0 014 0zM23 20a2 2 0 11-4 0 2 2 0 014 0z' },
  places: { launchpad: 14, dock: 6, desktopIcon: 6 },
  handover: [HANDOVER.musicPlayer],
} satisfies AppRecord;
