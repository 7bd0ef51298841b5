import { useEffect, useMemo, useState } from 'react';
import { isLocalMode, isNativeShell, nativeBridge } from '../../shell/bridge';
import { HANDOVER, postHandover } from '../../shell/apps/handover';
import { apiUrl, bearerFor, resolveAuthBaseUrl } from '../../shell/server/serverClient';
import { windows } from '../../shell/sdk';
import { syncWithServer } from '../../shell/webapps';
import { useDeviceSession } from '../../shell/session/deviceSession';
import { useSession } from '../../shell/session/sessionUser';
import { readString, removeKey, STORAGE_KEYS, writeString } from '../../shell/storage';
import { ConfirmDialog } from '../../shell/ui/Dialog';
import { Outcome, type OutcomeText } from './Outcome';
import { loadNextcloudStatus, openService, type OpenIo, type Service } from './integrations';
import { allowedGroups, applyNetwork, FIELD_GROUP, GROUP_NAMES, sensitiveChanges, type NetworkDraft, type NetworkGroup } from './network';

type BoolField = 'serverAuthoritativePermissions' | 'serverFileWrites' | 'serverFileReads' | 'serverAppRegistry' | 'authGate' | 'nextcloudIntegration';
type TextField = 'policyBaseUrl' | 'fileBaseUrl' | 'appRegistryBaseUrl' | 'authBaseUrl' | 'nextcloudBaseUrl' | 'onlyofficeBaseUrl';

const STORED_KEY: Record<keyof NetworkDraft, string> = {
  serverAuthoritativePermissions: STORAGE_KEYS.featureServerAuthoritativePermissions,
  serverFileWrites: STORAGE_KEYS.featureServerFileWrites,
  serverFileReads: STORAGE_KEYS.featureServerFileReads,
  serverAppRegistry: STORAGE_KEYS.featureServerAppRegistry,
  authGate: STORAGE_KEYS.featureAuthGate,
  policyBaseUrl: STORAGE_KEYS.serverPolicyBaseUrl,
  fileBaseUrl: STORAGE_KEYS.serverFileBaseUrl,
  appRegistryBaseUrl: STORAGE_KEYS.serverAppRegistryBaseUrl,
  authBaseUrl: STORAGE_KEYS.serverAuthBaseUrl,
  nextcloudIntegration: STORAGE_KEYS.featureNextcloudIntegration,
  nextcloudBaseUrl: STORAGE_KEYS.nextcloudBaseUrl,
  onlyofficeBaseUrl: STORAGE_KEYS.onlyofficeBaseUrl,
  officeEditor: STORAGE_KEYS.officeEditor,
};

const DRAFT_KEY: Partial<Record<BoolField, string>> = {
  serverAuthoritativePermissions: STORAGE_KEYS.networkDraftServerAuthoritativePermissions,
  serverFileWrites: STORAGE_KEYS.networkDraftServerFileWrites,
  serverFileReads: STORAGE_KEYS.networkDraftServerFileReads,
  serverAppRegistry: STORAGE_KEYS.networkDraftServerAppRegistry,
  authGate: STORAGE_KEYS.networkDraftAuthGate,
};

const SWITCHES: [BoolField, string][] = [
  ['serverAuthoritativePermissions', 'Server-authoritative permissions'],
  ['serverFileWrites', 'Server-backed file writes'],
  ['serverFileReads', 'Server-backed file reads (File Manager)'],
  ['serverAppRegistry', 'Server-backed app registry'],
  ['authGate', 'Enable auth login gate'],
];

const URLS: [TextField, string][] = [
  ['policyBaseUrl', 'Policy service URL'],
  ['fileBaseUrl', 'File service URL'],
  ['appRegistryBaseUrl', 'App registry URL'],
  ['authBaseUrl', 'Auth service URL'],
];

const ADDRESS_NAMES: Partial<Record<keyof NetworkDraft, string>> = { authBaseUrl: 'auth', fileBaseUrl: 'file', policyBaseUrl: 'policy' };

function storedDraft(): NetworkDraft {
  const bool = (key: string, fallback: boolean) => {
    const raw = readString(key);
    return raw === null ? fallback : raw === 'true';
  };
  const text = (key: string) => readString(key) ?? '';
  return {
    serverAuthoritativePermissions: bool(STORED_KEY.serverAuthoritativePermissions, false),
    serverFileWrites: bool(STORED_KEY.serverFileWrites, true),
    serverFileReads: bool(STORED_KEY.serverFileReads, false),
    serverAppRegistry: bool(STORED_KEY.serverAppRegistry, false),
    authGate: bool(STORED_KEY.authGate, false),
    policyBaseUrl: text(STORED_KEY.policyBaseUrl),
    fileBaseUrl: text(STORED_KEY.fileBaseUrl),
    appRegistryBaseUrl: text(STORED_KEY.appRegistryBaseUrl),
    authBaseUrl: text(STORED_KEY.authBaseUrl),
    nextcloudIntegration: bool(STORED_KEY.nextcloudIntegration, false),
    nextcloudBaseUrl: text(STORED_KEY.nextcloudBaseUrl),
    onlyofficeBaseUrl: text(STORED_KEY.onlyofficeBaseUrl),
    officeEditor: readString(STORED_KEY.officeEditor) === 'onlyoffice' ? 'onlyoffice' : 'collabora',
  };
}

