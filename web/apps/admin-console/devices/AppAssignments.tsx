import { useEffect, useMemo, useState } from 'react';
import { narrowestAssignment } from '../../../shell/agent/reconcile';
import { call, devicePath, errorText, seg } from '../api';
import type { Access } from '../useAccess';
import type { Device } from './classify';
import { assignmentMessage, capitalise, defaultTier, policyStatusOf, SYSTEM_APPS } from './fleetText';
import { decisionScopes, scopeId, type Scope } from './rights';

interface RegistryApp {
  id: string;
  title?: string;
  deliveryTier?: string;
  policyStatus?: string;
  permissions?: string[];
}

const STATES = ['none', 'approved', 'required', 'blocked', 'requested'] as const;

export default function AppAssignments({ device, access, onNote, onSaved }: { device: Device; access: Access; onNote(t: string): void; onSaved(): void }) {
  const scopes = decisionScopes(access.roles, device);
  const [scope, setScope] = useState<Scope>(scopes[0] ?? 'device');
  const [registry, setRegistry] = useState<RegistryApp[]>([]);
  const [editing, setEditingApp] = useState<RegistryApp | null>(null);
  const [perms, setPerms] = useState('');
  const setEditing = (app: RegistryApp | null) => (setEditingApp(app), app && app.id !== editing?.id && setPerms((app.permissions ?? []).join(', ')));
  useEffect(() => {
    call('App registry list', 'GET', '/api/app-registry/apps').then((b) => setRegistry(Array.isArray(b?.apps) ? b.apps : []), (e) => onNote(errorText(e)));
  }, [device.deviceId]); // eslint-disable-line react-hooks/exhaustive-deps

  const assignments = useMemo(() => device.appAssignments ?? [], [device.appAssignments]);
  const installed = useMemo(() => device.reportedInstalledApps ?? [], [device.reportedInstalledApps]);
  const apps = useMemo(() => {
    const m = new Map<string, string>();
    for (const id of SYSTEM_APPS) m.set(id, id);
    for (const a of registry) m.set(a.id, a.title || a.id);
    for (const a of assignments) if (!m.has(a.appId)) m.set(a.appId, a.appId);
    for (const a of installed) if (!m.has(a.appId) || m.get(a.appId) === a.appId) m.set(a.appId, a.title || a.appId);
    return [...m].map(([id, title]) => ({ id, title })).sort((a, b) => a.title.localeCompare(b.title));
  }, [registry, assignments, installed]);

  const id = scopeId(device, scope);
  const explicit = (appId: string) => assignments.find((a) => a.appId === appId && a.scopeType === scope && a.scopeId === id);
  const isInstalled = (appId: string) => installed.some((a) => a.appId === appId);
  const problems = assignments.filter((a) => (a.state === 'required' && !isInstalled(a.appId)) || (a.state === 'blocked' && isInstalled(a.appId)));

  const assign = async (appId: string, state: string) => {
    const path = `${seg(scope)}/${seg(id)}/${devicePath(device.userId, device.deviceId)}`;
    let after: Device | undefined;
    if (state === 'none') {
      if (!explicit(appId)) return onNote(`No explicit ${scope} assignment exists for ${appId}.`);
      after = (await call('Device app assignment clear', 'DELETE', `/api/devices/apps/assignments/${path}/${seg(appId)}`))?.device;
    } else after = (await call('Device app assignment update', 'POST', `/api/devices/apps/assignments/${path}`, { appId, state }))?.device;
    onNote(assignmentMessage({ scope, app: appId, state, effective: narrowestAssignment(after?.appAssignments ?? [], appId) }));
    onSaved();
  };
  const saveMeta = async (app: RegistryApp) => {
    if (!registry.some((r) => r.id === app.id)) return onNote(`App metadata save skipped: ${app.id} is not present in app registry yet.`);
    await call('App registry update', 'PUT', `/api/app-registry/apps/${seg(app.id)}`, app);
    setRegistry((r) => r.map((x) => (x.id === app.id ? app : x)));
    setEditing(null);
    onNote(`Saved metadata for ${app.id}`);
  };
  const run = (f: () => Promise<void>) => void f().catch((e) => onNote(errorText(e)));

  return (
    <fieldset className="ow-admin__form" aria-label="App assignments">
      <legend>Apps</legend>
      {scopes.length > 0 && (
        <label>
          Assignment scope
          <select value={scope} onChange={(e) => setScope(e.target.value as Scope)}>
            {scopes.map((s) => (
              <option key={s} value={s}>
                {capitalise(s)}
              </option>
            ))}
          </select>
        </label>
      )}
      {problems.length > 0 && (
        <ul className="ow-admin__drift" aria-label="App compliance">
          {problems.map((p) => (
            <li key={`${p.appId}/${p.scopeType}`}>{p.state === 'required' ? `${p.appId} is required but not installed` : `${p.appId} is blocked but still installed`}</li>
          ))}
        </ul>
      )}
      <table className="ow-admin__table">
        <tbody>
          {apps.map((a) => {
            const reg = registry.find((r) => r.id === a.id);
            const state = explicit(a.id)?.state ?? 'none';
            return (
              <tr key={a.id}>
                <td>{a.title}</td>
                <td>{reg?.deliveryTier ?? defaultTier(a.id)}</td>
                <td>{reg?.policyStatus ?? policyStatusOf(assignments.find((x) => x.appId === a.id)?.state)}</td>
                <td>
                  <select aria-label={`Assignment of ${a.id}`} disabled={scopes.length === 0} value={state} onChange={(e) => run(() => assign(a.id, e.target.value))}>
                    {STATES.map((s) => (
                      <option key={s} value={s}>
                        {s === 'none' ? 'No assignment' : s}
                      </option>
                    ))}
                  </select>
                </td>
                <td>
                  <button type="button" onClick={() => setEditing(reg ?? { id: a.id, title: a.title })}>
                    Metadata
                  </button>
                </td>
              </tr>
            );
          })}
        </tbody>
      </table>
      {editing && (
        <div className="ow-admin__form" aria-label={`Metadata of ${editing.id}`}>
          <label>
            Delivery tier
            <select value={editing.deliveryTier ?? defaultTier(editing.id)} onChange={(e) => setEditing({ ...editing, deliveryTier: e.target.value })}>
              <option value="system">system</option>
              <option value="featured">featured</option>
            </select>
          </label>
          <label>
            Policy status
            <select value={editing.policyStatus ?? 'allowed'} onChange={(e) => setEditing({ ...editing, policyStatus: e.target.value })}>
              {['allowed', 'pending', 'required', 'blocked'].map((s) => (
                <option key={s}>{s}</option>
              ))}
            </select>
          </label>
          <label>
            Declared permissions
            <input value={perms} onChange={(e) => setPerms(e.target.value)} />
          </label>
          <button type="button" onClick={() => run(() => saveMeta({ ...editing, permissions: perms.split(',').map((x) => x.trim()).filter(Boolean) }))}>
            Save metadata
          </button>
          <button type="button" onClick={() => setEditing(null)}>
            Cancel
          </button>
        </div>
      )}
    </fieldset>
  );
}
