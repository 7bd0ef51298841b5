import type { AppRecord } from '../../shell/apps/appRecord';

export default {
  id: 'hello-workspace',
  title: 'Hello Razadozaz',
  defaultWidth: 760,
  defaultHeight: 560,
  view: () => import('./HelloWorkspaceApp'),
  glyph: { background: '#7c3aed', path: 'M11 9v14M21 9v14M11 16h10' },
  places: { launchpad: 22, dock: 11 },
  serverOnly: true,
} satisfies AppRecord;
