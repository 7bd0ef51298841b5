import type { AppRecord } from '../../shell/apps/appRecord';
import { HANDOVER } from '../../shell/apps/contracts';

export default {
  id: 'onlyoffice',
  title: 'ONLYOFFICE',
  defaultWidth: 1100,
  defaultHeight: 760,
  view: () => import('./OnlyOfficeHost'),
  handover: [HANDOVER.onlyofficeUrl],
} satisfies AppRecord;
