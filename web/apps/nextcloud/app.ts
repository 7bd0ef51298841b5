import { textChannel, type AppRecord } from '../../shell/apps/appRecord';

export default {
  id: 'nextcloud',
  title: 'Nextcloud',
  defaultWidth: 1180,
  defaultHeight: 780,
  view: () => import('./NextcloudHost'),
  handover: {
    nextcloudUrl: textChannel('orlinde-workspace-nextcloud-pending-url', 'orlinde:nextcloud-open-url', 'url'),
  },
} satisfies AppRecord;
