import { useEffect, useState } from 'react';
import { thisDeviceId } from '../../../shell/services/device';
import { setManagedPreferredOfficeEditor } from '../../../shell/server/files';
import { call, devicePath, errorText, seg } from '../api';
import type { Device, DevicePolicy } from './classify';
import { AGENT_DEFAULTS } from './classify';
import { capitalise, intervalEntry } from './fleetText';
import { canWritePolicy, SCOPES, scopeId, type Scope } from './rights';

const CAPS = ['nativeFsRead', 'nativeNotifications', 'nativeTray', 'nativeAutostart'] as const;
const INTERVALS = ['heartbeatIntervalMs', 'policyRefreshIntervalMs', 'auditFlushIntervalMs'] as const;
const LABELS = { heartbeatIntervalMs: 'Heartbeat (ms)', policyRefreshIntervalMs: 'Policy refresh (ms)', auditFlushIntervalMs: 'Audit flush (ms)' };

interface Form {
  heartbeatIntervalMs: string;
  policyRefreshIntervalMs: string;
  auditFlushIntervalMs: string;
  officeEditor: 'collabora' | 'onlyoffice';
  caps: Record<(typeof CAPS)[number], boolean>;
}

function formOf(p: DevicePolicy | null | undefined): Form {
  const caps = { ...(p ?? {}), ...(p?.shellCapabilities ?? {}) };
  return {
    heartbeatIntervalMs: String(p?.heartbeatIntervalMs ?? AGENT_DEFAULTS.heartbeatIntervalMs),
    policyRefreshIntervalMs: String(p?.policyRefreshIntervalMs ?? AGENT_DEFAULTS.policyRefreshIntervalMs),
    auditFlushIntervalMs: String(p?.auditFlushIntervalMs ?? AGENT_DEFAULTS.auditFlushIntervalMs),
    officeEditor: p?.officeEditor === 'onlyoffice' ? 'onlyoffice' : 'collabora',
    caps: { nativeFsRead: caps.nativeFsRead === true, nativeNotifications: caps.nativeNotifications === true, nativeTray: caps.nativeTray === true, nativeAutostart: caps.nativeAutostart === true },
  };
}

function policyOf(f: Form, base: DevicePolicy | null | undefined): DevicePolicy {
  return {
    heartbeatIntervalMs: intervalEntry(f.heartbeatIntervalMs),
    policyRefreshIntervalMs: intervalEntry(f.policyRefreshIntervalMs),
    auditFlushIntervalMs: intervalEntry(f.auditFlushIntervalMs),
    officeEditor: f.officeEditor,
    shellCapabilities: { ...(base?.shellCapabilities ?? {}), ...f.caps },
  };
}

/** Whether the device being edited is the one this desktop runs on, for the user signed in here. */
async function isThisDevice(device: Device, userId: string | null): Promise<boolean> {
  return !!userId && device.userId === userId && (await thisDeviceId()) === device.deviceId;
}

export default function PolicyEditor({ device, roles, userId, onSaved, onNote }: { device: Device; roles: readonly string[]; userId: string | null; onSaved(): void; onNote(t: string): void }) {
  const [scope, setScope] = useState<Scope>('device');
  const [form, setForm] = useState<Form>(() => formOf(device.policy));
  const [dirty, setDirty] = useState(false);
  const id = scopeId(device, scope);
  const allowed = canWritePolicy(roles, device, scope);

  useEffect(() => {
    if (dirty) return;
    if (scope === 'device') return setForm(formOf(device.policy));
    let live = true;
    call('Device policy assignments', 'GET', `/api/devices/policy/assignments/${scope}/${seg(id)}`)
      .then((b) => live && setForm(formOf(Array.isArray(b?.assignments) && b.assignments[0] ? b.assignments[0].policy : device.policy)))
      .catch((e) => live && onNote(errorText(e)));
    return () => {
      live = false;
    };
  }, [scope, id, device.policy, dirty]); // eslint-disable-line react-hooks/exhaustive-deps

  const edit = (p: Partial<Form>) => (setForm((f) => ({ ...f, ...p })), setDirty(true));
  const save = async () => {
    const policy = policyOf(form, device.policy);
    if (scope === 'device') await call('Device policy update', 'POST', `/api/devices/policy/${devicePath(device.userId, device.deviceId)}`, policy);
    else await call('Scoped device policy update', 'POST', `/api/devices/policy/assignments/${scope}/${seg(id)}`, policy);
    // This very device takes its new editor now rather than at the agent's next policy refresh.
    if (await isThisDevice(device, userId)) setManagedPreferredOfficeEditor(form.officeEditor);
    setDirty(false);
    onNote(`${capitalise(scope)} policy saved`);
    onSaved();
  };
  const clear = async () => {
    await call('Scoped device policy clear', 'DELETE', `/api/devices/policy/assignments/${scope}/${seg(id)}`, undefined, { accept: [204] });
    setDirty(false);
    onNote(`${capitalise(scope)} override cleared`);
    onSaved();
  };
  const run = (f: () => Promise<void>) => void f().catch((e) => onNote(errorText(e)));

  return (
    <fieldset className="ow-admin__form" aria-label="Device policy">
      <legend>Policy</legend>
      <label>
        Scope
        <select value={scope} onChange={(e) => (setScope(e.target.value as Scope), setDirty(false))}>
          {SCOPES.map((s) => (
            <option key={s} value={s}>
              {capitalise(s)} ({scopeId(device, s) || '—'})
            </option>
          ))}
        </select>
      </label>
      {INTERVALS.map((k) => (
        <label key={k}>
          {LABELS[k]}
          <input type="number" min={1000} step={1000} value={form[k]} onChange={(e) => edit({ [k]: e.target.value } as Partial<Form>)} />
        </label>
      ))}
      <label>
        Office editor
        <select value={form.officeEditor} onChange={(e) => edit({ officeEditor: e.target.value as Form['officeEditor'] })}>
          <option value="collabora">Collabora</option>
          <option value="onlyoffice">ONLYOFFICE</option>
        </select>
      </label>
      {CAPS.map((k) => (
        <label key={k} className="ow-admin__check">
          <input type="checkbox" checked={form.caps[k]} onChange={(e) => edit({ caps: { ...form.caps, [k]: e.target.checked } })} />
          {k}
        </label>
      ))}
      {dirty && <p className="ow-admin__hint">Unsaved policy changes</p>}
      {!allowed && <p className="ow-admin__hint">You do not have permission for this scope</p>}
      <div className="ow-admin__actions">
        <button type="button" className="ow-admin__primary" disabled={!allowed} onClick={() => run(save)}>
          Save Policy
        </button>
        <button type="button" disabled={!allowed} onClick={() => run(clear)}>
          Clear Override
        </button>
      </div>
    </fieldset>
  );
}
