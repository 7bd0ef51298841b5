// An ONLYOFFICE document in a window.
import { createWorkspaceHost, hostHandoverNames } from '../../shell/widgets/workspaceHost';
import { onlyofficeStatusUrl } from './onlyofficeStatus';

export default createWorkspaceHost({
  appId: 'onlyoffice',
  nativeViewId: 'onlyoffice',
  title: 'ONLYOFFICE workspace',
  emptyMessage: 'No ONLYOFFICE workspace is open.',
  bridge: hostHandoverNames('onlyoffice'),
  iframeAllow: 'clipboard-read; clipboard-write; fullscreen',
  nativeStatusProbe: { resolveStatusUrl: onlyofficeStatusUrl, readyStates: ['ready'], errorStates: ['error'] },
});
