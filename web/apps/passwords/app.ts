import type { AppRecord } from '../../shell/apps/appRecord';

export default {
  id: 'passwords',
  title: 'Passwords',
  defaultWidth: 880,
  defaultHeight: 620,
  view: () => import('./PasswordsApp'),
  glyph: { background: '#0f766e', path: 'M10 15h12v10H10zM12 15v-3a4 4 0 018 0v3' },
  places: { launchpad: 13, dock: 5 },
} satisfies AppRecord;
