// The App Store: the server's catalog with recommendations, installing from
// it or from any URL, the installed web apps and their hosting, and the
// catalog editor for its administrators.
import { useCallback, useEffect, useState } from 'react';
import type { AppViewProps } from '../../shell/apps/appRecord';
import { SYSTEM_APPS } from '../../shell/agent/reconcile';
import { isNativeShell } from '../../shell/bridge';
import { thisDeviceId } from '../../shell/services/device';
import { firstLetter, safeThemeColor } from '../../shell/ui/AppIcon';
import { ConfirmDialog, Dialog } from '../../shell/ui/Dialog';
import {
  catalogIcon,
  catalogInstalledId,
  clearSyncError,
  deleteCatalogEntry,
  fetchDeviceAssignments,
  fetchManagedRequests,
  fetchRecommended,
  installFromCatalog,
  installFromUrl,
  loadCatalog,
  parseDomainText,
  requestManagedApp,
  saveCatalogEntry,
  uninstall,
  updateAllowExternalLaunch,
  updateAllowExternalLaunchGlobal,
  updateDomainPolicies,
  updateEmbedPolicy,
  useCatalogAccess,
  useWebAppStore,
  type CatalogEntry,
  type EmbedPolicy,
  type InstalledWebApp,
  type ManagedRequest,
  type Recommendation,
} from '../../shell/webapps';
import {
  catalogButton,
  catalogSections,
  draftOf,
  draftProblem,
  effectiveAssignment,
  effectiveLine,
  EMPTY_DRAFT,
  entryOf,
  idFromTitle,
  isErrorLine,
  latestRequest,
  managedButton,
  readAssignments,
  REASON_LABELS,
  recommendationBadge,
  runtimeLabel,
  statusBadge,
  type CatalogDraft,
  type ManagedAssignment,
} from './appStoreModel';
import './appStore.css';

type Tab = 'catalog' | 'installed' | 'managed';

const failureText = (error: unknown) => (error instanceof Error && error.message ? error.message : String(error));

export default function AppStore(_props: AppViewProps) {
  const [tab, setTab] = useState<Tab>('catalog');
  const [message, setMessage] = useState('');
  const syncError = useWebAppStore((s) => s.lastServerSyncError);
  const { token } = useCatalogAccess();
  // The device's state is there to read only for the program signed in to a server.
  const managed = isNativeShell() && !!token;
  const tabs: Array<[Tab, string]> = [
    ['catalog', 'Catalog'],
    ['installed', 'Installed'],
    ...(managed ? [['managed', 'Managed'] as [Tab, string]] : []),
  ];
  const shown: Tab = tab === 'managed' && !managed ? 'catalog' : tab;

  return (
    <div className="ow-store" data-testid="app-store">
      <div className="ow-store__tabs" role="tablist">
        {tabs.map(([id, label]) => (
          <button key={id} type="button" role="tab" aria-selected={shown === id} className={shown === id ? 'is-active' : ''} onClick={() => setTab(id)}>
            {label}
          </button>
        ))}
      </div>
      {syncError && (
        <div className="ow-store__banner is-error" role="alert">
          App registry server unavailable: {syncError}
          <button type="button" onClick={clearSyncError}>
            Dismiss
          </button>
        </div>
      )}
      {message && (
        <div className={`ow-store__banner${isErrorLine(message) ? ' is-error' : ''}`} role="status" data-testid="store-message">
          {message}
        </div>
      )}
      <div className="ow-store__body">
        {shown === 'catalog' ? (
          <CatalogTab
            onMessage={setMessage}
            onShowInstalled={() => setTab('installed')}
          />
        ) : shown === 'installed' ? (
          <InstalledTab onMessage={setMessage} />
        ) : (
          <ManagedTab token={token} onMessage={setMessage} />
        )}
      </div>
    </div>
  );
}

