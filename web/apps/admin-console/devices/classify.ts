// How a device looks from what the server last heard of it: compliance, policy
// drift, recovery readiness and the office editor, and the fleet list's filters
// and sorts built on them. Every function takes "now" so that a table can pin it.

export interface ShellCapabilities {
  nativeFsRead?: boolean;
  nativeNotifications?: boolean;
  nativeTray?: boolean;
  nativeAutostart?: boolean;
  nativeFileDrop?: boolean;
}

export interface DevicePolicy {
  heartbeatIntervalMs?: number;
  policyRefreshIntervalMs?: number;
  auditFlushIntervalMs?: number;
  officeEditor?: string;
  shellCapabilities?: ShellCapabilities;
  // Some servers report the capabilities flat beside the intervals.
  nativeFsRead?: boolean;
  nativeNotifications?: boolean;
  nativeTray?: boolean;
  nativeAutostart?: boolean;
  nativeFileDrop?: boolean;
}

export interface RecoveryTelemetry {
  lastBackupAt?: string | null;
  backupStatus?: string;
  restoreReadiness?: string;
  airgapExportAt?: string | null;
  airgapImportAt?: string | null;
}

export interface DeviceHealth {
  recovery?: RecoveryTelemetry | null;
  [key: string]: unknown;
}

export interface AppAssignment {
  appId: string;
  state: string;
  scopeType: string;
  scopeId: string;
}

export interface Device {
  userId: string;
  deviceId: string;
  hostname?: string;
  organizationId?: string;
  siteId?: string;
  departmentId?: string;
  platform?: string;
  runtime?: string;
  appVersion?: string;
  presence?: string;
  effectiveConnectionState?: string;
  enrolledAt?: string;
  lastSeenAt?: string;
  lastPolicyFetchAt?: string | null;
  lastAuditAt?: string | null;
  health?: DeviceHealth | null;
  policy?: DevicePolicy | null;
  reportedPolicy?: DevicePolicy | null;
  appAssignments?: AppAssignment[];
  reportedInstalledApps?: { appId: string; title?: string }[];
}

/** The device agent's own defaults: what a device runs while no policy is assigned to it. */
export const AGENT_DEFAULTS = { heartbeatIntervalMs: 15000, policyRefreshIntervalMs: 30000, auditFlushIntervalMs: 30000 } as const;

const interval = (policy: DevicePolicy | null | undefined, key: keyof typeof AGENT_DEFAULTS) => {
  const v = policy?.[key];
  return typeof v === 'number' && Number.isFinite(v) ? v : AGENT_DEFAULTS[key];
};

const ageMs = (iso: string | null | undefined, now: number) => {
  if (!iso) return Infinity;
  const t = Date.parse(iso);
  return Number.isNaN(t) ? Infinity : now - t;
};

function capability(policy: DevicePolicy, key: keyof ShellCapabilities): boolean {
  const v = policy.shellCapabilities?.[key] ?? policy[key];
  // A file drop that was never switched off is allowed; the other switches are off unless set.
  if (key === 'nativeFileDrop') return v !== false;
  return v === true;
}

const editorOf = (policy: DevicePolicy) => (policy.officeEditor === 'onlyoffice' ? 'onlyoffice' : 'collabora');

const DRIFT_FIELDS = [
  'heartbeatIntervalMs',
  'policyRefreshIntervalMs',
  'auditFlushIntervalMs',
  'officeEditor',
  'nativeFsRead',
  'nativeNotifications',
  'nativeTray',
  'nativeAutostart',
  'nativeFileDrop',
] as const;

function driftValue(policy: DevicePolicy, field: (typeof DRIFT_FIELDS)[number]): string | number | boolean {
  switch (field) {
    case 'heartbeatIntervalMs':
    case 'policyRefreshIntervalMs':
    case 'auditFlushIntervalMs':
      return interval(policy, field);
    case 'officeEditor':
      return editorOf(policy);
    default:
      return capability(policy, field);
  }
}

/** One line per field where what the device reports differs from what it was assigned. */
export function policyDrift(device: Device): string[] {
  if (!device.reportedPolicy) return ['No reported policy from client'];
  const assigned = device.policy ?? {};
  const reported = device.reportedPolicy;
  const out: string[] = [];
  for (const field of DRIFT_FIELDS) {
    const a = driftValue(assigned, field);
    const r = driftValue(reported, field);
    if (a !== r) out.push(`${field}: assigned ${a}, reported ${r}`);
  }
  return out;
}

