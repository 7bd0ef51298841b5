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
  providerCapabilities: unknown;
  setPolicy(p: PosturePolicy): void;
}

export function useAccess(): Access {
  const user = useSession((s) => s.user);
  const mfaSatisfied = useSession((s) => s.mfaSatisfied);
  const smartcardSatisfied = useSession((s) => s.smartcardSatisfied);
  const capabilities = useSession((s) => s.authCapabilities);
  const [policy, setPolicy] = useState<PosturePolicy | null>(null);
  useEffect(() => {
    let live = true;
    send('GET', '/api/auth/providers')
      .then((a) => live && setPolicy(readPolicy(a.ok ? a.body?.authPolicy : null)))
      .catch(() => live && setPolicy(readPolicy(null)));
    return () => {
      live = false;
    };
  }, []);
  return {
    roles: user?.roles ?? [],
    userId: user?.id ?? null,
    username: user?.username ?? null,
    session: { mfaSatisfied, smartcardSatisfied },
    policy,
    providerCapabilities: capabilities,
    setPolicy,
  };
}
