import type { AppRecord } from '../../shell/apps/appRecord';

export default {
  id: 'calculator',
  title: 'Calculator',
  defaultWidth: 280,
  defaultHeight: 400,
  view: () => import('./CalculatorApp'),
  glyph: { background: '#475569', path: 'M10 7h12v18H10zM12 10h8v4h-8zM13 18h1M18 18h1M13 22h1M18 22h1' },
  places: { launchpad: 16, dock: 21 },
} satisfies AppRecord;