export type ComplianceStatus = 'compliant' | 'degraded' | 'non_compliant';
export interface Verdict<S extends string> {
  status: S;
  label: string;
  detail: string;
}

export function compliance(device: Device, now: number): Verdict<ComplianceStatus> {
  if (!device.health) return { status: 'non_compliant', label: 'No heartbeat', detail: 'Device enrolled but has not reported runtime health yet.' };
  if (device.presence === 'offline') return { status: 'non_compliant', label: 'Offline', detail: 'Heartbeat is stale beyond the offline threshold.' };
  const p = device.policy;
  const heartbeatLimit = Math.max(3 * interval(p, 'heartbeatIntervalMs'), 45000);
  const policyLimit = Math.max(3 * interval(p, 'policyRefreshIntervalMs'), 90000);
  const auditLimit = Math.max(3 * interval(p, 'auditFlushIntervalMs'), 90000);
  const aging =
    ageMs(device.lastSeenAt, now) > heartbeatLimit ||
    ageMs(device.lastPolicyFetchAt, now) > policyLimit ||
    ageMs(device.lastAuditAt, now) > auditLimit;
  const drift = policyDrift(device).length > 0;
  if (drift) return { status: 'degraded', label: 'Policy drift', detail: 'Assigned policy and reported client policy do not match yet.' };
  if (device.presence === 'stale' || aging)
    return { status: 'degraded', label: 'Needs attention', detail: 'Device is reachable but one or more management signals are aging.' };
  return { status: 'compliant', label: 'Healthy', detail: 'Heartbeat, policy sync, and audit activity are current.' };
}

export type RecoveryStatus = 'healthy' | 'warning' | 'critical';
const HOUR = 3600_000;

interface Finding {
  level: 'warning' | 'critical';
  detail: string;
}

function recoveryFindings(t: RecoveryTelemetry, now: number): Finding[] {
  const f: Finding[] = [];
  if (t.backupStatus === 'critical') f.push({ level: 'critical', detail: 'Backup pipeline reports a critical state.' });
  else if (t.backupStatus === 'warning' || t.backupStatus === 'unknown' || t.backupStatus === undefined)
    f.push({ level: 'warning', detail: 'Backup pipeline requires attention or is not yet configured.' });
  if (t.restoreReadiness === 'not_ready') f.push({ level: 'critical', detail: 'Restore readiness is not ready.' });
  else if (t.restoreReadiness === 'unknown' || t.restoreReadiness === undefined)
    f.push({ level: 'warning', detail: 'Restore readiness has not been confirmed.' });
  const age = t.lastBackupAt ? ageMs(t.lastBackupAt, now) : null;
  if (age === null) f.push({ level: 'warning', detail: 'No backup timestamp has been reported.' });
  else if (age > 7 * 24 * HOUR) f.push({ level: 'critical', detail: 'Last backup is older than 7 days.' });
  else if (age > 48 * HOUR) f.push({ level: 'warning', detail: 'Last backup is older than 48 hours.' });
  return f;
}

export function recoveryTelemetry(device: Device): RecoveryTelemetry | null {
  const r = device.health?.recovery;
  return r && typeof r === 'object' ? r : null;
}

export function recoveryReadiness(device: Device, now: number): Verdict<RecoveryStatus> {
  const t = recoveryTelemetry(device);
  if (!t) return { status: 'critical', label: 'Critical', detail: 'No recovery telemetry' };
  const findings = recoveryFindings(t, now);
  const critical = findings.find((x) => x.level === 'critical');
  if (critical) return { status: 'critical', label: 'Critical', detail: critical.detail };
  const first = findings[0];
  if (first) return { status: 'warning', label: 'Warning', detail: first.detail };
  return { status: 'healthy', label: 'Healthy', detail: 'Backup, restore readiness, and air-gap telemetry are current.' };
}

export type EditorStatus = 'pending' | 'warning' | 'ready';
const EDITOR_NAMES = { collabora: 'Collabora', onlyoffice: 'ONLYOFFICE' } as const;

