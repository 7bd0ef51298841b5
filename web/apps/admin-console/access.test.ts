import { describe, expect, it } from 'vitest';
import { NO_TAB_TEXT, stepUpRefusal, tabAccess, type StepUpPolicy } from './access';

const off = { requireMfa: false, requireSmartcard: false };
const mfa = { requireMfa: true, requireSmartcard: false };
const card = { requireMfa: true, requireSmartcard: true };
const noFactors = { mfaSatisfied: null, smartcardSatisfied: null };
const withMfa = { mfaSatisfied: true, smartcardSatisfied: false };

describe('tabs by raw roles', () => {
  const all = ['posture', 'users', 'devices', 'bundles', 'requests', 'sessions', 'ai', 'branding'];
  it.each([
    [['admin'], all],
    [['auditor'], ['posture', 'devices', 'requests', 'branding']],
    [['org-admins'], all],
    [['organization_admin:org-a'], all],
    [['user_admin'], ['posture', 'users', 'branding']],
    [['user_admin:u1'], ['posture', 'users', 'devices', 'requests', 'branding']],
    [['app_bundle_admin'], ['posture', 'bundles', 'branding']],
    [['ai_admin'], ['posture', 'ai', 'branding']],
    [['security_admin'], ['posture', 'devices', 'requests', 'sessions', 'branding']],
    [['site_app_approver:s1'], ['posture', 'devices', 'requests', 'branding']],
    [['department_auditor:d1'], ['posture', 'devices', 'requests', 'branding']],
    // A bare scoped prefix with no id is not a scope.
    [['site_admin:'], []],
    [['user'], []],
    [[], []],
  ])('%j → %j', (roles, tabs) => {
    expect(tabAccess(roles, { securityAdmin: off }, noFactors).tabs).toEqual(tabs);
  });

  it('reads no roles as no tabs, whatever the sign-in gate says', () => {
    expect(tabAccess(null, null, noFactors)).toEqual({ tabs: [], emptyMessages: [NO_TAB_TEXT] });
  });
});

describe('the Sessions tab and its step-up', () => {
  it.each([
    ['MFA required, unproven', { securityAdmin: mfa }, noFactors, false],
    ['MFA required, proven', { securityAdmin: mfa }, withMfa, true],
    ['smart card required, MFA only', { securityAdmin: card }, withMfa, false],
    ['smart card required, proven', { securityAdmin: card }, { mfaSatisfied: true, smartcardSatisfied: true }, true],
    ['nothing required', { securityAdmin: off }, noFactors, true],
  ] as const)('%s', (_, policy, session, shown) => {
    expect(tabAccess(['security_admin'], policy, session).tabs.includes('sessions')).toBe(shown);
  });
});

describe('step-up refusals', () => {
  const policy: StepUpPolicy = { recoveryExport: card, sessionRevocation: mfa, quarantine: off };
  it.each([
    ['recoveryExport', noFactors, 'High-assurance required: re-authenticate with a smart-card-backed session before exporting recovery data.'],
    ['recoveryExport', withMfa, 'High-assurance required: re-authenticate with a smart-card-backed session before exporting recovery data.'],
    ['recoveryExport', { mfaSatisfied: true, smartcardSatisfied: true }, null],
    ['sessionRevocation', noFactors, 'Step-up required: re-authenticate with MFA before issuing force sign-out.'],
    ['sessionRevocation', withMfa, null],
    ['quarantine', noFactors, null],
    // A group the policy does not name asks for nothing.
    ['auditExport', noFactors, null],
  ] as const)('%s with %j', (group, session, text) => {
    expect(stepUpRefusal(policy, session, group)).toBe(text);
  });
});
