import { textChannel, type AppRecord } from '../../shell/apps/appRecord';

export default {
  id: 'onlyoffice',
  title: 'ONLYOFFICE',
  defaultWidth: 1100,
  defaultHeight: 760,
  view: () => import('./OnlyOfficeHost'),
  handover: {
    onlyofficeUrl: textChannel('orlinde-workspace-onlyoffice-pending-url', 'orlinde:onlyoffice-open-url', 'url'),
  },
} satisfies AppRecord;