/** The app's picture, or on a missing or broken one a tile in its colour with its first letter. */
function AppIcon({ title, iconUrl, themeColor }: { title: string; iconUrl: string; themeColor: string }) {
  const [broken, setBroken] = useState(false);
  if (iconUrl && !broken) return <img className="ow-store__icon" src={iconUrl} alt="" onError={() => setBroken(true)} />;
  return (
    <span className="ow-store__icon ow-store__icon--letter" style={{ background: safeThemeColor(themeColor) }} aria-hidden="true">
      {firstLetter(title).toUpperCase()}
    </span>
  );
}

function CatalogTab({ onMessage, onShowInstalled }: { onMessage: (line: string) => void; onShowInstalled: () => void }) {
  const { token, admin } = useCatalogAccess();
  const [entries, setEntries] = useState<CatalogEntry[] | null>(null);
  const [recommended, setRecommended] = useState<Recommendation[]>([]);
  const [url, setUrl] = useState('');
  const [busy, setBusy] = useState(false);
  const [editing, setEditing] = useState(false);
  useWebAppStore((s) => s.apps);

  const reload = useCallback(async () => {
    setEntries(await loadCatalog());
    fetchRecommended(token).then(setRecommended, () => setRecommended([]));
  }, [token]);

  useEffect(() => void reload(), [reload]);

  const installUrl = async () => {
    setBusy(true);
    const outcome = await installFromUrl(url, onMessage);
    setBusy(false);
    onMessage(outcome.message);
    if (outcome.ok) setUrl('');
  };

  const installEntry = async (entry: CatalogEntry) => {
    const outcome = await installFromCatalog(entry, onMessage);
    onMessage(outcome.message);
    if (outcome.existingId) onShowInstalled();
  };

  const sections = entries ? catalogSections(entries, recommended) : null;
  const card = (entry: CatalogEntry, source?: string) => {
    const button = catalogButton(entry, (e) => catalogInstalledId(e) !== null);
    return (
      <li key={entry.id} className="ow-store__card" data-testid={`catalog-${entry.id}`}>
        <AppIcon title={entry.title} iconUrl={catalogIcon(entry)} themeColor={entry.themeColor || '#4A90D9'} />
        <div className="ow-store__card-text">
          <strong>{entry.title}</strong>
          <span className="ow-store__badge">{statusBadge(entry)}</span>
          {source !== undefined && <span className="ow-store__badge ow-store__badge--rec">{recommendationBadge(source)}</span>}
          {entry.description && <p>{entry.description}</p>}
        </div>
        <button type="button" disabled={button !== 'Install'} onClick={() => void installEntry(entry)}>
          {button}
        </button>
      </li>
    );
  };

  return (
    <>
      <form
        className="ow-store__url"
        onSubmit={(event) => {
          event.preventDefault();
          void installUrl();
        }}
      >
        <label htmlFor="ow-store-url">Install from URL</label>
        <input id="ow-store-url" type="text" placeholder="https://example.com" value={url} onChange={(e) => setUrl(e.target.value)} />
        <button type="submit" disabled={busy || !url.trim()}>
          Install
        </button>
        {admin && (
          <button type="button" onClick={() => setEditing(true)}>
            Manage Catalog
          </button>
        )}
      </form>
      {!sections ? (
        <p className="ow-store__empty">Loading catalog...</p>
      ) : entries!.length === 0 ? (
        <p className="ow-store__empty">No catalog entries available.</p>
      ) : (
        <>
          {sections.recommended.length > 0 && (
            <section>
              <h3>⭐ Recommended for you</h3>
              <ul className="ow-store__grid">{sections.recommended.map((r) => card(r.entry, r.source))}</ul>
            </section>
          )}
          {sections.services.length > 0 && (
            <section>
              <h3>Services</h3>
              <ul className="ow-store__grid">{sections.services.map((e) => card(e))}</ul>
            </section>
          )}
          {sections.webApps.length > 0 && (
            <section>
              <h3>Web Apps</h3>
              <ul className="ow-store__grid">{sections.webApps.map((e) => card(e))}</ul>
            </section>
          )}
        </>
      )}
      {editing && (
        <CatalogEditor
          entries={(entries ?? []).filter((e) => e.appType === 'web-app')}
          token={token}
          onClose={() => setEditing(false)}
          onChanged={(line) => {
            onMessage(line);
            void reload();
          }}
        />
      )}
    </>
  );
}

