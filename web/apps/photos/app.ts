import type { AppRecord } from '../../shell/apps/appRecord';

export default {
  id: 'photos',
  title: 'Photos',
  defaultWidth: 1040,
  defaultHeight: 720,
  view: () => import('./PhotosApp'),
  glyph: { background: '#ec4899', path: 'M7 9h18v14H7zM7 20l6-6 5 5 3-3 4 4' },
  places: { launchpad: 12, dock: 4 },
} satisfies AppRecord;
