import type { AppRecord } from '../../shell/apps/appRecord';

export default {
  id: 'mail',
  title: 'Mail',
  defaultWidth: 1080,
  defaultHeight: 720,
  view: () => import('./MailApp'),
  glyph: { background: '#0ea5e9', path: 'M7 10h18v12H7zM7 10l9 7 9-7' },
  places: { launchpad: 6, dock: 19, desktopIcon: 14 },
} satisfies AppRecord;