export function editorStatus(device: Device): Verdict<EditorStatus> & { editor: 'collabora' | 'onlyoffice' } {
  const assigned = editorOf(device.policy ?? {});
  if (!device.reportedPolicy) return { status: 'pending', label: 'Awaiting client policy report', detail: '', editor: assigned };
  if (editorOf(device.reportedPolicy) !== assigned) return { status: 'warning', label: 'Editor policy drift', detail: '', editor: assigned };
  return { status: 'ready', label: `${EDITOR_NAMES[assigned]} active`, detail: '', editor: assigned };
}

export interface Classified {
  device: Device;
  compliance: Verdict<ComplianceStatus>;
  recovery: Verdict<RecoveryStatus>;
  editor: ReturnType<typeof editorStatus>;
  drift: string[];
  lastSeen: number;
  /** Lower-cased text that the free-text filter searches. */
  haystack: string;
}

export function classify(device: Device, now: number): Classified {
  const seen = device.lastSeenAt ? Date.parse(device.lastSeenAt) : NaN;
  return {
    device,
    compliance: compliance(device, now),
    recovery: recoveryReadiness(device, now),
    editor: editorStatus(device),
    drift: policyDrift(device),
    lastSeen: Number.isNaN(seen) ? -Infinity : seen,
    haystack: [device.deviceId, device.userId, device.hostname, device.organizationId, device.siteId, device.departmentId, device.platform, device.runtime]
      .filter(Boolean)
      .join('\n')
      .toLowerCase(),
  };
}

export type EditorFilter = 'all' | 'pending' | 'drift' | 'collabora' | 'onlyoffice';
export interface FleetFilter {
  text: string;
  editor: EditorFilter;
  recovery: 'all' | RecoveryStatus;
  compliance: 'all' | ComplianceStatus;
}
export const NO_FILTER: FleetFilter = { text: '', editor: 'all', recovery: 'all', compliance: 'all' };

export function matches(c: Classified, f: FleetFilter): boolean {
  const text = f.text.trim().toLowerCase();
  if (text && !c.haystack.includes(text)) return false;
  if (f.recovery !== 'all' && c.recovery.status !== f.recovery) return false;
  if (f.compliance !== 'all' && c.compliance.status !== f.compliance) return false;
  switch (f.editor) {
    case 'all':
      return true;
    case 'pending':
      return c.editor.status === 'pending';
    case 'drift':
      return c.editor.status === 'warning';
    default:
      return c.editor.status === 'ready' && c.editor.editor === f.editor;
  }
}

export type FleetSort = 'severity' | 'last_seen_desc' | 'name_asc';
export const SORT_LABELS: Record<FleetSort, string> = {
  severity: 'Severity first',
  last_seen_desc: 'Last seen (newest)',
  name_asc: 'Name / user / device',
};

const RECOVERY_RANK: Record<RecoveryStatus, number> = { critical: 0, warning: 1, healthy: 2 };
const COMPLIANCE_RANK: Record<ComplianceStatus, number> = { non_compliant: 0, degraded: 1, compliant: 2 };
const EDITOR_RANK: Record<EditorStatus, number> = { warning: 0, pending: 1, ready: 2 };

const byText = (a: string | undefined, b: string | undefined) => (a ?? '').localeCompare(b ?? '');
const byName = (a: Classified, b: Classified) =>
  byText(a.device.hostname, b.device.hostname) || byText(a.device.userId, b.device.userId) || byText(a.device.deviceId, b.device.deviceId);
const bySeen = (a: Classified, b: Classified) => (a.lastSeen === b.lastSeen ? 0 : a.lastSeen > b.lastSeen ? -1 : 1);

export const COMPARATORS: Record<FleetSort, (a: Classified, b: Classified) => number> = {
  severity: (a, b) =>
    RECOVERY_RANK[a.recovery.status] - RECOVERY_RANK[b.recovery.status] ||
    COMPLIANCE_RANK[a.compliance.status] - COMPLIANCE_RANK[b.compliance.status] ||
    EDITOR_RANK[a.editor.status] - EDITOR_RANK[b.editor.status] ||
    bySeen(a, b) ||
    byName(a, b),
  last_seen_desc: (a, b) => bySeen(a, b) || byName(a, b),
  name_asc: byName,
};

export function fleetView(all: readonly Classified[], filter: FleetFilter, sort: FleetSort): Classified[] {
  return all.filter((c) => matches(c, filter)).sort(COMPARATORS[sort]);
}