function initialDraft(stored: NetworkDraft): NetworkDraft {
  const draft = { ...stored };
  for (const [field, key] of Object.entries(DRAFT_KEY) as [BoolField, string][]) {
    const raw = readString(key);
    if (raw === 'true' || raw === 'false') draft[field] = raw === 'true';
  }
  return draft;
}

function connectionText(native: boolean, state: string, blocked: boolean, signedIn: boolean): string {
  if (!signedIn) return native && isLocalMode() ? 'Local mode — no server' : 'Not signed in';
  if (blocked) return 'Active on another device';
  if (state === 'offline') return 'Offline';
  if (state === 'syncing') return 'Syncing…';
  return 'Connected';
}

const HOSTS: Record<Service, typeof HANDOVER.nextcloudUrl> = { nextcloud: HANDOVER.nextcloudUrl, onlyoffice: HANDOVER.onlyofficeUrl };

const openIo: OpenIo = {
  openHost: async (service, url) => {
    const channel = HOSTS[service];
    postHandover(channel, url);
    const opened = await windows.openApp(channel.appId, 'settings').catch(() => null);
    // A host that did not open must not pick the address up at some later start.
    if (!opened) removeKey(channel.key);
    return opened !== null;
  },
  openBrowser: (url) => nativeBridge.openExternalUrl(url),
};

function Integrations({ enabled, token, nextcloudUrl, onlyofficeUrl }: { enabled: boolean; token: string | null; nextcloudUrl: string; onlyofficeUrl: string }) {
  const [status, setStatus] = useState<OutcomeText | null>(null);
  const [opened, setOpened] = useState<OutcomeText | null>(null);
  useEffect(() => {
    if (!enabled || !token) {
      setStatus(null);
      return;
    }
    let live = true;
    const url = apiUrl(resolveAuthBaseUrl(), '/api/auth/nextcloud/status');
    void loadNextcloudStatus(url, bearerFor(url, token)).then((s) => live && setStatus(s));
    return () => {
      live = false;
    };
  }, [enabled, token]);
  const open = async (service: Service) => setOpened(await openService(service, service === 'nextcloud' ? nextcloudUrl : onlyofficeUrl, openIo));
  return (
    <>
      {status && <Outcome outcome={status} testId="nextcloud-status" />}
      <div className="ow-settings__buttons">
        <button type="button" className="ow-settings__choice" onClick={() => void open('nextcloud')}>
          Open Nextcloud ↗
        </button>
        <button type="button" className="ow-settings__choice" onClick={() => void open('onlyoffice')}>
          Open ONLYOFFICE
        </button>
      </div>
      <Outcome outcome={opened} testId="integration-message" />
    </>
  );
}

