import { POLICY_GROUPS, type PolicyFlags, type PolicyGroup } from '../access';

export type PosturePolicy = Record<PolicyGroup, PolicyFlags> & { idleTimeoutMinutes: number };

/** Whole minutes from 0 (off) to 240; anything else is pulled to the nearest end. */
export function clampInactivity(value: unknown): number {
  const n = typeof value === 'number' ? value : Number.parseFloat(String(value ?? ''));
  if (!Number.isFinite(n)) return 0;
  return Math.min(240, Math.max(0, Math.round(n)));
}

export const inactivityHint = (minutes: number) => (minutes === 0 ? 'disabled' : 'warns 60s before logout');

export function postureJson(args: {
  now: number;
  mfaSatisfied: boolean | null;
  smartcardSatisfied: boolean | null;
  providerCapabilities: unknown;
  authPolicy: PosturePolicy;
}): string {
  const p = args.authPolicy;
  const gatedActions = POLICY_GROUPS.filter((g) => p[g].requireMfa || p[g].requireSmartcard);
  return JSON.stringify(
    {
      exportedAt: new Date(args.now).toISOString(),
      sessionAssurance: { mfaSatisfied: args.mfaSatisfied === true, smartcardSatisfied: args.smartcardSatisfied === true },
      providerCapabilities: args.providerCapabilities ?? null,
      authPolicy: p,
      gating: {
        securityStepUpRequired: p.securityAdmin.requireMfa || p.securityAdmin.requireSmartcard,
        securitySmartcardRequired: p.securityAdmin.requireSmartcard,
        gatedActions,
      },
    },
    null,
    2,
  );
}