function CatalogEditor({ entries, token, onClose, onChanged }: { entries: CatalogEntry[]; token: string | null; onClose: () => void; onChanged: (line: string) => void }) {
  const [draft, setDraft] = useState<CatalogDraft>(EMPTY_DRAFT);
  const [editingId, setEditingId] = useState<string | null>(null);
  const [problem, setProblem] = useState<string | null>(null);
  const [deleting, setDeleting] = useState<CatalogEntry | null>(null);
  const creating = editingId === null;

  const set = (patch: Partial<CatalogDraft>) =>
    setDraft((d) => ({ ...d, ...patch, ...(creating && patch.title !== undefined ? { id: idFromTitle(patch.title) } : {}) }));

  const save = async () => {
    if (!token) return setProblem('Sign in again to manage the catalog.');
    const bad = draftProblem(draft);
    if (bad) return setProblem(bad);
    setProblem(null);
    const entry = entryOf(draft, entries.find((e) => e.id === editingId));
    try {
      await saveCatalogEntry(entry, token);
      onChanged(`Saved "${entry.title}".`);
      setDraft(EMPTY_DRAFT);
      setEditingId(null);
    } catch (error) {
      setProblem(`Save failed: ${failureText(error)}`);
    }
  };

  const remove = async (entry: CatalogEntry) => {
    setDeleting(null);
    if (!token) return setProblem('Sign in again to manage the catalog.');
    try {
      await deleteCatalogEntry(entry.id, token);
      onChanged(`Removed "${entry.title}".`);
    } catch (error) {
      setProblem(`Delete failed: ${failureText(error)}`);
    }
  };

  const field = (label: string, key: 'id' | 'title' | 'description' | 'startUrl' | 'iconUrl' | 'themeColor', disabled = false) => (
    <label>
      {label}
      <input type="text" value={draft[key]} disabled={disabled} onChange={(e) => set({ [key]: e.target.value })} />
    </label>
  );

  return (
    <Dialog
      title="Manage Catalog — Web Apps"
      onClose={onClose}
      className="ow-store__dialog"
      buttons={
        <>
          {!creating && (
            <button
              type="button"
              onClick={() => {
                setEditingId(null);
                setDraft(EMPTY_DRAFT);
              }}
            >
              New entry
            </button>
          )}
          <button type="button" onClick={onClose}>
            Close
          </button>
          <button type="button" className="ow-dialog__primary" onClick={() => void save()}>
            Save
          </button>
        </>
      }
    >
        <ul className="ow-store__editor-list">
          {entries.map((entry) => (
            <li key={entry.id}>
              <span>{entry.title}</span>
              <button
                type="button"
                onClick={() => {
                  setEditingId(entry.id);
                  setDraft(draftOf(entry));
                }}
              >
                Edit
              </button>
              <button type="button" onClick={() => setDeleting(entry)}>
                Delete
              </button>
            </li>
          ))}
        </ul>
        <div className="ow-store__form">
          {field('Title', 'title')}
          {field('ID', 'id', !creating)}
          {field('Description', 'description')}
          {field('Verified start URL', 'startUrl')}
          {field('Icon URL', 'iconUrl')}
          {field('Theme colour', 'themeColor')}
          <label>
            Visibility
            <select value={draft.visibility} onChange={(e) => set({ visibility: e.target.value })}>
              <option value="visible">visible</option>
              <option value="hidden">hidden</option>
            </select>
          </label>
          <label className="ow-store__check">
            <input type="checkbox" checked={draft.selfServiceInstall} onChange={(e) => set({ selfServiceInstall: e.target.checked })} />
            Self-service install
          </label>
        </div>
        {problem && (
          <p className="ow-store__problem" role="alert">
            {problem}
          </p>
        )}
      {deleting && (
        <ConfirmDialog
          title="Delete catalog entry"
          text={`Delete "${deleting.title}" from the catalog?`}
          confirm="Delete"
          danger
          onConfirm={() => void remove(deleting)}
          onClose={() => setDeleting(null)}
        />
      )}
    </Dialog>
  );
}

