// Every local-storage key of the frontend, and the one guarded way to read and
// write them. Storage can be missing (some embedded contexts), full, or hold
// text another version wrote: none of that may ever break the desktop, so
// reads fall back to the caller's default and failed writes are dropped.

/**
 * Key names. Apps import their keys from here so that owners never disagree;
 * the hand-over keys are declared by their receiving apps' records (`HANDOVER`).
 */
export const STORAGE_KEYS = {
  // desktop shell
  windowState: 'orlinde-workspace-window-state-v1',
  desktopIcons: 'orlinde-workspace-desktop-icons-v2',
  dockPosition: 'orlinde-workspace-dock-position',
  dockIconSize: 'orlinde-workspace-dock-icon-size',
  dockApps: 'orlinde-workspace-dock-apps-v1',
  dockHiddenApps: 'orlinde-workspace-dock-hidden-apps-v1',
  dockSeenDefaults: 'orlinde-workspace-dock-seen-defaults-v1',
  darkMode: 'orlinde-workspace-dark-mode',
  wallpaper: 'orlinde-workspace-wallpaper-v1',
  reduceEffects: 'orlinde-workspace-reduce-effects',
  textEditorWordWrap: 'orlinde-workspace-text-editor-word-wrap',
  textEditorAutoSave: 'orlinde-workspace-text-editor-auto-save',
  lockCredential: 'orlinde-workspace-lock-credential',
  lockState: 'orlinde-workspace-lock-state',
  notificationLog: 'orlinde-workspace-notification-log',
  osFileDropEnabled: 'orlinde-workspace-os-file-drop-enabled',
  managedOsFileDropAllowed: 'orlinde-workspace-managed-os-file-drop-allowed',
  deviceQuarantine: 'orlinde-workspace-device-quarantine',

  // sign-in and server
  authToken: 'orlinde-workspace-auth-token',
  authSession: 'orlinde-workspace-auth-session',
  authDebug: 'orlinde-workspace-auth-debug',
  serverAuthBaseUrl: 'orlinde-workspace-server-auth-base-url',
  serverPolicyBaseUrl: 'orlinde-workspace-server-policy-base-url',
  featureAuthGate: 'orlinde-workspace-feature-auth-gate',
  featureNextcloudIntegration: 'orlinde-workspace-feature-nextcloud-integration',
  nextcloudBaseUrl: 'orlinde-workspace-nextcloud-base-url',
  sessionDeviceId: 'orlinde-workspace-session-device-id',

  // offline queue
  featureOfflineQueue: 'orlinde-workspace-feature-offline-queue',
  featureServerFileWrites: 'orlinde-workspace-feature-server-file-writes',

  // permissions
  sdkPermissions: 'orlinde-workspace-sdk-permissions',
  sdkPermissionsAudit: 'orlinde-workspace-sdk-permissions-audit',
  sdkPermissionsOffered: 'orlinde-workspace-sdk-permissions-offered',
  featureServerAuthoritativePermissions: 'orlinde-workspace-feature-server-authoritative-permissions',

  // installed apps and app registry server
  installedPwas: 'orlinde-workspace-installed-pwas',
  allowExternalLaunchGlobal: 'orlinde-workspace-allow-external-launch-global',
  domainPolicies: 'orlinde-workspace-domain-policies',
  featureServerAppRegistry: 'orlinde-workspace-feature-server-app-registry',
  serverAppRegistryBaseUrl: 'orlinde-workspace-server-app-registry-base-url',
  featurePwaBridge: 'orlinde-workspace-feature-pwa-bridge',
  // The registry base this device last synchronised its installed apps with.
  serverAppRegistrySyncedWith: 'orlinde-workspace-server-app-registry-synced-with',
  // An icon lookup for sites without one: a URL with {host} and {size}; unset, no lookup is made.
  faviconServiceUrl: 'orlinde-workspace-favicon-service-url',

  // settings drafts
  networkDraftAuthGate: 'orlinde-workspace-network-draft-auth-gate',
  networkDraftServerAppRegistry: 'orlinde-workspace-network-draft-server-app-registry',
  networkDraftServerAuthoritativePermissions: 'orlinde-workspace-network-draft-server-authoritative-permissions',
  networkDraftServerFileReads: 'orlinde-workspace-network-draft-server-file-reads',
  networkDraftServerFileWrites: 'orlinde-workspace-network-draft-server-file-writes',
  onlyofficeBaseUrl: 'orlinde-workspace-onlyoffice-base-url',

  // server files and office editors
  featureServerFileReads: 'orlinde-workspace-feature-server-file-reads',
  serverFileBaseUrl: 'orlinde-workspace-server-file-base-url',
  officeEditor: 'orlinde-workspace-office-editor',
  managedOfficeEditor: 'orlinde-workspace-managed-office-editor',

  // calendar
  firedAlarms: 'orlinde-workspace-fired-alarms',
  notificationPermissionAsked: 'orlinde-workspace-notification-permission-asked',
  calendarView: 'orlinde-calendar-view',
  calendarVisibleIds: 'orlinde-calendar-visible-ids',

  // contacts and tasks
  contactsVisibleIds: 'orlinde-contacts-visible-ids',
  tasksSelection: 'orlinde-tasks-selection',
  tasksVisibleIds: 'orlinde-tasks-visible-ids',

  // files app
  fmView: 'orlinde-fm-view',
  fmShowHidden: 'orlinde-fm-show-hidden',

  // apps
  mailHeaders: 'orlinde-workspace-mail-headers',
  browserBookmarks: 'orlinde-workspace-browser-bookmarks',
  photosAlbums: 'orlinde-workspace-photos-albums',
  photosFavourites: 'orlinde-workspace-photos-favourites',
  passwordsGroups: 'orlinde-workspace-passwords-groups',
  passwordsCollapsedFolders: 'orlinde-workspace-passwords-collapsed-folders',

  // document drafts
  lettersDraft: 'orlinde-workspace-letters-v1',
  lettersPaperMode: 'orlinde-workspace-letters-paper-mode-v2',
  sheetsDraft: 'orlinde-workspace-sheets-v1',
  slidesDraft: 'orlinde-workspace-slides-v1',
  textEditorDraft: 'orlinde-workspace-basic-text-editor-v1',
} as const;

