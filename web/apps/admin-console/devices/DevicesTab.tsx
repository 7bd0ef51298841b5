import { useCallback, useEffect, useMemo, useState } from 'react';
import { call, errorText } from '../api';
import type { Access } from '../useAccess';
import { classify, fleetView, NO_FILTER, SORT_LABELS, type Device, type FleetFilter, type FleetSort } from './classify';
import DeviceDetail, { queueAction } from './DeviceDetail';
import FleetList from './FleetList';
import { bulkRefreshText, type Structure } from './fleetText';
import RecoveryPanel from './RecoveryPanel';
import { canCreateDepartment, canCreateOrganization, canCreateSite, canManageDevice, identifierProblem } from './rights';

const FILTER_MENUS: [key: 'compliance' | 'recovery' | 'editor', label: string, options: [string, string][]][] = [
  ['compliance', 'Compliance', [['all', 'All compliance'], ['non_compliant', 'Non-compliant'], ['degraded', 'Degraded'], ['compliant', 'Compliant']]],
  ['recovery', 'Recovery', [['all', 'All recovery'], ['critical', 'Critical'], ['warning', 'Warning'], ['healthy', 'Healthy']]],
  ['editor', 'Editor', [['all', 'All editors'], ['pending', 'Pending'], ['drift', 'Editor drift'], ['collabora', 'Collabora'], ['onlyoffice', 'ONLYOFFICE']]],
];

type FleetStructure = Structure & { organizations: string[] };
const EMPTY: FleetStructure = { organizations: [], sites: [], departments: [] };

async function loadFleet(): Promise<{ devices: Device[]; structure: FleetStructure }> {
  const [d, o, s, dep] = await Promise.all([
    call('Device list', 'GET', '/api/devices'),
    call('Device organizations', 'GET', '/api/devices/organizations').catch(() => null),
    call('Device sites', 'GET', '/api/devices/sites').catch(() => null),
    call('Device departments', 'GET', '/api/devices/departments').catch(() => null),
  ]);
  return {
    devices: Array.isArray(d?.devices) ? d.devices : [],
    structure: {
      organizations: (Array.isArray(o?.organizations) ? o.organizations : []).map((x: { organizationId: string }) => x.organizationId),
      sites: Array.isArray(s?.sites) ? s.sites : [],
      departments: Array.isArray(dep?.departments) ? dep.departments : [],
    },
  };
}

function StructureForms({ roles, structure, onDone, onNote }: { roles: readonly string[]; structure: FleetStructure; onDone(): void; onNote(t: string): void }) {
  const [org, setOrg] = useState('org-default');
  const [site, setSite] = useState('site-default');
  const [dept, setDept] = useState('dept-default');
  const create = async (kind: 'organization' | 'site' | 'department') => {
    const id = kind === 'organization' ? org.trim() : kind === 'site' ? site.trim() : dept.trim();
    const problem = identifierProblem(id);
    if (problem) return onNote(problem);
    if (kind === 'organization') {
      await call('Create organization', 'POST', '/api/devices/organizations', { organizationId: id });
      onNote(`Organization ${id} is available.`);
    } else if (kind === 'site') {
      await call('Create site', 'POST', '/api/devices/sites', { siteId: id, organizationId: org.trim() });
      onNote(`Site ${id} added to ${org.trim()}.`);
    } else {
      const orgOfSite = structure.sites.find((s) => s.siteId === site.trim())?.organizationId ?? org.trim();
      await call('Create department', 'POST', '/api/devices/departments', { departmentId: id, siteId: site.trim(), organizationId: orgOfSite });
      onNote(`Department ${id} added to ${site.trim()}.`);
    }
    onDone();
  };
  const run = (k: 'organization' | 'site' | 'department') => void create(k).catch((e) => onNote(errorText(e)));
  return (
    <details className="ow-admin__form">
      <summary>Organization structure</summary>
      <label>
        Organization
        <input value={org} onChange={(e) => setOrg(e.target.value)} />
      </label>
      <button type="button" disabled={!canCreateOrganization(roles)} onClick={() => run('organization')}>
        Create Organization
      </button>
      <label>
        Site
        <input value={site} onChange={(e) => setSite(e.target.value)} />
      </label>
      <button type="button" disabled={!canCreateSite(roles, org.trim(), site.trim())} onClick={() => run('site')}>
        Create Site
      </button>
      <label>
        Department
        <input value={dept} onChange={(e) => setDept(e.target.value)} />
      </label>
      <button type="button" disabled={!canCreateDepartment(roles, org.trim(), site.trim(), dept.trim())} onClick={() => run('department')}>
        Create Department
      </button>
    </details>
  );
}

