import { useState, useSyncExternalStore } from 'react';
import { isNativeShell } from '../../shell/bridge';
import { useAuth } from '../../shell/auth/gateState';
import { hasRole, POLICY_GROUPS, type PolicyGroup } from '../../shell/auth/providers';
import {
  applyImport,
  CAPABILITY_DESCRIPTIONS,
  clearAudit,
  exportPolicy,
  GRANTABLE_CAPABILITIES,
  listAudit,
  listGrants,
  onPermissionsChange,
  previewImport,
  resetToDefaults,
  setGrant,
  windows,
} from '../../shell/sdk';
import { useSession } from '../../shell/session/sessionUser';
import { useAsk } from '../../shell/ui/Dialog';
import { saveToDevice } from '../../shell/ui/saveToDevice';
import { readBool, readString, STORAGE_KEYS, writeBool } from '../../shell/storage';
import { criticalQuestion, filterAudit, type AuditFilter } from './security';

const GROUP_LABELS: Record<PolicyGroup, string> = {
  securityAdmin: 'Security admin: ',
  recoveryExport: 'Recovery export: ',
  recoveryImport: 'Recovery import: ',
  sessionRevocation: 'Session revocation: ',
  quarantine: 'Quarantine: ',
  auditExport: 'Audit export: ',
};

const download = (name: string, text: string) => saveToDevice(name, new Blob([text], { type: 'application/json' }));

let version = 0;
const subscribe = (onChange: () => void) =>
  onPermissionsChange(() => {
    version++;
    onChange();
  });
const usePermissionsVersion = () => useSyncExternalStore(subscribe, () => version);

function FileDrop() {
  const managedAllowed = readString(STORAGE_KEYS.managedOsFileDropAllowed) !== 'false';
  const [on, setOn] = useState(() => readBool(STORAGE_KEYS.osFileDropEnabled, false));
  return (
    <>
      <div className="ow-settings__row">
        <label>
          Allow files dragged from your computer into the workspace
          <input
            type="checkbox"
            role="switch"
            style={{ float: 'right' }}
            checked={on && managedAllowed}
            disabled={!managedAllowed}
            onChange={(e) => {
              setOn(e.target.checked);
              writeBool(STORAGE_KEYS.osFileDropEnabled, e.target.checked);
            }}
          />
        </label>
      </div>
      <p className="ow-settings__note">
        {managedAllowed
          ? 'Off by default. When on, dropping a file from your computer onto the workspace opens it. Turn it off to keep outside files from entering the workspace.'
          : "Disabled by your organization's policy."}
      </p>
    </>
  );
}

function Permissions() {
  usePermissionsVersion();
  const grants = listGrants();
  const [text, setText] = useState('');
  const [status, setStatus] = useState<string | null>(null);
  const preview = () => {
    const p = previewImport(text);
    setStatus(p.valid ? `Preview ready. Changes: +${p.comparison.additions} / -${p.comparison.removals} / = ${p.comparison.unchanged}` : p.errors.join(' '));
  };
  const apply = () => {
    try {
      applyImport(text);
      setStatus('Import applied.');
    } catch (e) {
      setStatus(e instanceof Error && e.message ? e.message : 'Import failed.');
    }
  };
  const json = () => JSON.stringify(exportPolicy(), null, 2);
  const ask = useAsk();
  const toggle = async (appId: string, capability: (typeof GRANTABLE_CAPABILITIES)[number], allowed: boolean) => {
    const question = allowed ? null : criticalQuestion(appId, capability);
    if (question && !(await ask.confirm({ title: 'Disable capability', text: question, confirm: 'Disable', danger: true }))) return;
    setGrant(appId, capability, allowed);
  };
  return (
    <>
      <h3>App Permissions</h3>
      <p>Import Policy JSON</p>
      <textarea aria-label="Paste policy JSON here" placeholder="Paste policy JSON here" value={text} onChange={(e) => setText(e.target.value)} />
      <div className="ow-settings__buttons">
        <button type="button" className="ow-settings__choice" onClick={preview}>
          Preview Import
        </button>
        <button type="button" className="ow-settings__choice" onClick={apply}>
          Apply Import
        </button>
        <button type="button" className="ow-settings__choice" onClick={() => void navigator.clipboard?.writeText(json())}>
          Copy JSON
        </button>
        <button type="button" className="ow-settings__choice" onClick={() => download('sdk-permission-policy.json', json())}>
          Download JSON
        </button>
        <button type="button" className="ow-settings__choice" onClick={() => resetToDefaults()}>
          Reset to defaults
        </button>
      </div>
      {status && <p className="ow-settings__status" role="status">{status}</p>}
      <div className="ow-settings__grants">
        <table className="ow-settings__table">
          <thead>
            <tr>
              <th>App</th>
              {GRANTABLE_CAPABILITIES.map((c) => (
                <th key={c} title={CAPABILITY_DESCRIPTIONS[c]}>
                  {c}
                </th>
              ))}
            </tr>
          </thead>
          <tbody>
            {grants.map((g) => (
              <tr key={g.appId}>
                <td>{g.appId}</td>
                {GRANTABLE_CAPABILITIES.map((c) => (
                  <td key={c}>
                    <input type="checkbox" title={CAPABILITY_DESCRIPTIONS[c]} aria-label={`${g.appId} ${c}`} checked={g.capabilities.includes(c)} onChange={(e) => void toggle(g.appId, c, e.target.checked)} />
                  </td>
                ))}
              </tr>
            ))}
          </tbody>
        </table>
      </div>
      {ask.dialog}
    </>
  );
}