export default function NetworkPanel() {
  const token = useSession((s) => s.token);
  const roles = useSession((s) => s.user?.roles ?? null);
  const signOut = useSession((s) => s.signOut);
  const connection = useDeviceSession((s) => s.connectionState);
  const blocked = useDeviceSession((s) => s.isSessionBlocked);
  const groups = useMemo(() => allowedGroups({ localOwner: isNativeShell() && isLocalMode(), roles: token ? roles : null }), [token, roles]);
  const [stored, setStored] = useState(storedDraft);
  const [draft, setDraft] = useState(() => initialDraft(stored));
  const [message, setMessage] = useState<{ ok: boolean; text: string } | null>(null);
  const [confirming, setConfirming] = useState<string[] | null>(null);
  const [busy, setBusy] = useState(false);
  const managedEditor = readString(STORAGE_KEYS.managedOfficeEditor);

  const editable = (field: keyof NetworkDraft) => groups.includes(FIELD_GROUP[field]);
  const setBool = (field: BoolField, value: boolean) => {
    setDraft((d) => ({ ...d, [field]: value }));
    const key = DRAFT_KEY[field];
    if (key) writeString(key, value ? 'true' : 'false');
  };

  const apply = async (confirmed: boolean) => {
    const changed = sensitiveChanges(draft, stored, groups);
    if (changed.length && !confirmed) {
      setConfirming(changed.map((k) => ADDRESS_NAMES[k]!));
      return;
    }
    setConfirming(null);
    setBusy(true);
    const outcome = await applyNetwork(draft, groups, {
      store: (_group: NetworkGroup, values) => {
        for (const [field, value] of Object.entries(values) as [keyof NetworkDraft, string | boolean][]) {
          writeString(STORED_KEY[field], typeof value === 'boolean' ? (value ? 'true' : 'false') : value.trim());
        }
      },
      syncRegistry: syncWithServer,
    });
    setBusy(false);
    setStored(storedDraft());
    setMessage({ ok: outcome.ok, text: outcome.message });
    if (outcome.ok && changed.length && token) signOut('The server address changed. Please sign in again.');
  };

  return (
    <section>
      <h2>Network</h2>
      <div className="ow-settings__row">
        <span>Server Connection</span>
        <span data-testid="network-connection">{connectionText(isNativeShell(), connection, blocked, Boolean(token))}</span>
      </div>
      <div className="ow-settings__row">
        <span>Server Address</span>
        <span>{resolveAuthBaseUrl() || '—'}</span>
      </div>
      {groups.length ? (
        <p className="ow-settings__note">Access: {groups.map((g) => GROUP_NAMES[g]).join(', ')}</p>
      ) : (
        <p className="ow-settings__note">Sign in as an admin/scoped operator user to change server migration settings.</p>
      )}
      <h3>Phase 3 Migration Flags</h3>
      {SWITCHES.map(([field, label]) => (
        <div className="ow-settings__row" key={field}>
          <label>
            {label}
            <input type="checkbox" role="switch" style={{ float: 'right' }} checked={draft[field]} disabled={!editable(field)} onChange={(e) => setBool(field, e.target.checked)} />
          </label>
        </div>
      ))}
      <h3>Service Base URLs</h3>
      {URLS.map(([field, label]) => (
        <label className="ow-settings__field" key={field}>
          <span style={{ width: 140 }}>{label}</span>
          <input type="url" value={draft[field]} placeholder="(this page's server)" disabled={!editable(field)} onChange={(e) => setDraft((d) => ({ ...d, [field]: e.target.value }))} />
        </label>
      ))}
      <h3>Integrations</h3>
      <div className="ow-settings__row">
        <label>
          Nextcloud integration
          <input type="checkbox" role="switch" style={{ float: 'right' }} checked={draft.nextcloudIntegration} disabled={!editable('nextcloudIntegration')} onChange={(e) => setDraft((d) => ({ ...d, nextcloudIntegration: e.target.checked }))} />
        </label>
      </div>
      {(['nextcloudBaseUrl', 'onlyofficeBaseUrl'] as const).map((field) => (
        <label className="ow-settings__field" key={field}>
          <span style={{ width: 140 }}>{field === 'nextcloudBaseUrl' ? 'Nextcloud URL' : 'ONLYOFFICE URL'}</span>
          <input type="url" value={draft[field]} disabled={!editable(field)} onChange={(e) => setDraft((d) => ({ ...d, [field]: e.target.value }))} />
        </label>
      ))}
      <Integrations enabled={stored.nextcloudIntegration} token={token} nextcloudUrl={draft.nextcloudBaseUrl} onlyofficeUrl={draft.onlyofficeBaseUrl} />
      <div className="ow-settings__buttons" role="group" aria-label="Default office editor">
        {(['collabora', 'onlyoffice'] as const).map((editor) => (
          <button key={editor} type="button" className="ow-settings__choice" aria-pressed={draft.officeEditor === editor} disabled={!editable('officeEditor')} onClick={() => setDraft((d) => ({ ...d, officeEditor: editor }))}>
            {`Default office editor: ${editor === 'onlyoffice' ? 'ONLYOFFICE' : 'Collabora'}`}
          </button>
        ))}
      </div>
      {(managedEditor === 'onlyoffice' || managedEditor === 'collabora') && (
        <p className="ow-settings__note">
          Managed device policy currently enforces {managedEditor === 'onlyoffice' ? 'ONLYOFFICE' : 'Collabora'}. This local setting will apply again when no managed override is active.
        </p>
      )}
      <button type="button" className="ow-settings__primary" disabled={busy} onClick={() => void apply(false)}>
        Apply Migration Settings
      </button>
      {confirming && (
        <ConfirmDialog
          title="Confirm address change"
          text={`Changing the ${confirming.join(', ')} address signs you out. Apply anyway?`}
          confirm="Apply and sign out"
          danger
          onConfirm={() => void apply(true)}
          onClose={() => setConfirming(null)}
        />
      )}
      <Outcome outcome={message} testId="network-message" />
    </section>
  );
}
