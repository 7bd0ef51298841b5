// What an operator may do to a device or at a scope. The server checks again;
// this decides which buttons are live and which requests are never sent.
import { isFleetAdmin } from '../access';
import type { Device } from './classify';

export const SCOPES = ['device', 'user', 'department', 'site', 'organization', 'global'] as const;
export type Scope = (typeof SCOPES)[number];

/** The id a device's setting is stored under at each scope. */
export function scopeId(device: Device, scope: Scope): string {
  switch (scope) {
    case 'global':
      return 'default';
    case 'organization':
      return device.organizationId ?? '';
    case 'site':
      return device.siteId ?? '';
    case 'department':
      return device.departmentId || 'unassigned';
    case 'user':
      return device.userId;
    case 'device':
      return `${device.userId}:${device.deviceId}`;
  }
}

const has = (roles: readonly string[], role: string, id: string | undefined) => !!id && roles.includes(`${role}:${id}`);

/** Policy, placement and remote actions on one device. */
export function canManageDevice(roles: readonly string[], d: Device): boolean {
  return (
    isFleetAdmin(roles) ||
    has(roles, 'organization_admin', d.organizationId) ||
    has(roles, 'site_admin', d.siteId) ||
    has(roles, 'department_admin', d.departmentId) ||
    has(roles, 'user_admin', d.userId)
  );
}

/** The chain above a scope, as the device places it: whose admin also rules below. */
function adminAt(roles: readonly string[], role: 'admin' | 'app_approver', d: Device, scope: Scope): boolean {
  const r = (level: string) => (role === 'admin' ? `${level}_admin` : `${level}_app_approver`);
  const org = has(roles, r('organization'), d.organizationId);
  const site = has(roles, r('site'), d.siteId);
  switch (scope) {
    case 'organization':
      return org;
    case 'site':
      return site || org;
    case 'department':
      return has(roles, r('department'), d.departmentId) || site || org;
    case 'user':
      return has(roles, r('user'), d.userId);
    default:
      return false;
  }
}

export function canWritePolicy(roles: readonly string[], d: Device, scope: Scope): boolean {
  if (isFleetAdmin(roles)) return true;
  return adminAt(roles, 'admin', d, scope);
}

/** App assignments and request decisions: the policy writers, plus app approvers. */
export function canWriteApps(roles: readonly string[], d: Device, scope: Scope): boolean {
  if (isFleetAdmin(roles) || roles.includes('app_approver')) return true;
  if (scope === 'device')
    return canManageDevice(roles, d) || adminAt(roles, 'app_approver', d, 'department') || adminAt(roles, 'app_approver', d, 'user');
  return adminAt(roles, 'admin', d, scope) || adminAt(roles, 'app_approver', d, scope);
}

export function decisionScopes(roles: readonly string[], d: Device): Scope[] {
  return SCOPES.filter((s) => canWriteApps(roles, d, s));
}

export function canCreateOrganization(roles: readonly string[]): boolean {
  return isFleetAdmin(roles);
}
export function canCreateSite(roles: readonly string[], organizationId: string, siteId: string): boolean {
  return isFleetAdmin(roles) || has(roles, 'organization_admin', organizationId) || has(roles, 'site_admin', siteId);
}
export function canCreateDepartment(roles: readonly string[], organizationId: string, siteId: string, departmentId: string): boolean {
  return canCreateSite(roles, organizationId, siteId) || has(roles, 'department_admin', departmentId);
}

/** The refusal for an identifier too short to create, or null. */
export function identifierProblem(id: string): string | null {
  return id.trim().length < 2 ? 'Identifiers need at least 2 characters.' : null;
}
