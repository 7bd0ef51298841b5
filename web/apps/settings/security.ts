// The Security panel's audit filters and the capabilities whose loss breaks
// the sample app.
export interface AuditFilter {
  appId: string;
  capability: string;
  /** YYYY-MM-DD, inclusive, or empty. */
  from: string;
  to: string;
}

export interface AuditLine {
  appId: string;
  capability: string;
  changedAt: string;
}

export const AUDIT_SHOWN = 50;

/** The first matches, compared by the date part of `changedAt`. */
export function filterAudit<T extends AuditLine>(records: readonly T[], f: AuditFilter): T[] {
  return records
    .filter((r) => {
      const day = r.changedAt.slice(0, 10);
      return (!f.appId || r.appId === f.appId) && (!f.capability || r.capability === f.capability) && (!f.from || day >= f.from) && (!f.to || day <= f.to);
    })
    .slice(0, AUDIT_SHOWN);
}

const CRITICAL = new Set(['fs.read', 'ipc.receive', 'windows.list']);

/** The question asked before such a grant is removed, or null. */
export function criticalQuestion(appId: string, capability: string): string | null {
  if (appId !== 'hello-workspace' || !CRITICAL.has(capability)) return null;
  return `Disable critical capability "${capability}" for "${appId}"? This can break app features.`;
}
