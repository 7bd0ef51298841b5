import { textChannel, type AppRecord } from '../../shell/apps/appRecord';

export default {
  id: 'collabora',
  title: 'Collabora',
  defaultWidth: 1100,
  defaultHeight: 760,
  view: () => import('./CollaboraHost'),
  fileTypes: ['odt', 'ods', 'odp', 'odg', 'docx', 'xlsx', 'pptx'],
  handover: {
    collaboraUrl: textChannel('orlinde-workspace-collabora-pending-url', 'orlinde:collabora-open-url', 'url'),
  },
} satisfies AppRecord;
