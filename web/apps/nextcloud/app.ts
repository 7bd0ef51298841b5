import type { AppRecord } from '../../shell/apps/appRecord';
import { HANDOVER } from '../../shell/apps/contracts';

export default {
  id: 'nextcloud',
  title: 'Nextcloud',
  defaultWidth: 1180,
  defaultHeight: 780,
  view: () => import('./NextcloudHost'),
  handover: [HANDOVER.nextcloudUrl],
} satisfies AppRecord;
