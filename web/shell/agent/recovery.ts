// Recovery telemetry of the device (its backups and air-gapped copies) and the
// check an administrator can ask for remotely.
export interface RecoveryTelemetry {
  lastBackupAt: string | null;
  backupStatus: string;
  restoreReadiness: string;
  airgapExportAt: string | null;
  airgapImportAt: string | null;
}

export const UNKNOWN_RECOVERY: RecoveryTelemetry = {
  lastBackupAt: null,
  backupStatus: 'unknown',
  restoreReadiness: 'unknown',
  airgapExportAt: null,
  airgapImportAt: null,
};

export const FRESH_BACKUP_HOURS = 48;

const textOr = <T,>(v: unknown, fallback: T): string | T => (typeof v === 'string' && v ? v : fallback);

export function parseRecovery(raw: unknown): RecoveryTelemetry {
  if (typeof raw !== 'object' || raw === null) return { ...UNKNOWN_RECOVERY };
  const r = raw as Record<string, unknown>;
  return {
    lastBackupAt: textOr(r.lastBackupAt, null),
    backupStatus: textOr(r.backupStatus, 'unknown'),
    restoreReadiness: textOr(r.restoreReadiness, 'unknown'),
    airgapExportAt: textOr(r.airgapExportAt, null),
    airgapImportAt: textOr(r.airgapImportAt, null),
  };
}

export interface RecoveryValidation extends RecoveryTelemetry {
  lastBackupAgeHours: number | null;
  isFresh: boolean;
  isHealthy: boolean;
}

export function validateRecovery(t: RecoveryTelemetry, now: number): RecoveryValidation {
  const at = t.lastBackupAt ? Date.parse(t.lastBackupAt) : NaN;
  const ageMs = Number.isFinite(at) ? now - at : null;
  const isFresh = ageMs !== null && ageMs <= FRESH_BACKUP_HOURS * 3600_000;
  return {
    ...t,
    lastBackupAgeHours: ageMs === null ? null : Math.round(ageMs / 3600_000),
    isFresh,
    isHealthy: t.backupStatus === 'healthy' && t.restoreReadiness === 'ready' && isFresh,
  };
}