function AuditLog() {
  usePermissionsVersion();
  const [filter, setFilter] = useState<AuditFilter>({ appId: '', capability: '', from: '', to: '' });
  const all = listAudit();
  const shown = filterAudit(all, filter);
  const json = () => JSON.stringify(all, null, 2);
  const apps = [...new Set(all.map((r) => r.appId))].sort();
  return (
    <>
      <h3>Permission Audit Log</h3>
      <div className="ow-settings__buttons">
        <button type="button" className="ow-settings__choice" onClick={() => void navigator.clipboard?.writeText(json())}>
          Copy Audit JSON
        </button>
        <button type="button" className="ow-settings__choice" onClick={() => download('sdk-permission-audit.json', json())}>
          Download Audit JSON
        </button>
        <button type="button" className="ow-settings__choice" onClick={() => clearAudit()}>
          Clear Audit
        </button>
      </div>
      <div className="ow-settings__field">
        <select aria-label="Filter by app" value={filter.appId} onChange={(e) => setFilter({ ...filter, appId: e.target.value })}>
          <option value="">All apps</option>
          {apps.map((a) => (
            <option key={a}>{a}</option>
          ))}
        </select>
        <select aria-label="Filter by capability" value={filter.capability} onChange={(e) => setFilter({ ...filter, capability: e.target.value })}>
          <option value="">All capabilities</option>
          {GRANTABLE_CAPABILITIES.map((c) => (
            <option key={c}>{c}</option>
          ))}
        </select>
        <input type="date" aria-label="From" value={filter.from} onChange={(e) => setFilter({ ...filter, from: e.target.value })} />
        <input type="date" aria-label="To" value={filter.to} onChange={(e) => setFilter({ ...filter, to: e.target.value })} />
      </div>
      {shown.length === 0 ? (
        <p className="ow-settings__note">No changes recorded yet.</p>
      ) : (
        <ul className="ow-settings__list-items">
          {shown.map((r) => (
            <li key={r.id} className="ow-settings__note">{`${new Date(r.changedAt).toLocaleString()} - ${r.actor}: ${r.appId} / ${r.capability} -> ${r.allowed ? 'allow' : 'deny'}`}</li>
          ))}
        </ul>
      )}
    </>
  );
}

export default function SecurityPanel() {
  const session = useSession();
  const { authPolicy, gateOn } = useAuth();
  const badge = (label: string, on: boolean | null) => (
    <span className={`ow-settings__badge${on ? ' ow-settings__badge--on' : ''}`}>{label}</span>
  );
  return (
    <section>
      <h2>Security</h2>
      {isNativeShell() && <FileDrop />}
      <h3>Current Session</h3>
      <p>Provider: {(session.authProvider ?? 'password').toUpperCase()}</p>
      <div className="ow-settings__badges">
        {badge('MFA', session.mfaSatisfied)}
        {badge('WebAuthn', session.webauthnSatisfied)}
        {badge('Smart card', session.smartcardSatisfied)}
      </div>
      <p className="ow-settings__note">Security sessions, posture, and device-control actions are managed from Admin Console.</p>
      <h3>Auth Assurance Policy</h3>
      {POLICY_GROUPS.map((g) => {
        const flags = authPolicy[g];
        return (
          <p key={g}>
            {GROUP_LABELS[g]}
            {flags.requireSmartcard ? 'Smart card required' : flags.requireMfa ? 'MFA required' : 'No additional step-up'}
          </p>
        );
      })}
      <p className="ow-settings__note">Change these requirements in Admin Console → Auth Posture.</p>
      <Permissions />
      <AuditLog />
      <h3>Administrative Security Tools</h3>
      <button type="button" className="ow-settings__choice" onClick={() => void windows.openApp('admin-console', 'settings').catch(() => undefined)}>
        Open Admin Console
      </button>
      {!hasRole(session.user?.roles, 'security_admin', gateOn) && (
        <p className="ow-settings__note">Security-admin privileges are required for sessions, auth posture, and high-assurance controls.</p>
      )}
    </section>
  );
}