export default function DevicesTab({ access }: { access: Access }) {
  const [devices, setDevices] = useState<Device[] | null>(null);
  const [structure, setStructure] = useState<FleetStructure>(EMPTY);
  const [error, setError] = useState<string | null>(null);
  const [note, setNote] = useState<string | null>(null);
  const [filter, setFilter] = useState<FleetFilter>(NO_FILTER);
  const [sort, setSort] = useState<FleetSort>('severity');
  const [selected, setSelected] = useState<string | null>(null);
  const [orgFilter, setOrgFilter] = useState('');
  const [siteFilter, setSiteFilter] = useState('');
  const [now, setNow] = useState(() => Date.now());

  const reload = useCallback(() => {
    loadFleet().then(
      (f) => (setDevices(f.devices), setStructure(f.structure), setNow(Date.now()), setError(null)),
      (e) => setError(errorText(e)),
    );
  }, []);
  useEffect(() => {
    reload();
    const t = setInterval(reload, 15_000);
    return () => clearInterval(t);
  }, [reload]);

  const classified = useMemo(() => (devices ?? []).map((d) => classify(d, now)), [devices, now]);
  const rows = useMemo(() => fleetView(classified, filter, sort), [classified, filter, sort]);
  const current = rows.find((c) => `${c.device.userId}/${c.device.deviceId}` === selected) ?? classified.find((c) => `${c.device.userId}/${c.device.deviceId}` === selected);

  const bulkRefresh = async () => {
    const targets = rows.map((r) => r.device).filter((d) => canManageDevice(access.roles, d));
    const results = await Promise.allSettled(targets.map((d) => queueAction(access, d, 'refresh_policy')));
    setNote(bulkRefreshText(results.filter((r) => r.status === 'fulfilled').length, targets.length));
  };
  const set = (p: Partial<FleetFilter>) => setFilter((f) => ({ ...f, ...p }));

  return (
    <section className="ow-admin__panel ow-admin__devices" aria-label="Devices">
      <div className="ow-admin__toolbar">
        <input type="search" aria-label="Search devices" placeholder="Search device, user, host, place, platform" value={filter.text} onChange={(e) => set({ text: e.target.value })} />
        {FILTER_MENUS.map(([key, label, options]) => (
          <select key={key} aria-label={label} value={filter[key]} onChange={(e) => set({ [key]: e.target.value } as Partial<FleetFilter>)}>
            {options.map(([value, text]) => (
              <option key={value} value={value}>
                {text}
              </option>
            ))}
          </select>
        ))}
        <select aria-label="Sort" value={sort} onChange={(e) => setSort(e.target.value as FleetSort)}>
          {(Object.keys(SORT_LABELS) as FleetSort[]).map((s) => (
            <option key={s} value={s}>
              {SORT_LABELS[s]}
            </option>
          ))}
        </select>
        <button type="button" onClick={() => void bulkRefresh().catch((e) => setNote(errorText(e)))}>
          Refresh Policy
        </button>
      </div>
      {error && <p className="ow-admin__error" role="alert">{error}</p>}
      {note && <p className="ow-admin__note" role="status">{note}</p>}
      <p className="ow-admin__hint">
        {devices === null ? 'Loading devices…' : `${rows.length} of ${classified.length} devices`}
      </p>
      <div className="ow-admin__split">
        <FleetList rows={rows} selected={selected} onSelect={setSelected} />
        {current ? <DeviceDetail key={selected} row={current} access={access} structure={structure} onChanged={reload} /> : <p className="ow-admin__hint">Select a device.</p>}
      </div>
      <div className="ow-admin__toolbar">
        <select aria-label="Recovery organization" value={orgFilter} onChange={(e) => (setOrgFilter(e.target.value), setSiteFilter(''))}>
          <option value="">All organizations</option>
          {structure.organizations.map((o) => (
            <option key={o}>{o}</option>
          ))}
        </select>
        <select aria-label="Recovery site" value={siteFilter} onChange={(e) => setSiteFilter(e.target.value)}>
          <option value="">All sites</option>
          {structure.sites
            .filter((s) => !orgFilter || s.organizationId === orgFilter)
            .map((s) => (
              <option key={s.siteId}>{s.siteId}</option>
            ))}
        </select>
      </div>
      <RecoveryPanel access={access} devices={devices ?? []} organizationId={orgFilter} siteId={siteFilter} />
      <StructureForms roles={access.roles} structure={structure} onDone={reload} onNote={setNote} />
      <details className="ow-admin__help">
        <summary>Razadozaz Editor Triage</summary>
        <ol>
          <li>Filter to editor drift or critical recovery, sorted by severity.</li>
          <li>Have the user reload the hosted editor.</li>
          <li>If it is still stale, close the editor and open it again.</li>
          <li>If the editors still differ, queue Refresh Policy for the filtered devices.</li>
          <li>Check the Nextcloud connection before changing the editor policy again.</li>
        </ol>
      </details>
    </section>
  );
}
