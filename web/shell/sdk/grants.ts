// The grant table, its audit trail and its export as pure functions over plain
// values: what storage holds is read defensively, every change becomes audit
// records, and an exported table carries a hash that an import can be checked
// against.
import { canonicalOrder, DEFAULT_GRANTS, GRANTABLE_CAPABILITIES, isCapability, isGrantable, LATER_DEFAULT_GRANTS, type Capability, type GrantEntry } from './capabilities';

export const AUDIT_LIMIT = 500;
export const EXPORT_SCHEMA_VERSION = '1.0';

export interface AuditRecord {
  id: string;
  appId: string;
  capability: Capability;
  allowed: boolean;
  actor: string;
  changedAt: string;
}

export interface GrantChange {
  appId: string;
  capability: Capability;
  allowed: boolean;
}

export interface PolicyExport {
  schemaVersion: string;
  exportedAt: string;
  hash: string;
  entries: GrantEntry[];
}

function cloneDefaults(): GrantEntry[] {
  return DEFAULT_GRANTS.map((e) => ({ appId: e.appId, capabilities: [...e.capabilities] }));
}

/**
 * The stored table: entries with a text app id keep their grantable
 * capabilities; nothing usable gives the defaults; a default app the table
 * does not mention gets its default entry (an entry with no capabilities is a
 * deliberate removal and stays).
 */
export function readGrantTable(raw: string | null): GrantEntry[] {
  let value: unknown;
  try {
    value = raw === null ? null : JSON.parse(raw);
  } catch {
    value = null;
  }
  if (!Array.isArray(value) || value.length === 0) return cloneDefaults();
  const byApp = new Map<string, Set<Capability>>();
  for (const item of value) {
    if (typeof item !== 'object' || item === null) continue;
    const { appId, capabilities } = item as Record<string, unknown>;
    if (typeof appId !== 'string' || byApp.has(appId)) continue;
    byApp.set(appId, new Set(Array.isArray(capabilities) ? capabilities.filter(isGrantable) : []));
  }
  for (const d of DEFAULT_GRANTS) if (!byApp.has(d.appId)) byApp.set(d.appId, new Set(d.capabilities));
  return [...byApp].map(([appId, caps]) => ({ appId, capabilities: canonicalOrder(caps) }));
}

const pairKey = (appId: string, capability: string) => `${appId}:${capability}`;

export interface OfferedDefaults {
  table: GrantEntry[];
  /** Every later default pair the table has now been offered, as "app:capability". */
  offered: string[];
  granted: GrantChange[];
}

/**
 * Grants each later default pair not offered before to an app the table
 * holds with some capabilities, unless the audit shows the user withdrew it.
 * An emptied entry is a deliberate removal and gains nothing.
 */
export function offerLaterDefaults(table: readonly GrantEntry[], offered: readonly string[], audit: () => readonly AuditRecord[]): OfferedDefaults {
  const done = new Set(offered.filter((k) => LATER_DEFAULT_GRANTS.some((p) => pairKey(p.appId, p.capability) === k)));
  // The audit is read only when a pair is still to be offered: the table is read on every check.
  let withdrawn: Set<string> | null = null;
  let next = table.map((e) => ({ appId: e.appId, capabilities: [...e.capabilities] }));
  const granted: GrantChange[] = [];
  for (const { appId, capability } of LATER_DEFAULT_GRANTS) {
    const key = pairKey(appId, capability);
    if (done.has(key)) continue;
    done.add(key);
    const entry = next.find((e) => e.appId === appId);
    if (!entry || entry.capabilities.length === 0 || entry.capabilities.includes(capability) || (withdrawn ??= new Set(audit().filter((r) => !r.allowed).map((r) => pairKey(r.appId, r.capability)))).has(key)) continue;
    next = withGrant(next, appId, capability, true);
    granted.push({ appId, capability, allowed: true });
  }
  return { table: next, offered: [...done].sort(), granted };
}

function byAppId(a: GrantEntry, b: GrantEntry): number {
  return a.appId < b.appId ? -1 : a.appId > b.appId ? 1 : 0;
}

