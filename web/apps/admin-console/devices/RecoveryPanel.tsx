import { useState } from 'react';
import { stepUpRefusal } from '../access';
import { call, copyText, devicePath, errorText, saveTextFile, send } from '../api';
import type { Access } from '../useAccess';
import type { Device } from './classify';
import { buildRecoveryExport, errorsText, exportFileName, importMessage } from './recoveryExport';

interface OpsEvent {
  type: string;
  at?: string;
  actor?: string;
  details?: Record<string, unknown>;
  userId: string;
  deviceId: string;
  organizationId?: string;
  siteId?: string;
}

const PERIODS = { '24h': 86400_000, '7d': 7 * 86400_000, '30d': 30 * 86400_000, all: Infinity } as const;
const OPS_TYPES = new Set(['device_recovery_exported', 'device_recovery_import_verified']);

export default function RecoveryPanel({ access, devices, organizationId, siteId }: { access: Access; devices: Device[]; organizationId: string; siteId: string }) {
  const [note, setNote] = useState<string | null>(null);
  const [ops, setOps] = useState<OpsEvent[] | null>(null);
  const [actor, setActor] = useState('');
  const [period, setPeriod] = useState<keyof typeof PERIODS>('7d');

  const exportData = async () => {
    const refusal = stepUpRefusal(access.policy, access.session, 'recoveryExport');
    if (refusal) return setNote(refusal);
    const q = new URLSearchParams({ organizationId, siteId });
    const a = await send('GET', `/api/devices/recovery/export?${q}`);
    let bundle: unknown;
    if (a.status === 404) bundle = await buildRecoveryExport(devices, { organizationId: organizationId || null, siteId: siteId || null }, Date.now());
    else if (!a.ok) throw new Error(`Recovery export failed (${a.status})${errorsText(a.body ?? {}) ? `: ${errorsText(a.body)}` : ''}`);
    else bundle = a.body;
    const text = JSON.stringify(bundle, null, 2);
    const count = Array.isArray((bundle as { records?: unknown[] }).records) ? (bundle as { records: unknown[] }).records.length : 0;
    if (await copyText(text)) return setNote(`Copied recovery export for ${count} devices.`);
    await saveTextFile(exportFileName(Date.now()), text);
    setNote(`Saved recovery export for ${count} devices.`);
  };

  const verify = async (file: File) => {
    const refusal = stepUpRefusal(access.policy, access.session, 'recoveryImport');
    if (refusal) return setNote(refusal);
    let bundle: unknown;
    try {
      bundle = JSON.parse(await file.text());
    } catch {
      return setNote('Recovery import invalid: the file is not JSON.');
    }
    const a = await send('POST', '/api/devices/recovery/import/verify', { bundle });
    if (!a.ok && !(a.body && typeof a.body === 'object' && 'valid' in a.body)) throw new Error(`Recovery import verification failed (${a.status}): ${errorsText(a.body ?? {})}`);
    setNote(importMessage(a.body ?? {}));
  };

  const loadOps = async () => {
    const lists = await Promise.all(
      devices.map(async (d) => {
        const b = await call('Device audit query', 'GET', `/api/devices/audit/${devicePath(d.userId, d.deviceId)}?limit=100`);
        const events: Omit<OpsEvent, 'userId' | 'deviceId'>[] = Array.isArray(b?.events) ? b.events : [];
        return events.filter((e) => OPS_TYPES.has(e.type)).map((e) => ({ ...e, userId: d.userId, deviceId: d.deviceId, ...(d.organizationId ? { organizationId: d.organizationId } : {}), ...(d.siteId ? { siteId: d.siteId } : {}) }));
      }),
    );
    setOps(lists.flat().sort((a, b) => (b.at ?? '').localeCompare(a.at ?? '')));
  };
  const now = Date.now();
  const shown = (ops ?? []).filter(
    (e) =>
      (!actor || (e.actor ?? '').toLowerCase().includes(actor.toLowerCase())) &&
      (PERIODS[period] === Infinity || (e.at && now - Date.parse(e.at) <= PERIODS[period])) &&
      (!organizationId || e.organizationId === organizationId) &&
      (!siteId || e.siteId === siteId),
  );
  const copyOps = async () => {
    const text = JSON.stringify({ exportedAt: new Date().toISOString(), events: shown }, null, 2);
    if (await copyText(text)) return setNote(`Copied ${shown.length} recovery operations.`);
    await saveTextFile(exportFileName(Date.now(), 'recovery-ops-audit-'), text);
  };
  const run = (f: () => Promise<void>) => void f().catch((e) => setNote(errorText(e)));

  return (
    <fieldset className="ow-admin__form" aria-label="Recovery">
      <legend>Recovery</legend>
      <div className="ow-admin__actions">
        <button type="button" onClick={() => run(exportData)}>
          Export Recovery Data
        </button>
        <label className="ow-admin__file">
          Verify Import…
          <input type="file" accept="application/json,.json" onChange={(e) => (e.target.files?.[0] && run(() => verify(e.target.files![0]!)), (e.target.value = ''))} />
        </label>
        <button type="button" onClick={() => run(loadOps)}>
          Load Operations Log
        </button>
      </div>
      {note && <p className="ow-admin__note" role="status">{note}</p>}
      {ops && (
        <>
          <div className="ow-admin__actions">
            <input aria-label="Actor" placeholder="Actor" value={actor} onChange={(e) => setActor(e.target.value)} />
            <select aria-label="Period" value={period} onChange={(e) => setPeriod(e.target.value as keyof typeof PERIODS)}>
              <option value="24h">24 hours</option>
              <option value="7d">7 days</option>
              <option value="30d">30 days</option>
              <option value="all">All</option>
            </select>
            <button type="button" onClick={() => run(copyOps)}>
              Copy Log JSON
            </button>
          </div>
          <ul className="ow-admin__audit">
            {shown.map((e, i) => (
              <li key={i}>
                {e.at ? new Date(e.at).toLocaleString() : ''} {e.type} · {e.actor ?? 'unknown'} · {e.userId}/{e.deviceId}
              </li>
            ))}
            {shown.length === 0 && <li>No recovery operations.</li>}
          </ul>
        </>
      )}
    </fieldset>
  );
}