type Filter = 'all' | EmbedPolicy;

function InstalledTab({ onMessage }: { onMessage: (line: string) => void }) {
  const { admin } = useCatalogAccess();
  const apps = useWebAppStore((s) => s.apps);
  const globalExternal = useWebAppStore((s) => s.allowExternalLaunchGlobal);
  const policies = useWebAppStore((s) => s.domainPolicies);
  const [filter, setFilter] = useState<Filter>('all');
  const [allow, setAllow] = useState(policies.allowlist.join('\n'));
  const [deny, setDeny] = useState(policies.denylist.join('\n'));
  const count = (f: Filter) => apps.filter((a) => f === 'all' || a.embedPolicy === f).length;
  const shown = apps.filter((a) => filter === 'all' || a.embedPolicy === filter);

  const act = async (change: () => Promise<void>, done: string, failed: string) => {
    try {
      await change();
      onMessage(done);
    } catch (error) {
      onMessage(`${failed}${failureText(error)}`);
    }
  };

  const row = (app: InstalledWebApp) => (
    <li key={app.id} className="ow-store__installed" data-testid={`installed-${app.id}`}>
      <AppIcon title={app.title} iconUrl={app.iconUrl} themeColor={app.themeColor} />
      <div className="ow-store__card-text">
        <strong>{app.title}</strong> <span className="ow-store__badge">{app.embedPolicy}</span>
        <p className="ow-store__url-text">{app.startUrl}</p>
        <p>Reason: {REASON_LABELS[app.hostingReason]}</p>
        <p>Runtime: {runtimeLabel(app)}</p>
        <div className="ow-store__row">
          <label>
            Override hosting mode
            <select
              value={app.embedPolicy}
              disabled={!admin}
              onChange={(e) => void act(() => updateEmbedPolicy(app.id, e.target.value as EmbedPolicy, 'operator_override'), 'Hosting mode updated.', 'Update failed: ')}
            >
              <option value="iframe">iframe</option>
              <option value="external">external</option>
            </select>
          </label>
          <label className="ow-store__check">
            <input
              type="checkbox"
              checked={app.allowExternalLaunch}
              disabled={!admin || !globalExternal}
              onChange={(e) => void act(() => updateAllowExternalLaunch(app.id, e.target.checked), 'External launch setting updated.', 'Update failed: ')}
            />
            Allow external launch
          </label>
          <button type="button" onClick={() => void act(() => uninstall(app.id), 'App uninstalled.', 'Uninstall failed: ')}>
            Uninstall
          </button>
        </div>
      </div>
    </li>
  );

  return (
    <>
      <div className="ow-store__filters" role="group" aria-label="Hosting mode">
        {(['all', 'iframe', 'external'] as const).map((f) => (
          <button key={f} type="button" className={filter === f ? 'is-active' : ''} aria-pressed={filter === f} onClick={() => setFilter(f)}>
            {f === 'all' ? 'All' : f} ({count(f)})
          </button>
        ))}
      </div>
      {apps.length === 0 ? (
        <div className="ow-store__empty">
          <p>No apps installed yet.</p>
          <p>Browse Featured or install from a URL.</p>
        </div>
      ) : shown.length === 0 ? (
        <p className="ow-store__empty">No apps in this hosting mode yet.</p>
      ) : (
        <ul className="ow-store__list">{shown.map(row)}</ul>
      )}
      <section className="ow-store__policies">
        <label className="ow-store__check">
          <input
            type="checkbox"
            checked={globalExternal}
            disabled={!admin}
            onChange={(e) => {
              updateAllowExternalLaunchGlobal(e.target.checked);
              onMessage('External launch setting updated.');
            }}
          />
          Global policy: allow opening apps outside the workspace window
        </label>
        <div className="ow-store__domains">
          <label>
            Allowlist domains
            <small>If non-empty, only these domains are installable.</small>
            <textarea value={allow} readOnly={!admin} onChange={(e) => setAllow(e.target.value)} rows={4} />
          </label>
          {admin && (
            <button type="button" onClick={() => updateDomainPolicies({ allowlist: parseDomainText(allow), denylist: policies.denylist })}>
              Save
            </button>
          )}
        </div>
        <div className="ow-store__domains">
          <label>
            Denylist domains
            <small>These domains are blocked from install.</small>
            <textarea value={deny} readOnly={!admin} onChange={(e) => setDeny(e.target.value)} rows={4} />
          </label>
          {admin && (
            <button type="button" onClick={() => updateDomainPolicies({ allowlist: policies.allowlist, denylist: parseDomainText(deny) })}>
              Save
            </button>
          )}
        </div>
      </section>
    </>
  );
}