/** Sorted by app id, capabilities in canonical order. */
export function sortGrants(entries: readonly GrantEntry[]): GrantEntry[] {
  return entries.map((e) => ({ appId: e.appId, capabilities: canonicalOrder(e.capabilities) })).sort(byAppId);
}

export function holds(table: readonly GrantEntry[], appId: string, capability: string): boolean {
  return table.some((e) => e.appId === appId && (e.capabilities as readonly string[]).includes(capability));
}

function asMap(entries: readonly GrantEntry[]): Map<string, Set<Capability>> {
  return new Map(entries.map((e) => [e.appId, new Set(e.capabilities)]));
}

/** Every (app, grantable capability) pair whose state differs, in app then canonical order. */
export function diffGrants(before: readonly GrantEntry[], after: readonly GrantEntry[]): GrantChange[] {
  const a = asMap(before);
  const b = asMap(after);
  const apps = [...new Set([...a.keys(), ...b.keys()])].sort();
  const changes: GrantChange[] = [];
  for (const appId of apps) {
    for (const capability of GRANTABLE_CAPABILITIES) {
      const was = a.get(appId)?.has(capability) ?? false;
      const is = b.get(appId)?.has(capability) ?? false;
      if (was !== is) changes.push({ appId, capability, allowed: is });
    }
  }
  return changes;
}

/** The table with one capability granted or withdrawn; an emptied entry stays as a removal. */
export function withGrant(table: readonly GrantEntry[], appId: string, capability: Capability, allowed: boolean): GrantEntry[] {
  const next = table.map((e) => ({ appId: e.appId, capabilities: [...e.capabilities] }));
  let entry = next.find((e) => e.appId === appId);
  if (!entry) {
    entry = { appId, capabilities: [] };
    next.push(entry);
  }
  const caps = new Set(entry.capabilities);
  if (allowed) caps.add(capability);
  else caps.delete(capability);
  entry.capabilities = canonicalOrder(caps);
  return next;
}

/**
 * The imported entries as the new table. Apps of the current table that the
 * import leaves out keep an empty entry, so that reading the table does not
 * bring their defaults back behind the user's back.
 */
export function tableFromImport(current: readonly GrantEntry[], imported: readonly GrantEntry[]): GrantEntry[] {
  const ids = new Set(imported.map((e) => e.appId));
  return [...imported.map((e) => ({ appId: e.appId, capabilities: canonicalOrder(e.capabilities) })), ...current.filter((e) => !ids.has(e.appId)).map((e) => ({ appId: e.appId, capabilities: [] }))];
}

export function auditRecords(changes: readonly GrantChange[], actor: string, changedAt: string, newId: () => string): AuditRecord[] {
  return changes.map((c) => ({ id: `audit-${newId()}`, appId: c.appId, capability: c.capability, allowed: c.allowed, actor, changedAt }));
}

function isAuditRecord(v: unknown): v is AuditRecord {
  if (typeof v !== 'object' || v === null) return false;
  const r = v as Record<string, unknown>;
  return (
    typeof r.id === 'string' &&
    typeof r.appId === 'string' &&
    isCapability(r.capability) &&
    typeof r.allowed === 'boolean' &&
    typeof r.actor === 'string' &&
    typeof r.changedAt === 'string'
  );
}

export function readAudit(raw: string | null): AuditRecord[] {
  let value: unknown;
  try {
    value = raw === null ? [] : JSON.parse(raw);
  } catch {
    return [];
  }
  return Array.isArray(value) ? value.filter(isAuditRecord).slice(0, AUDIT_LIMIT) : [];
}

/** New records in front, the oldest beyond the limit dropped. */
export function prependAudit(log: readonly AuditRecord[], records: readonly AuditRecord[]): AuditRecord[] {
  return [...records, ...log].slice(0, AUDIT_LIMIT);
}

/** Newest change first; records of one change keep their order. */
export function sortAudit(log: readonly AuditRecord[]): AuditRecord[] {
  return log
    .map((r, i) => ({ r, i, t: Date.parse(r.changedAt) }))
    .sort((x, y) => (Number.isNaN(y.t) ? -Infinity : y.t) - (Number.isNaN(x.t) ? -Infinity : x.t) || x.i - y.i)
    .map((x) => x.r);
}

