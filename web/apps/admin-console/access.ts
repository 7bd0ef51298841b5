// Which tabs an operator sees and which step-up a session still lacks. Both
// read the user's own roles: a role check that opens up when the sign-in gate
// is off would hand every tab to a signed-out page.

import type { PolicyFlags, PolicyGroup } from '../../shell/auth/providers';

export { POLICY_GROUPS, type PolicyFlags, type PolicyGroup } from '../../shell/auth/providers';
export type StepUpPolicy = Partial<Record<PolicyGroup, PolicyFlags>>;

/** The factors the current session has proven; null means not known, which proves nothing. */
export interface SessionAssurance {
  mfaSatisfied: boolean | null;
  smartcardSatisfied: boolean | null;
}

export type StepUpLack = 'smartcard' | 'mfa' | null;

/** What the session lacks for the group: a smart card first, since MFA alone would not do. */
export function stepUpLack(policy: StepUpPolicy | null | undefined, session: SessionAssurance, group: PolicyGroup): StepUpLack {
  const flags = policy?.[group];
  if (!flags) return null;
  if (flags.requireSmartcard && session.smartcardSatisfied !== true) return 'smartcard';
  if (flags.requireMfa && session.mfaSatisfied !== true) return 'mfa';
  return null;
}

export const STEP_UP_ACTIONS = {
  recoveryExport: 'exporting recovery data.',
  recoveryImport: 'verifying recovery data.',
  sessionRevocation: 'issuing force sign-out.',
  quarantine: 'issuing quarantine actions.',
  auditExport: 'exporting app request data.',
} as const;

export function stepUpText(lack: Exclude<StepUpLack, null>, action: string): string {
  return lack === 'smartcard'
    ? `High-assurance required: re-authenticate with a smart-card-backed session before ${action}`
    : `Step-up required: re-authenticate with MFA before ${action}`;
}

/** The refusal to show instead of sending the request, or null when the session may go ahead. */
export function stepUpRefusal(
  policy: StepUpPolicy | null | undefined,
  session: SessionAssurance,
  group: keyof typeof STEP_UP_ACTIONS,
  action: string = STEP_UP_ACTIONS[group],
): string | null {
  const lack = stepUpLack(policy, session, group);
  return lack ? stepUpText(lack, action) : null;
}

const FLEET_ADMIN = new Set(['admin', 'security_admin', 'global_operator', 'country_admin']);
const FLEET_OPERATOR = new Set([...FLEET_ADMIN, 'auditor', 'app_approver', 'org-admins', 'site-admins', 'dept-admins']);
const SCOPED_OPERATOR = /^(organization|site|department|user)_(admin|auditor|app_approver):./;

export const isOrgAdmin = (roles: readonly string[]) =>
  roles.some((r) => r === 'admin' || r === 'org-admins' || r.startsWith('organization_admin:'));
export const isFleetAdmin = (roles: readonly string[]) => roles.some((r) => FLEET_ADMIN.has(r));
export const isFleetOperator = (roles: readonly string[]) => roles.some((r) => FLEET_OPERATOR.has(r) || SCOPED_OPERATOR.test(r));

export const TABS = [
  { id: 'posture', label: 'Auth Posture' },
  { id: 'users', label: 'Users' },
  { id: 'devices', label: 'Devices' },
  { id: 'bundles', label: 'App Bundles' },
  { id: 'requests', label: 'Requests' },
  { id: 'sessions', label: 'Sessions' },
  { id: 'ai', label: 'AI' },
  { id: 'branding', label: 'Branding' },
] as const;
export type TabId = (typeof TABS)[number]['id'];

export interface TabAccess {
  tabs: TabId[];
  /** Set when no tab is left: the sign-in hint, and why Sessions is closed when that is the reason. */
  emptyMessages: string[];
}

export const NO_TAB_TEXT =
  'Sign in as a scoped device operator, app approver, auditor, or security admin user to access control-plane tools.';
export const SESSIONS_MFA_TEXT = 'Security sessions require step-up authentication. Re-authenticate with MFA to access the Sessions tab.';
export const SESSIONS_SMARTCARD_TEXT =
  'Security sessions require a smart-card-backed session when the provider advertises smart-card assurance.';

export function tabAccess(roles: readonly string[] | null | undefined, policy: StepUpPolicy | null | undefined, session: SessionAssurance): TabAccess {
  const r = roles ?? [];
  const orgAdmin = isOrgAdmin(r);
  const operator = isFleetOperator(r);
  const sessionsRole = orgAdmin || r.includes('security_admin');
  const sessionsLack = sessionsRole ? stepUpLack(policy, session, 'securityAdmin') : null;
  const shown: Record<Exclude<TabId, 'posture' | 'branding'>, boolean> = {
    users: orgAdmin || r.some((x) => x === 'user_admin' || x.startsWith('user_admin:')),
    devices: operator,
    bundles: orgAdmin || r.includes('app_bundle_admin'),
    requests: operator,
    sessions: sessionsRole && sessionsLack === null,
    ai: orgAdmin || r.includes('ai_admin'),
  };
  const any = Object.values(shown).some(Boolean);
  const tabs = TABS.map((t) => t.id).filter((id) => (id === 'posture' || id === 'branding' ? any : shown[id]));
  if (tabs.length > 0) return { tabs, emptyMessages: [] };
  const emptyMessages = [NO_TAB_TEXT];
  if (sessionsLack) emptyMessages.push(sessionsLack === 'smartcard' ? SESSIONS_SMARTCARD_TEXT : SESSIONS_MFA_TEXT);
  return { tabs, emptyMessages };
}
