import type { AppRecord } from '../../shell/apps/appRecord';
import { HANDOVER } from '../../shell/apps/contracts';

export default {
  id: 'text-editor',
  title: 'Text Editor',
  defaultWidth: 760,
  defaultHeight: 520,
  view: () => import('./BasicTextEditor'),
  fileTypes: ['txt', 'md', 'markdown', 'log', 'json', 'csv', 'js', 'mjs', 'cjs', 'jsx', 'ts', 'tsx', 'py', 'rs', 'go', 'sql', 'yaml', 'yml', 'toml', 'ini', 'conf', 'env', 'css', 'scss', 'less', 'sh', 'bash', 'zsh'],
  glyph: { background: '#64748b', path: 'M10 7h9l4 4v14H10zM13 14h7M13 18h7M13 22h5' },
  places: { launchpad: 8, dock: 3, desktopIcon: 3 },
  handover: [HANDOVER.textEditor],
} satisfies AppRecord;
