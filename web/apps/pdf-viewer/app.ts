import type { AppRecord } from '../../shell/apps/appRecord';
import { HANDOVER } from '../../shell/apps/contracts';

export default {
  id: 'pdf-viewer',
  title: 'PDF Editor',
  defaultWidth: 900,
  defaultHeight: 720,
  view: () => import('./PdfEditor'),
  fileTypes: ['pdf'],
  glyph: { background: '#dc2626', path: 'M10 7h9l4 4v14H10zM13 18h7M13 22h4' },
  places: { launchpad: 17, dock: 22 },
  handover: [HANDOVER.pdfViewer],
} satisfies AppRecord;
