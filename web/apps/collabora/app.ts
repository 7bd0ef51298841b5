import type { AppRecord } from '../../shell/apps/appRecord';
import { HANDOVER } from '../../shell/apps/contracts';

export default {
  id: 'collabora',
  title: 'Collabora',
  defaultWidth: 1100,
  defaultHeight: 760,
  view: () => import('./CollaboraHost'),
  fileTypes: ['odt', 'ods', 'odp', 'odg', 'docx', 'xlsx', 'pptx'],
  handover: [HANDOVER.collaboraUrl],
} satisfies AppRecord;
