// The Nextcloud workspace in a window.
import { createWorkspaceHost, hostHandoverNames } from '../../shell/widgets/workspaceHost';

export default createWorkspaceHost({
  appId: 'nextcloud',
  nativeViewId: 'nextcloud',
  title: 'Nextcloud workspace',
  emptyMessage: 'No Nextcloud workspace is open.',
  bridge: hostHandoverNames('nextcloud'),
});
