import { describe, expect, it } from 'vitest';
import type { Device } from './classify';
import { canCreateDepartment, canCreateSite, canManageDevice, canWriteApps, canWritePolicy, decisionScopes, SCOPES, scopeId } from './rights';

const d: Device = { userId: 'u1', deviceId: 'd1', organizationId: 'org-a', siteId: 'site-a', departmentId: 'dept-a' };

describe('scope ids', () => {
  it.each([
    ['global', d, 'default'],
    ['organization', d, 'org-a'],
    ['site', d, 'site-a'],
    ['department', d, 'dept-a'],
    ['department', { ...d, departmentId: '' }, 'unassigned'],
    ['user', d, 'u1'],
    ['device', d, 'u1:d1'],
  ] as const)('%s', (scope, dev, id) => expect(scopeId(dev, scope)).toBe(id));
});

// Each row: roles, then the scopes (narrowest first) at which a policy may be written.
describe('policy writers by scope', () => {
  it.each([
    [['admin'], [...SCOPES]],
    [['country_admin'], [...SCOPES]],
    [['organization_admin:org-a'], ['department', 'site', 'organization']],
    [['site_admin:site-a'], ['department', 'site']],
    [['department_admin:dept-a'], ['department']],
    [['user_admin:u1'], ['user']],
    [['organization_admin:org-b'], []],
    [['site_admin:site-b', 'department_admin:dept-b'], []],
    [['auditor', 'app_approver'], []],
    [['organization_admin'], []],
  ] as const)('%j', (roles, scopes) => {
    expect(SCOPES.filter((s) => canWritePolicy(roles, d, s))).toEqual(scopes);
  });
});

describe('app assignments and request decisions', () => {
  it.each([
    [['app_approver'], [...SCOPES]],
    [['site_app_approver:site-a'], ['device', 'department', 'site']],
    [['organization_app_approver:org-a'], ['device', 'department', 'site', 'organization']],
    [['user_app_approver:u1'], ['device', 'user']],
    [['site_app_approver:site-b'], []],
    [['site_admin:site-a'], ['device', 'department', 'site']],
    [['auditor'], []],
  ] as const)('%j', (roles, scopes) => {
    expect(decisionScopes(roles, d)).toEqual(scopes);
    expect(SCOPES.filter((s) => canWriteApps(roles, d, s))).toEqual(scopes);
  });
});

describe('device management and structure', () => {
  it.each([
    [['security_admin'], true],
    [['department_admin:dept-a'], true],
    [['user_admin:u1'], true],
    [['user_admin:u2'], false],
    [['auditor'], false],
    [['app_approver'], false],
  ] as const)('%j manages the device: %s', (roles, yes) => expect(canManageDevice(roles, d)).toBe(yes));

  it('a device without a department is not ruled by an empty department role', () => {
    expect(canManageDevice(['department_admin:'], { ...d, departmentId: '' })).toBe(false);
  });

  it.each([
    [['global_operator'], true, true],
    [['organization_admin:org-a'], true, true],
    [['site_admin:site-a'], true, true],
    [['department_admin:dept-a'], false, true],
    [['department_admin:dept-b'], false, false],
  ] as const)('%j creates a site %s, a department %s', (roles, site, dept) => {
    expect(canCreateSite(roles, 'org-a', 'site-a')).toBe(site);
    expect(canCreateDepartment(roles, 'org-a', 'site-a', 'dept-a')).toBe(dept);
  });
});
