import { jsonChannel, type AppRecord } from '../../shell/apps/appRecord';

export default {
  id: 'chat',
  title: 'Chat',
  defaultWidth: 1100,
  defaultHeight: 760,
  view: () => import('./ChatApp'),
  glyph: { background: '#8b5cf6', path: 'M8 9h16v11H14l-5 4v-4H8z' },
  places: { launchpad: 7, dock: 15 },
  handover: {
    chatCall: jsonChannel('orlinde-workspace-chat-call-pending-open', 'orlinde:chat-call-open'),
  },
} satisfies AppRecord;
