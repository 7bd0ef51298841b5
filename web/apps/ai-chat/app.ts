import type { AppRecord } from '../../shell/apps/appRecord';

export default {
  id: 'ai-chat',
  title: 'AI Assistant',
  defaultWidth: 600,
  defaultHeight: 700,
  view: () => import('./AiChatApp'),
  glyph: { background: '#9333ea', path: 'M16 7l2 6 6 2-6 2-2 6-2-6-6-2 6-2z' },
  places: { launchpad: 25, dock: 14, desktopIcon: 9 },
} satisfies AppRecord;
