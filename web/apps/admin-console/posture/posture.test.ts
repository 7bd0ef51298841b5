import { describe, expect, it } from 'vitest';
import { POLICY_GROUPS } from '../access';
import { clampInactivity, inactivityHint, postureJson, type PosturePolicy } from './posture';

describe('inactivity minutes', () => {
  it.each([
    [500, 240],
    [240, 240],
    [0, 0],
    [-5, 0],
    [12.6, 13],
    ['30', 30],
    ['', 0],
    ['abc', 0],
    [Infinity, 0],
  ])('%j → %j', (input, minutes) => expect(clampInactivity(input)).toBe(minutes));
  it('speaks of the warning only when on', () => {
    expect([inactivityHint(0), inactivityHint(1)]).toEqual(['disabled', 'warns 60s before logout']);
  });
});

it('posture JSON names the gated groups and the security step-up', () => {
  const policy = Object.fromEntries(POLICY_GROUPS.map((g) => [g, { requireMfa: false, requireSmartcard: false }])) as unknown as PosturePolicy;
  policy.securityAdmin = { requireMfa: false, requireSmartcard: true };
  policy.quarantine = { requireMfa: true, requireSmartcard: false };
  policy.idleTimeoutMinutes = 15;
  const read = JSON.parse(postureJson({ now: 0, mfaSatisfied: null, smartcardSatisfied: true, providerCapabilities: null, authPolicy: policy }));
  expect(Object.keys(read)).toEqual(['exportedAt', 'sessionAssurance', 'providerCapabilities', 'authPolicy', 'gating']);
  expect(read.sessionAssurance).toEqual({ mfaSatisfied: false, smartcardSatisfied: true });
  expect(read.gating).toEqual({ securityStepUpRequired: true, securitySmartcardRequired: true, gatedActions: ['securityAdmin', 'quarantine'] });
});
