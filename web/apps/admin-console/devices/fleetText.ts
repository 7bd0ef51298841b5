// The fleet panels' composed messages and the placement rules.
import type { Scope } from './rights';

export const REMOTE_ACTION_TYPES = [
  'notify_user',
  'refresh_policy',
  'quarantine_device',
  'clear_quarantine',
  'validate_recovery_telemetry',
  'force_sign_out',
] as const;
export type RemoteActionType = (typeof REMOTE_ACTION_TYPES)[number];

/** The step-up group that guards an action type, if any. */
export function actionGroup(type: string): 'sessionRevocation' | 'quarantine' | null {
  if (type === 'force_sign_out') return 'sessionRevocation';
  if (type === 'quarantine_device' || type === 'clear_quarantine') return 'quarantine';
  return null;
}

export function actionPayload(type: string): Record<string, string> {
  return type === 'notify_user' ? { title: 'Orlinde Razadozaz', body: 'An administrator requested your attention.' } : {};
}

export function bulkRefreshText(ok: number, total: number): string {
  if (total === 0) return 'No writable devices match the current filters.';
  if (ok === total) return `Refresh Policy queued for ${total} device${total === 1 ? '' : 's'}.`;
  return `Refresh Policy queued for ${ok}/${total} devices (${total - ok} failed).`;
}

export const capitalise = (s: string) => s.charAt(0).toUpperCase() + s.slice(1);

export interface Structure {
  sites: { siteId: string; organizationId: string }[];
  departments: { departmentId: string; siteId: string; organizationId?: string }[];
}

/**
 * Placement after the organisation changes: a site outside it gives way to the
 * organisation's first site, else to the "site-" twin of an "org-" id; an id
 * without that prefix has no twin, so the site is left empty for the operator.
 */
export function placeSite(structure: Structure, organizationId: string, siteId: string): string {
  const sites = structure.sites.filter((s) => s.organizationId === organizationId);
  if (sites.some((s) => s.siteId === siteId)) return siteId;
  const first = sites[0];
  if (first) return first.siteId;
  return organizationId.startsWith('org-') ? `site-${organizationId.slice(4)}` : '';
}

export function placeDepartment(structure: Structure, siteId: string, departmentId: string): string {
  return structure.departments.some((d) => d.siteId === siteId && d.departmentId === departmentId) ? departmentId : '';
}

export function assignmentMessage(args: {
  scope: Scope;
  app: string;
  state: string;
  effective?: { state: string; scopeType: string; scopeId: string } | null;
}): string {
  const head = args.state === 'none' ? `Cleared ${capitalise(args.scope)} assignment for ${args.app}` : `Saved ${capitalise(args.scope)} ${args.state} for ${args.app}`;
  const e = args.effective;
  const wanted = args.state === 'none' ? null : args.state;
  if (e && e.state !== wanted) return `${head}. Effective state remains ${e.state} from ${e.scopeType} • ${e.scopeId}`;
  return head;
}

export const SYSTEM_APPS = ['files', 'settings', 'app-store', 'admin-console'] as const;
export const defaultTier = (appId: string) => ((SYSTEM_APPS as readonly string[]).includes(appId) ? 'system' : 'featured');
export function policyStatusOf(assignmentState: string | undefined): string {
  if (assignmentState === 'requested') return 'pending';
  if (assignmentState === 'required' || assignmentState === 'blocked') return assignmentState;
  return 'allowed';
}

/** Interval entry of the policy form: whole milliseconds, at least 1000. */
export function intervalEntry(text: string): number {
  const n = Math.round(Number(text));
  return Number.isFinite(n) && n >= 1000 ? n : 1000;
}
