// Local accounts and the DAV toolkit: what Mail, Calendar, Contacts and
// Settings use of the user's own servers.
export {
  ACCOUNTS_FILE,
  canonicalAccount,
  deleteAccountSecret,
  getAccountSecret,
  isDavProtocol,
  isMailProtocol,
  listAccounts,
  newAccountId,
  parseAccountsFile,
  removeAccount,
  saveAccount,
  serializeAccountsFile,
  setAccountSecret,
  type AccountProtocol,
  type DavAccount,
  type DavProtocol,
  type LocalAccount,
  type MailAccount,
  type MailProtocol,
  type MailSecurity,
} from './accountStore';
export {
  accountFromForm,
  accountLine,
  DEFAULT_PORTS,
  emptyAccountForm,
  formFromAccount,
  insecureUrlWarning,
  mailSecurityForPort,
  portInput,
  PROTOCOL_OPTIONS,
  protocolBadge,
  removeConfirmText,
  saveAccountForm,
  SECURITY_HINTS,
  SECURITY_LABELS,
  validateAccountForm,
  withProtocol,
  type AccountForm,
  type ProtocolOption,
} from './accountForm';
export { basicAuthHeader, bodyExcerpt, davAuthHeaders, davRequest, isSuccess, resolveHref, type DavResponse } from './dav';
export {
  CALDAV_NS,
  CARDDAV_NS,
  discoverCollections,
  lastPathSegment,
  localCollectionId,
  parseLocalCollectionId,
  propfind,
  propfindBody,
  resourceUrl,
  XML_CONTENT_TYPE,
  type DiscoveredCollections,
  type DiscoveryPlan,
} from './davDiscovery';
export { newLocalId, newUid } from './ids';
export {
  decodeEntities,
  hasResourceType,
  parseMultistatus,
  parseXml,
  type MultistatusEntry,
  type XmlElement,
} from './multistatus';
export { isLocalMode, readConfigFile, writeConfigFile } from './nativeAccess';
