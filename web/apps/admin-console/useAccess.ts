// The signed-in operator as the console sees them: raw roles, proven factors
// and the server's step-up policy (read from the provider status, so that a
// page without the sign-in gate still asks the server rather than assuming).
import { useEffect, useState } from 'react';
import { useSession } from '../../shell/session/sessionUser';
import { POLICY_GROUPS, type PolicyFlags, type SessionAssurance } from './access';
import { send } from './api';
import type { PosturePolicy } from './posture/posture';

function flags(v: unknown): PolicyFlags {
  const r = (typeof v === 'object' && v !== null ? v : {}) as Record<string, unknown>;
  return { requireMfa: r.requireMfa === true, requireSmartcard: r.requireSmartcard === true };
}

export function readPolicy(raw: unknown): PosturePolicy {
  const r = (typeof raw === 'object' && raw !== null ? raw : {}) as Record<string, unknown>;
  const p = {} as PosturePolicy;
  for (const g of POLICY_GROUPS) p[g] = flags(r[g]);
  const idle = r.idleTimeoutMinutes;
  p.idleTimeoutMinutes = typeof idle === 'number' && Number.isFinite(idle) && idle >= 0 ? Math.floor(idle) : 10;
  return p;
}

export interface Access {
  roles: string[];
  userId: string | null;
  username: string | null;
  session: SessionAssurance;
  policy: PosturePolicy | null;
  /** The policy could not be read; nothing is offered until it is. */
  policyFailed: boolean;
  retryPolicy(): void;
  providerCapabilities: unknown;
  setPolicy(p: PosturePolicy): void;
}

export function useAccess(): Access {
  const user = useSession((s) => s.user);
  const mfaSatisfied = useSession((s) => s.mfaSatisfied);
  const smartcardSatisfied = useSession((s) => s.smartcardSatisfied);
  const capabilities = useSession((s) => s.authCapabilities);
  const [policy, setPolicy] = useState<PosturePolicy | null>(null);
  const [failed, setFailed] = useState(false);
  const [attempt, setAttempt] = useState(0);
  useEffect(() => {
    let live = true;
    // Without the server's policy the console cannot tell which actions need a
    // step-up, so it waits for it rather than guessing that none do.
    send('GET', '/api/auth/providers').then(
      (a) => live && (a.ok ? (setPolicy(readPolicy(a.body?.authPolicy)), setFailed(false)) : setFailed(true)),
      () => live && setFailed(true),
    );
    return () => {
      live = false;
    };
  }, [attempt]);
  return {
    roles: user?.roles ?? [],
    userId: user?.id ?? null,
    username: user?.username ?? null,
    session: { mfaSatisfied, smartcardSatisfied },
    policy,
    policyFailed: failed,
    retryPolicy: () => (setFailed(false), setAttempt((n) => n + 1)),
    providerCapabilities: capabilities,
    setPolicy,
  };
}
