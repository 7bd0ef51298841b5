// What the server says about its sign-in methods and its security policy,
// read defensively: anything missing or of the wrong type takes its default.
export interface ExternalProvider {
  enabled: boolean;
  logoutSupported: boolean;
  webauthnEnabled: boolean;
  smartcardEnabled: boolean;
  mfaRequired: boolean;
  issuerUrl: string | null;
  providerName: string | null;
}

export const POLICY_GROUPS = ['securityAdmin', 'recoveryExport', 'recoveryImport', 'sessionRevocation', 'quarantine', 'auditExport'] as const;
export type PolicyGroup = (typeof POLICY_GROUPS)[number];

export interface PolicyFlags {
  requireMfa: boolean;
  requireSmartcard: boolean;
}

export type AuthPolicy = Record<PolicyGroup, PolicyFlags> & { idleTimeoutMinutes: number };

export interface ProviderStatus {
  password: { enabled: boolean };
  oidc: ExternalProvider;
  saml: ExternalProvider;
  deployment: { hiddenAppIds: string[] };
  authPolicy: AuthPolicy;
}

export const DEFAULT_IDLE_MINUTES = 10;

const obj = (v: unknown): Record<string, unknown> => (typeof v === 'object' && v !== null && !Array.isArray(v) ? (v as Record<string, unknown>) : {});
const text = (v: unknown) => (typeof v === 'string' ? v : null);

function externalProvider(raw: unknown): ExternalProvider {
  const r = obj(raw);
  return {
    enabled: r.enabled === true,
    logoutSupported: r.logoutSupported === true,
    webauthnEnabled: r.webauthnEnabled === true,
    smartcardEnabled: r.smartcardEnabled === true,
    mfaRequired: r.mfaRequired === true,
    issuerUrl: text(r.issuerUrl),
    providerName: text(r.providerName),
  };
}

/**
 * A group's flag is set by the group itself or by the umbrella that covers it:
 * `recovery` for the two recovery groups, `deviceControl` for revocation and
 * quarantine, `sensitiveActions` for all but security administration.
 */
const UMBRELLAS: Record<PolicyGroup, readonly string[]> = {
  securityAdmin: [],
  recoveryExport: ['recovery', 'sensitiveActions'],
  recoveryImport: ['recovery', 'sensitiveActions'],
  sessionRevocation: ['deviceControl', 'sensitiveActions'],
  quarantine: ['deviceControl', 'sensitiveActions'],
  auditExport: ['sensitiveActions'],
};

export function normaliseAuthPolicy(raw: unknown): AuthPolicy {
  const r = obj(raw);
  const flag = (group: PolicyGroup, name: keyof PolicyFlags) =>
    [group, ...UMBRELLAS[group]].some((source) => obj(r[source])[name] === true);
  const policy = {} as AuthPolicy;
  for (const group of POLICY_GROUPS) policy[group] = { requireMfa: flag(group, 'requireMfa'), requireSmartcard: flag(group, 'requireSmartcard') };
  const idle = r.idleTimeoutMinutes;
  policy.idleTimeoutMinutes = typeof idle === 'number' && Number.isFinite(idle) && idle >= 0 ? Math.floor(idle) : DEFAULT_IDLE_MINUTES;
  return policy;
}

export function normaliseProviders(raw: unknown): ProviderStatus {
  const r = obj(raw);
  const hidden = obj(r.deployment).hiddenAppIds;
  return {
    password: { enabled: obj(r.password).enabled !== false },
    oidc: externalProvider(r.oidc),
    saml: externalProvider(r.saml),
    deployment: { hiddenAppIds: Array.isArray(hidden) ? hidden.filter((id): id is string => typeof id === 'string') : [] },
    authPolicy: normaliseAuthPolicy(r.authPolicy),
  };
}

/** What the page assumes when the server cannot say: password sign-in only. */
export const DEFAULT_PROVIDERS: ProviderStatus = normaliseProviders({});

export function anyProviderEnabled(p: ProviderStatus): boolean {
  return p.password.enabled || p.oidc.enabled || p.saml.enabled;
}

/** The capabilities of the external provider in use: OIDC before SAML. */
export function externalCapabilities(p: ProviderStatus): { mfaRequired: boolean; webauthnEnabled: boolean; smartcardEnabled: boolean } | null {
  const used = p.oidc.enabled ? p.oidc : p.saml.enabled ? p.saml : null;
  return used ? { mfaRequired: used.mfaRequired, webauthnEnabled: used.webauthnEnabled, smartcardEnabled: used.smartcardEnabled } : null;
}

/** Whether the user may see an administrative feature: everyone while the gate is off. */
export function hasRole(roles: readonly string[] | null | undefined, role: string, gateOn: boolean): boolean {
  if (!gateOn) return true;
  return !!roles && (roles.includes('admin') || roles.includes(role));
}
