import type { AppRecord } from '../../shell/apps/appRecord';

export default {
  id: 'ipc-lab',
  title: 'IPC Lab',
  defaultWidth: 760,
  defaultHeight: 560,
  view: () => import('./IpcLabApp'),
  glyph: { background: '#0d9488', path: 'M13 7v7l-5 10h16l-5-10V7M11 7h10' },
  places: { launchpad: 23, dock: 12 },
  serverOnly: true,
} satisfies AppRecord;
