// The SDK: what apps use to reach shared facilities. Every operation takes the
// calling app's id last and checks its capability first.
export { ai } from './ai';
export type {
  AiAvailability,
  AiPrefs,
  AiUsage,
  ChatAnswer,
  ChatMessage,
  ChatRequest,
  ModelEntry,
  ModelSource,
  NewUserKey,
  StreamChunk,
  StreamResult,
  TokenUsage,
  UserKey,
  UserKeys,
} from './ai';
export { CAPABILITIES, CAPABILITY_DESCRIPTIONS, DEFAULT_GRANTS, GRANTABLE_CAPABILITIES } from './capabilities';
export type { Capability, GrantEntry } from './capabilities';
export { fs, isNetworkFailure, setOfflineWriteQueue } from './fs';
export type { FsEntry, OfflineWriteQueue, WriteOperation } from './fs';
export type { AuditRecord, ImportComparison, PolicyExport } from './grants';
export { consentAllows, ipc, IpcConsentError, registerIpcConsent, setIpcCatalogReadable, setIpcWebAppPredicate } from './ipc';
export type { IpcConsent, IpcHandler, IpcMessage } from './ipc';
export { notifications } from './notifications';
export type { NotificationEntry, NotificationRequest, NotificationVariant } from './notifications';
export {
  applyImport,
  check,
  checkLocal,
  clearAudit,
  configurePermissionAuthority,
  describeCapability,
  exportPolicy,
  hasCapability,
  httpPermissionAuthority,
  isServerAuthoritative,
  listAudit,
  listCapabilities,
  listGrants,
  onPermissionsChange,
  PermissionDeniedError,
  previewImport,
  resetToDefaults,
  setGrant,
} from './permissions';
export type { AuthorityDecision, ImportPreview, PermissionAuthority } from './permissions';
export { windows } from './windows';
export type { SdkWindow } from './windows';