/** FNV-1a, 32 bits, over UTF-16 code units; eight lower-case hex digits. */
export function fnv1a32(text: string): string {
  let hash = 2166136261;
  for (let i = 0; i < text.length; i++) {
    hash ^= text.charCodeAt(i);
    hash = Math.imul(hash, 16777619) >>> 0;
  }
  return hash.toString(16).padStart(8, '0');
}

export function exportHash(entries: readonly GrantEntry[]): string {
  const normal = entries.map((e) => ({ appId: e.appId, capabilities: [...e.capabilities].sort() })).sort(byAppId);
  return fnv1a32(JSON.stringify(normal));
}

export function buildExport(table: readonly GrantEntry[], exportedAt: string): PolicyExport {
  const entries = sortGrants(table);
  return { schemaVersion: EXPORT_SCHEMA_VERSION, exportedAt, hash: exportHash(entries), entries };
}

export type ImportValidation = { valid: true; entries: GrantEntry[] } | { valid: false; errors: string[] };

function invalid(...errors: string[]): ImportValidation {
  return { valid: false, errors };
}

/** Checks an import text; every entry problem is reported, each text once. */
export function validateImport(text: string): ImportValidation {
  let payload: unknown;
  try {
    payload = JSON.parse(text);
  } catch {
    return invalid('Invalid JSON payload.');
  }
  if (typeof payload !== 'object' || payload === null) return invalid('Payload must be a JSON object or array.');
  let entries: unknown = payload;
  if (!Array.isArray(payload)) {
    const p = payload as Record<string, unknown>;
    if (p.schemaVersion !== undefined && p.schemaVersion !== EXPORT_SCHEMA_VERSION) {
      return invalid(`Unsupported schemaVersion. Expected "${EXPORT_SCHEMA_VERSION}".`);
    }
    entries = p.entries;
  }
  if (!Array.isArray(entries)) return invalid('Policy entries must be an array.');
  const errors = new Set<string>();
  const byApp = new Map<string, Set<Capability>>();
  for (const item of entries) {
    if (typeof item !== 'object' || item === null || Array.isArray(item)) {
      errors.add('Each entry must be an object.');
      continue;
    }
    const { appId, capabilities } = item as Record<string, unknown>;
    const id = typeof appId === 'string' ? appId.trim() : '';
    if (!id) {
      errors.add('Each entry requires a non-empty appId.');
      continue;
    }
    if (!Array.isArray(capabilities)) {
      errors.add(`Entry "${id}" requires capabilities array.`);
      continue;
    }
    if (!capabilities.every(isGrantable)) {
      errors.add(`Entry "${id}" contains unknown capabilities.`);
      continue;
    }
    const caps = byApp.get(id) ?? new Set<Capability>();
    for (const c of capabilities) caps.add(c);
    byApp.set(id, caps);
  }
  if (errors.size) return { valid: false, errors: [...errors] };
  return { valid: true, entries: sortGrants([...byApp].map(([appId, caps]) => ({ appId, capabilities: [...caps] }))) };
}

export interface ImportComparison {
  additions: number;
  removals: number;
  unchanged: number;
}

/** Over every app of either table and every grantable capability; unchanged counts pairs granted in both. */
export function compareImport(current: readonly GrantEntry[], incoming: readonly GrantEntry[]): ImportComparison {
  const a = asMap(current);
  const b = asMap(incoming);
  const result: ImportComparison = { additions: 0, removals: 0, unchanged: 0 };
  for (const appId of new Set([...a.keys(), ...b.keys()])) {
    for (const capability of GRANTABLE_CAPABILITIES) {
      const was = a.get(appId)?.has(capability) ?? false;
      const is = b.get(appId)?.has(capability) ?? false;
      if (was && is) result.unchanged++;
      else if (is) result.additions++;
      else if (was) result.removals++;
    }
  }
  return result;
}
