import { jsonChannel, type AppRecord } from '../../shell/apps/appRecord';

export default {
  id: 'music-player',
  title: 'Music Player',
  defaultWidth: 900,
  defaultHeight: 560,
  view: () => import('./MusicPlayer'),
  fileTypes: ['mp3', 'wav', 'flac', 'aac', 'm4a', 'opus', 'wma'],
  glyph: { background: '#db2777', path: 'M13 22V10l10-2v12M13 22a2 2 0 11-4 0 2 2 0 014 0zM23 20a2 2 0 11-4 0 2 2 0 014 0z' },
  places: { launchpad: 14, dock: 6, desktopIcon: 6 },
  handover: {
    musicPlayer: jsonChannel('orlinde-workspace-music-player-pending-open', 'orlinde:music-player-open-file'),
  },
} satisfies AppRecord;
