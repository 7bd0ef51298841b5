import type { AppRecord } from '../../shell/apps/appRecord';
import { HANDOVER } from '../../shell/apps/contracts';

export default {
  id: 'files',
  title: 'Files',
  defaultWidth: 700,
  defaultHeight: 450,
  view: () => import('./FilesApp'),
  glyph: { background: '#3b82f6', path: 'M7 10h7l2 2h9v11H7z' },
  places: { launchpad: 1, dock: 1, desktopIcon: 1 },
  handover: [HANDOVER.filesSelection],
} satisfies AppRecord;
