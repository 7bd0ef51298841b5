// The signed-in operator as the console sees them: raw roles and proven
// factors from the desktop's sign-in state, and the server's step-up policy
// (asked for here, so that a page without the sign-in gate still asks the
// server rather than assuming), read as the desktop reads it.
import { useEffect, useMemo, useState } from 'react';
import { useAuth } from '../../shell/auth/gateState';
import { externalCapabilities, normaliseAuthPolicy } from '../../shell/auth/providers';
import type { SessionAssurance } from './access';
import { send } from './api';
import type { PosturePolicy } from './posture/posture';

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
  const signedIn = useAuth((s) => s.session);
  const providers = useAuth((s) => s.providers);
  const user = signedIn?.user ?? null;
  const capabilities = useMemo(() => (signedIn ? externalCapabilities(providers) : null), [signedIn, providers]);
  const [policy, setPolicy] = useState<PosturePolicy | null>(null);
  const [failed, setFailed] = useState(false);
  const [attempt, setAttempt] = useState(0);
  useEffect(() => {
    let live = true;
    // Without the server's policy the console cannot tell which actions need a
    // step-up, so it waits for it rather than guessing that none do.
    send('GET', '/api/auth/providers').then(
      (a) => live && (a.ok ? (setPolicy(normaliseAuthPolicy(a.body?.authPolicy)), setFailed(false)) : setFailed(true)),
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
    session: { mfaSatisfied: signedIn?.mfaSatisfied ?? null, smartcardSatisfied: signedIn?.smartcardSatisfied ?? null },
    policy,
    policyFailed: failed,
    retryPolicy: () => (setFailed(false), setAttempt((n) => n + 1)),
    providerCapabilities: capabilities,
    setPolicy,
  };
}
