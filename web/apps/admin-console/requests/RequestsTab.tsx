import { useCallback, useEffect, useMemo, useState } from 'react';
import { stepUpRefusal } from '../access';
import { call, copyText, devicePath, errorText, seg } from '../api';
import type { Device } from '../devices/classify';
import { capitalise } from '../devices/fleetText';
import { decisionScopes, scopeId, type Scope } from '../devices/rights';
import type { Access } from '../useAccess';

interface Request {
  id: string;
  appId: string;
  userId: string;
  deviceId: string;
  status: string;
  createdAt?: string;
  requestedAt?: string;
  reason?: string | null;
}
type Row = Request & { device: Device };

export default function RequestsTab({ access }: { access: Access }) {
  const [rows, setRows] = useState<Row[] | null>(null);
  const [note, setNote] = useState<string | null>(null);
  const [status, setStatus] = useState('pending');
  const [org, setOrg] = useState('');
  const [site, setSite] = useState('');
  const [text, setText] = useState('');
  const [scopes, setScopes] = useState<Record<string, Scope>>({});
  const [picked, setPicked] = useState<Set<string>>(new Set());

  const load = useCallback(async () => {
    const b = await call('Device list', 'GET', '/api/devices');
    const devices: Device[] = Array.isArray(b?.devices) ? b.devices : [];
    const lists = await Promise.all(
      devices.map(async (d) => {
        const r = await call('Managed app requests', 'GET', `/api/devices/apps/requests/${devicePath(d.userId, d.deviceId)}`);
        return (Array.isArray(r?.requests) ? (r.requests as Request[]) : []).map((x) => ({ ...x, device: d }));
      }),
    );
    setRows(lists.flat().sort((a, b) => (b.createdAt ?? b.requestedAt ?? '').localeCompare(a.createdAt ?? a.requestedAt ?? '')));
  }, []);
  useEffect(() => void load().catch((e) => setNote(errorText(e))), [load]);

  const shown = useMemo(
    () =>
      (rows ?? []).filter(
        (r) =>
          (status === 'all' || r.status === status) &&
          (!org || r.device.organizationId === org) &&
          (!site || r.device.siteId === site) &&
          (!text || `${r.appId} ${r.userId} ${r.deviceId}`.toLowerCase().includes(text.toLowerCase())),
      ),
    [rows, status, org, site, text],
  );

  const decide = async (r: Row, decision: 'approved' | 'rejected') => {
    const allowed = decisionScopes(access.roles, r.device);
    const scope = scopes[r.id] ?? allowed[0];
    if (!scope || !allowed.includes(scope)) throw new Error('You do not have permission to resolve this request.');
    await call('Managed app request decision', 'POST', `/api/devices/apps/requests/${seg(r.id)}/decision`, { status: decision, scopeType: scope, scopeId: scopeId(r.device, scope) });
    return `${r.appId} ${decision} at ${scope} scope.`;
  };
  const one = (r: Row, d: 'approved' | 'rejected') => void decide(r, d).then((t) => (setNote(t), void load()), (e) => setNote(errorText(e)));
  const bulk = async (d: 'approved' | 'rejected') => {
    const chosen = shown.filter((r) => picked.has(r.id) && r.status === 'pending');
    if (chosen.length === 0) return setNote('Select one or more pending requests first.');
    const results = await Promise.allSettled(chosen.map((r) => decide(r, d)));
    setPicked(new Set());
    setNote(`${results.filter((x) => x.status === 'fulfilled').length} requests ${d}.`);
    void load();
  };
  const copy = async () => {
    const refusal = stepUpRefusal(access.policy, access.session, 'auditExport');
    if (refusal) return setNote(refusal);
    const data = shown.map(({ device: _d, ...r }) => r);
    setNote((await copyText(JSON.stringify({ exportedAt: new Date().toISOString(), requests: data }, null, 2))) ? `Copied ${data.length} requests.` : 'Clipboard unavailable.');
  };
  const orgs = [...new Set((rows ?? []).map((r) => r.device.organizationId).filter(Boolean))] as string[];
  const sites = [...new Set((rows ?? []).filter((r) => !org || r.device.organizationId === org).map((r) => r.device.siteId).filter(Boolean))] as string[];

  return (
    <section className="ow-admin__panel" aria-label="Requests">
      <div className="ow-admin__toolbar">
        <select aria-label="Status" value={status} onChange={(e) => setStatus(e.target.value)}>
          {['pending', 'approved', 'rejected', 'all'].map((s) => (
            <option key={s} value={s}>
              {capitalise(s)}
            </option>
          ))}
        </select>
        <select aria-label="Organization" value={org} onChange={(e) => (setOrg(e.target.value), setSite(''))}>
          <option value="">All organizations</option>
          {orgs.map((o) => (
            <option key={o}>{o}</option>
          ))}
        </select>
        <select aria-label="Site" value={site} onChange={(e) => setSite(e.target.value)}>
          <option value="">All sites</option>
          {sites.map((s) => (
            <option key={s}>{s}</option>
          ))}
        </select>
        <input type="search" aria-label="Search requests" value={text} onChange={(e) => setText(e.target.value)} />
        <button type="button" onClick={() => setPicked(new Set(shown.filter((r) => r.status === 'pending').map((r) => r.id)))}>
          Select All Pending
        </button>
        <button type="button" onClick={() => void bulk('approved')}>
          Approve Selected
        </button>
        <button type="button" onClick={() => void bulk('rejected')}>
          Reject Selected
        </button>
        <button type="button" onClick={() => void copy()}>
          Copy JSON
        </button>
      </div>
      {note && <p className="ow-admin__note" role="status">{note}</p>}
      {rows === null ? (
        <p className="ow-admin__hint">Loading requests…</p>
      ) : (
        <table className="ow-admin__table">
          <tbody>
            {shown.map((r) => {
              const allowed = decisionScopes(access.roles, r.device);
              return (
                <tr key={r.id} data-request={r.id}>
                  <td>
                    <input type="checkbox" aria-label={`Select ${r.appId} for ${r.userId}`} checked={picked.has(r.id)} disabled={r.status !== 'pending'} onChange={(e) => setPicked((p) => { const n = new Set(p); if (e.target.checked) n.add(r.id); else n.delete(r.id); return n; })} />
                  </td>
                  <td>{r.appId}</td>
                  <td>
                    {r.userId} · {r.deviceId}
                  </td>
                  <td>{r.status}</td>
                  <td>
                    {r.status !== 'pending' ? null : allowed.length === 0 ? (
                      <span className="ow-admin__hint">You do not have permission to resolve this request.</span>
                    ) : (
                      <span className="ow-admin__actions">
                        <select aria-label="Decision scope" value={scopes[r.id] ?? allowed[0]} onChange={(e) => setScopes((s) => ({ ...s, [r.id]: e.target.value as Scope }))}>
                          {allowed.map((s) => (
                            <option key={s} value={s}>
                              {capitalise(s)}
                            </option>
                          ))}
                        </select>
                        <button type="button" onClick={() => one(r, 'approved')}>Approve</button>
                        <button type="button" onClick={() => one(r, 'rejected')}>Reject</button>
                      </span>
                    )}
                  </td>
                </tr>
              );
            })}
          </tbody>
        </table>
      )}
    </section>
  );
}
