// The shared window of the office and cloud hosts, for the host apps to import.
export { createWorkspaceHost } from './WorkspaceHost';
export type { HostContext, WorkspaceHostConfig } from './WorkspaceHost';
export { closeHost, hostHandoverNames, hostStateLabel, openHostUrl, stateOfStatusReply } from './hostModel';
export type { HostHandoverNames, HostState, StatusProbe } from './hostModel';