interface DeviceState {
  deviceId: string;
  assignments: ManagedAssignment[];
  requests: ManagedRequest[];
}

function ManagedTab({ token, onMessage }: { token: string | null; onMessage: (line: string) => void }) {
  const [device, setDevice] = useState<DeviceState | null>(null);
  const [problem, setProblem] = useState<string | null>(null);
  const [asking, setAsking] = useState<string | null>(null);

  const reload = useCallback(async (): Promise<void> => {
    const deviceId = await thisDeviceId();
    if (!deviceId || !token) {
      setDevice(null);
      return;
    }
    const [assignments, requests] = await Promise.all([fetchDeviceAssignments(deviceId, token), fetchManagedRequests(deviceId, token)]);
    setDevice({ deviceId, assignments: readAssignments(assignments), requests });
  }, [token]);

  useEffect(() => {
    let live = true;
    reload().then(
      () => live && setProblem(null),
      (error) => live && setProblem(failureText(error)),
    );
    return () => {
      live = false;
    };
  }, [reload]);

  const request = async (appId: string) => {
    if (!token) return onMessage('Sign in again to request managed apps.');
    const deviceId = device?.deviceId ?? (await thisDeviceId());
    if (!deviceId) return onMessage('Managed app requests require the native client.');
    setAsking(appId);
    try {
      await requestManagedApp(deviceId, appId, token);
      await reload();
      onMessage(`Requested managed app access for "${appId}".`);
    } catch (error) {
      onMessage(error instanceof Error && error.message ? error.message : 'Managed app request failed.');
    } finally {
      setAsking(null);
    }
  };

  return (
    <section className="ow-store__managed" data-testid="store-managed">
      <h3>Managed Razadozaz Apps</h3>
      <p>Request access for managed workstation apps on this device.</p>
      {problem && <p className="ow-store__problem" role="alert">{problem}</p>}
      <ul className="ow-store__list">
        {SYSTEM_APPS.map(({ appId, title }) => {
          const effective = device ? effectiveAssignment(device.assignments, appId) : null;
          const latest = device ? latestRequest(device.requests, appId) : null;
          const button = managedButton(effective, latest);
          return (
            <li key={appId} className="ow-store__installed" data-testid={`managed-${appId}`}>
              <div className="ow-store__card-text">
                <strong>{title}</strong> <span className="ow-store__badge">{appId}</span>
                <p>{effectiveLine(effective)}</p>
                {latest && (
                  <p className={latest.status === 'rejected' ? 'ow-store__problem' : undefined}>
                    Latest request: {latest.status} • {localTime(latest.requestedAt)}
                  </p>
                )}
              </div>
              <button type="button" disabled={!device || button !== 'Request Access' || asking !== null} onClick={() => void request(appId)}>
                {button}
              </button>
            </li>
          );
        })}
      </ul>
    </section>
  );
}

function localTime(iso: string): string {
  const t = Date.parse(iso);
  return Number.isNaN(t) ? iso : new Date(t).toLocaleString();
}