export type StorageKey = (typeof STORAGE_KEYS)[keyof typeof STORAGE_KEYS];

/** The file picker keeps its folders per purpose. */
export function filePickerKey(purpose: string, kind: 'last-dir' | 'recent-dirs'): string {
  return `ow-file-picker:${purpose}:${kind}`;
}

/** Prefix that the preference sync watches. */
export const WORKSPACE_KEY_PREFIX = 'orlinde-workspace-';

function store(): Storage | null {
  try {
    return typeof localStorage === 'undefined' ? null : localStorage;
  } catch {
    // Accessing the property itself throws where storage is disabled.
    return null;
  }
}

/** The stored text, or null when absent or unreadable. */
export function readString(key: string): string | null {
  try {
    return store()?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

/** "true" / "false" switches; anything else is the default. */
export function readBool(key: string, fallback: boolean): boolean {
  const raw = readString(key);
  if (raw === 'true') return true;
  if (raw === 'false') return false;
  return fallback;
}

/**
 * Parsed JSON, or the fallback when absent or unparsable. A `accept` check
 * turns a value of the wrong shape into the fallback as well.
 */
export function readJson<T>(key: string, fallback: T, accept?: (value: unknown) => value is T): T {
  const raw = readString(key);
  if (raw === null) return fallback;
  try {
    const value: unknown = JSON.parse(raw);
    if (accept && !accept(value)) return fallback;
    return value as T;
  } catch {
    return fallback;
  }
}

/** Returns whether the value was stored. */
export function writeString(key: string, value: string): boolean {
  try {
    const s = store();
    if (!s) return false;
    s.setItem(key, value);
    return true;
  } catch {
    return false;
  }
}

export function writeBool(key: string, value: boolean): boolean {
  return writeString(key, value ? 'true' : 'false');
}

export function writeJson(key: string, value: unknown): boolean {
  let text: string;
  try {
    text = JSON.stringify(value);
  } catch {
    return false;
  }
  return writeString(key, text);
}

export function removeKey(key: string): void {
  try {
    store()?.removeItem(key);
  } catch {
    // nothing to do: the value stays, and readers tolerate it
  }
}

/**
 * Browsers announce storage events only to other pages; a writer whose change
 * the rest of this page must see announces it itself.
 */
export function announceStorageChange(key: string, newValue: string | null = readString(key)): void {
  if (typeof window === 'undefined') return;
  try {
    window.dispatchEvent(new StorageEvent('storage', { key, newValue }));
  } catch {
    // StorageEvent is missing in some test environments; nothing listens there
  }
}
