import type { AppRecord } from '../../shell/apps/appRecord';
import { HANDOVER } from '../../shell/apps/contracts';

export default {
  id: 'chat',
  title: 'Chat',
  defaultWidth: 1100,
  defaultHeight: 760,
  view: () => import('./ChatApp'),
  glyph: { background: '#8b5cf6', path: 'M8 9h16v11H14l-5 4v-4H8z' },
  places: { launchpad: 7, dock: 15 },
  handover: [HANDOVER.chatCall],
} satisfies AppRecord;
