import { useCallback, useEffect, useState } from 'react';
import { stepUpRefusal } from '../access';
import { call, devicePath, errorText } from '../api';
import type { Access } from '../useAccess';
import AppAssignments from './AppAssignments';
import { type Classified, type Device } from './classify';
import { actionGroup, actionPayload, placeDepartment, placeSite, REMOTE_ACTION_TYPES, type Structure } from './fleetText';
import PolicyEditor from './PolicyEditor';
import { canManageDevice } from './rights';
import { Badge } from './FleetList';

interface Action {
  id: string;
  type: string;
  status: string;
  message?: string | null;
  createdAt?: string;
}
interface AuditEvent {
  type: string;
  at?: string;
}

export interface DetailData {
  device: Device;
  audit: AuditEvent[];
  actions: Action[];
}

export async function loadDetail(userId: string, deviceId: string): Promise<DetailData> {
  const p = devicePath(userId, deviceId);
  const [d, audit, actions] = await Promise.all([
    call('Device detail', 'GET', `/api/devices/${p}`),
    call('Device audit query', 'GET', `/api/devices/audit/${p}?limit=20`),
    call('Device remote actions query', 'GET', `/api/devices/actions/${p}?limit=20`),
  ]);
  return { device: d?.device, audit: Array.isArray(audit?.events) ? audit.events : [], actions: Array.isArray(actions?.actions) ? actions.actions : [] };
}

/** Queues one remote action unless the session lacks the step-up it needs; the refusal is the returned text. */
export async function queueAction(access: Access, device: Device, type: string): Promise<string> {
  const group = actionGroup(type);
  const refusal = group ? stepUpRefusal(access.policy, access.session, group) : null;
  if (refusal) return refusal;
  await call('Device remote action queue', 'POST', `/api/devices/actions/${devicePath(device.userId, device.deviceId)}`, { type, payload: actionPayload(type) });
  return `${type} queued`;
}

function Placement({ device, structure, onSaved, onNote }: { device: Device; structure: Structure & { organizations: string[] }; onSaved(): void; onNote(t: string): void }) {
  const [org, setOrg] = useState(device.organizationId ?? '');
  const [site, setSite] = useState(device.siteId ?? '');
  const [dept, setDept] = useState(device.departmentId ?? '');
  const chooseOrg = (o: string) => {
    const s = placeSite(structure, o, site);
    setOrg(o);
    setSite(s);
    setDept(placeDepartment(structure, s, dept));
  };
  const chooseSite = (s: string) => (setSite(s), setDept(placeDepartment(structure, s, dept)));
  const save = async () => {
    await call('Device placement update', 'POST', `/api/devices/placement/${devicePath(device.userId, device.deviceId)}`, { organizationId: org, siteId: site, departmentId: dept });
    onNote('Placement saved');
    onSaved();
  };
  const sites = structure.sites.filter((s) => s.organizationId === org);
  const depts = structure.departments.filter((d) => d.siteId === site);
  return (
    <fieldset className="ow-admin__form" aria-label="Placement">
      <legend>Placement</legend>
      <label>
        Organization
        <select value={org} onChange={(e) => chooseOrg(e.target.value)}>
          <option value="">—</option>
          {structure.organizations.map((o) => (
            <option key={o}>{o}</option>
          ))}
        </select>
      </label>
      <label>
        Site
        <select value={site} onChange={(e) => chooseSite(e.target.value)}>
          <option value="">—</option>
          {site && !sites.some((s) => s.siteId === site) && <option>{site}</option>}
          {sites.map((s) => (
            <option key={s.siteId}>{s.siteId}</option>
          ))}
        </select>
      </label>
      <label>
        Department
        <select value={dept} onChange={(e) => setDept(e.target.value)}>
          <option value="">No department</option>
          {depts.map((d) => (
            <option key={d.departmentId}>{d.departmentId}</option>
          ))}
        </select>
      </label>
      <button type="button" onClick={() => void save().catch((e) => onNote(errorText(e)))}>
        Save Placement
      </button>
    </fieldset>
  );
}

export default function DeviceDetail({ row, access, structure, onChanged }: { row: Classified; access: Access; structure: Structure & { organizations: string[] }; onChanged(): void }) {
  const { userId, deviceId } = row.device;
  const [data, setData] = useState<DetailData | null>(null);
  const [note, setNote] = useState<string | null>(null);
  const manage = canManageDevice(access.roles, row.device);

  const reload = useCallback(() => {
    loadDetail(userId, deviceId).then(setData, (e) => setNote(errorText(e)));
  }, [userId, deviceId]);
  useEffect(() => {
    setData(null);
    reload();
    const t = setInterval(reload, 10_000);
    return () => clearInterval(t);
  }, [reload]);

  const device = data?.device ?? row.device;
  const act = (type: string) => void queueAction(access, device, type).then((t) => (setNote(t), reload()), (e) => setNote(errorText(e)));

  return (
    <section className="ow-admin__detail" aria-label={`Device ${deviceId}`}>
      <header>
        <h3>{device.hostname || deviceId}</h3>
        <p className="ow-admin__hint">
          {userId} · {deviceId} · {device.platform ?? 'unknown platform'} · {device.runtime ?? ''} {device.appVersion ?? ''}
        </p>
        <p>
          <Badge status={row.compliance.status} label={row.compliance.label} /> {row.compliance.detail}
        </p>
        <p>
          <Badge status={row.recovery.status} label={row.recovery.label} /> {row.recovery.detail}
        </p>
        <p>
          <Badge status={row.editor.status} label={row.editor.label} />
        </p>
        {row.drift.length > 0 && (
          <ul className="ow-admin__drift" aria-label="Policy drift">
            {row.drift.map((d) => (
              <li key={d}>{d}</li>
            ))}
          </ul>
        )}
      </header>
      {note && <p className="ow-admin__note" role="status">{note}</p>}
      {manage && (
        <div className="ow-admin__actions" aria-label="Remote actions">
          {REMOTE_ACTION_TYPES.map((t) => (
            <button key={t} type="button" onClick={() => act(t)}>
              {t}
            </button>
          ))}
        </div>
      )}
      {manage && <PolicyEditor key={`${userId}/${deviceId}`} device={device} roles={access.roles} userId={access.userId} onNote={setNote} onSaved={() => (reload(), onChanged())} />}
      {manage && <Placement key={`p-${userId}/${deviceId}`} device={device} structure={structure} onNote={setNote} onSaved={() => (reload(), onChanged())} />}
      <AppAssignments device={device} access={access} onNote={setNote} onSaved={reload} />
      <h4>Remote actions</h4>
      <table className="ow-admin__table" aria-label="Action history">
        <tbody>
          {(data?.actions ?? []).map((a) => (
            <tr key={a.id} data-action={a.type}>
              <td>{a.type}</td>
              <td data-status={a.status}>{a.status}</td>
              <td>{a.message ?? ''}</td>
              <td>{a.createdAt ? new Date(a.createdAt).toLocaleString() : ''}</td>
            </tr>
          ))}
        </tbody>
      </table>
      <h4>Audit</h4>
      <ul className="ow-admin__audit">
        {(data?.audit ?? []).map((e, i) => (
          <li key={i}>
            {e.at ? new Date(e.at).toLocaleString() : ''} {e.type}
          </li>
        ))}
      </ul>
    </section>
  );
}
