// The recovery export the console builds itself when the server has no export
// route, and the texts of an import check. The bundle's keys are written in one
// fixed order and both digests are plain SHA-256 of that JSON, so whoever holds
// the file can recompute them.
import { recoveryTelemetry, type Device, type RecoveryStatus, type RecoveryTelemetry } from './classify';
import { sha256Hex } from './sha256';

export interface RecoveryFilter {
  organizationId: string | null;
  siteId: string | null;
}

export interface RecoveryRecord {
  userId: string;
  deviceId: string;
  organizationId: string | null;
  siteId: string | null;
  platform: string | null;
  runtime: string | null;
  appVersion: string | null;
  presence: string | null;
  effectiveConnectionState: string | null;
  enrolledAt: string | null;
  lastSeenAt: string | null;
  recovery: RecoveryTelemetry | null;
  recoverySummary: { status: RecoveryStatus; detail: string };
}

export interface RecoveryBundle {
  exportedAt: string;
  filter: RecoveryFilter;
  summary: { deviceCount: number; healthy: number; warning: number; critical: number };
  records: RecoveryRecord[];
  manifest: { version: 'recovery-export/v1'; algorithm: 'sha256'; recordsSha256: string; bundleSha256: string };
}

const DAY = 24 * 3600_000;

/**
 * One device's line in the export. A critical signal wins over any warning, so
 * a device that is both unconfirmed and a week without backup counts as critical.
 */
export function recoverySummary(device: Device, now: number): RecoveryRecord['recoverySummary'] {
  const t = recoveryTelemetry(device);
  if (!t) return { status: 'critical', detail: 'No recovery telemetry reported' };
  const seen = t.lastBackupAt ? Date.parse(t.lastBackupAt) : NaN;
  const age = Number.isNaN(seen) ? null : now - seen;
  if (t.backupStatus === 'critical') return { status: 'critical', detail: 'Backup pipeline reports a critical state.' };
  if (t.restoreReadiness === 'not_ready') return { status: 'critical', detail: 'Restore readiness is not ready.' };
  if (age !== null && age > 7 * DAY) return { status: 'critical', detail: 'Last backup is older than 7 days.' };
  if (t.backupStatus === 'warning' || t.backupStatus === 'unknown' || t.backupStatus === undefined)
    return { status: 'warning', detail: 'Backup pipeline requires attention or is not yet configured.' };
  if (t.restoreReadiness === 'unknown' || t.restoreReadiness === undefined)
    return { status: 'warning', detail: 'Restore readiness has not been confirmed.' };
  if (age === null) return { status: 'warning', detail: 'No backup timestamp has been reported.' };
  if (age > 2 * DAY) return { status: 'warning', detail: 'Last backup is older than 48 hours.' };
  return { status: 'healthy', detail: 'Recovery telemetry is healthy' };
}

const orNull = (v: string | undefined | null) => v ?? null;

export function recoveryRecord(d: Device, now: number): RecoveryRecord {
  return {
    userId: d.userId,
    deviceId: d.deviceId,
    organizationId: orNull(d.organizationId),
    siteId: orNull(d.siteId),
    platform: orNull(d.platform),
    runtime: orNull(d.runtime),
    appVersion: orNull(d.appVersion),
    presence: orNull(d.presence),
    effectiveConnectionState: orNull(d.effectiveConnectionState),
    enrolledAt: orNull(d.enrolledAt),
    lastSeenAt: orNull(d.lastSeenAt),
    recovery: recoveryTelemetry(d),
    recoverySummary: recoverySummary(d, now),
  };
}

export function inFilter(d: Device, f: RecoveryFilter): boolean {
  return (!f.organizationId || d.organizationId === f.organizationId) && (!f.siteId || d.siteId === f.siteId);
}

/** The digest input of the bundle: these three keys, in this order. */
export const bundleDigestInput = (exportedAt: string, filter: RecoveryFilter, recordsSha256: string) =>
  JSON.stringify({ exportedAt, filter: { organizationId: filter.organizationId, siteId: filter.siteId }, recordsSha256 });

export async function buildRecoveryExport(devices: readonly Device[], filter: RecoveryFilter, now: number): Promise<RecoveryBundle> {
  const records = devices.filter((d) => inFilter(d, filter)).map((d) => recoveryRecord(d, now));
  const exportedAt = new Date(now).toISOString();
  const count = (s: RecoveryStatus) => records.filter((r) => r.recoverySummary.status === s).length;
  const recordsSha256 = await sha256Hex(JSON.stringify(records));
  const bundleSha256 = await sha256Hex(bundleDigestInput(exportedAt, filter, recordsSha256));
  return {
    exportedAt,
    filter: { organizationId: filter.organizationId, siteId: filter.siteId },
    summary: { deviceCount: records.length, healthy: count('healthy'), warning: count('warning'), critical: count('critical') },
    records,
    manifest: { version: 'recovery-export/v1', algorithm: 'sha256', recordsSha256, bundleSha256 },
  };
}

export const exportFileName = (now: number, prefix = 'recovery-export-') => `${prefix}${new Date(now).toISOString()}.json`;

export interface ImportVerification {
  valid?: boolean;
  summary?: { matched?: number; count?: number; recordCount?: number; deviceCount?: number };
  verification?: { signatureRequired?: boolean; signatureValid?: boolean; signaturePresent?: boolean };
  errors?: unknown;
  error?: unknown;
}

export function signatureWord(v: ImportVerification['verification']): string {
  if (v?.signaturePresent && v.signatureValid) return 'signed';
  if (v?.signatureRequired || v?.signaturePresent) return 'unsigned/invalid-signature';
  return 'unsigned';
}

export function errorsText(answer: { errors?: unknown; error?: unknown }): string {
  if (Array.isArray(answer.errors) && answer.errors.length > 0) return answer.errors.map(String).join('; ');
  return typeof answer.error === 'string' ? answer.error : '';
}

export function importMessage(answer: ImportVerification): string {
  if (!answer.valid) return `Recovery import invalid: ${errorsText(answer)}`;
  const s = answer.summary ?? {};
  const count = s.count ?? s.recordCount ?? s.deviceCount ?? 0;
  return `Recovery import verified (${s.matched ?? 0}/${count} matched, ${signatureWord(answer.verification)}).`;
}
