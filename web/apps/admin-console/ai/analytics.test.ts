import { describe, expect, it } from 'vitest';
import { analytics, eventCost } from './analytics';

describe('estimated cost per event', () => {
  it.each([
    ['ollama', 1000, 1000, 'allowed', 0],
    ['openai', 1000, 1000, 'allowed', 0.02],
    ['anthropic', 2000, 1000, 'allowed', 0.021],
    ['OpenAI', 1000, 0, 'allowed', 0.005],
    ['mistral', 1000, 1000, 'allowed', 0.003],
    ['openai', 1000, 1000, 'denied', 0],
  ])('%s %i+%i %s → %f', (provider, promptTokens, completionTokens, policyDecision, usd) => {
    expect(eventCost({ provider, promptTokens, completionTokens, policyDecision })).toBeCloseTo(usd, 10);
  });
});

describe('analytics', () => {
  const now = Date.parse('2026-06-15T12:30:00Z');
  const at = (h: number) => new Date(now - h * 3600_000).toISOString();
  const events = [
    { timestamp: at(1), userId: 'ann', appId: 'mail', model: 'm1', provider: 'openai', policyDecision: 'allowed', promptTokens: 100, completionTokens: 50, durationMs: 100 },
    { timestamp: at(2), userId: 'bob', appId: 'chat', model: 'm2', provider: 'ollama', policyDecision: 'denied', promptTokens: 10, completionTokens: 0, durationMs: 300 },
    { timestamp: at(30), userId: 'ann', appId: 'chat', model: 'm2', provider: 'ollama', policyDecision: 'allowed', promptTokens: 500, completionTokens: 500, durationMs: 200 },
    { timestamp: at(24 * 10), userId: 'cy', appId: 'mail', model: 'm1', provider: 'openai', policyDecision: 'allowed', promptTokens: 1, completionTokens: 1, durationMs: 1 },
  ];
  it.each([
    ['24h', 2, 160, 1, 2],
    ['7d', 3, 1160, 1, 2],
    ['all', 4, 1162, 1, 3],
  ] as const)('%s', (period, requests, tokens, denied, users) => {
    const a = analytics(events, period, now);
    expect([a.totalRequests, a.totalTokens, a.deniedRequests, a.activeUsers]).toEqual([requests, tokens, denied, users]);
  });
  it('buckets by day and hour and ranks the top lists by tokens', () => {
    const a = analytics(events, '7d', now);
    expect(a.tokensPerDay).toHaveLength(14);
    expect(a.tokensPerDay.at(-1)).toEqual({ day: '2026-06-15', tokens: 160 });
    expect(a.tokensPerDay.at(-2)).toEqual({ day: '2026-06-14', tokens: 1000 });
    expect(a.requestsPerHour).toHaveLength(24);
    expect(a.requestsPerHour.reduce((s, h) => s + h.requests, 0)).toBe(2);
    expect(a.topUsers).toEqual([{ name: 'ann', tokens: 1150 }, { name: 'bob', tokens: 10 }]);
    expect(a.averageLatencyMs).toBe(200);
    expect(a.estimatedCostUsd).toBeCloseTo(0.1 * 0.005 + 0.05 * 0.015, 10);
  });
});
