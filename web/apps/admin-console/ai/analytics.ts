// Usage figures over the gateway's audit events. Cost is an estimate from list
// prices per 1000 tokens; denied requests cost nothing.

export interface AuditEvent {
  timestamp?: string;
  userId?: string;
  appId?: string;
  model?: string;
  provider?: string;
  policyDecision?: string;
  promptTokens?: number;
  completionTokens?: number;
  durationMs?: number;
}

const PRICES: Record<string, [prompt: number, completion: number]> = {
  ollama: [0, 0],
  openai: [0.005, 0.015],
  anthropic: [0.003, 0.015],
};
const OTHER: [number, number] = [0.001, 0.002];

const num = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) && v > 0 ? v : 0);
export const tokensOf = (e: AuditEvent) => num(e.promptTokens) + num(e.completionTokens);
export const isAllowed = (e: AuditEvent) => e.policyDecision !== 'denied' && e.policyDecision !== 'deny';

export function eventCost(e: AuditEvent): number {
  if (!isAllowed(e)) return 0;
  const [p, c] = PRICES[(e.provider ?? '').toLowerCase()] ?? OTHER;
  return (num(e.promptTokens) / 1000) * p + (num(e.completionTokens) / 1000) * c;
}

export type Period = '24h' | '7d' | '30d' | 'all';
const PERIOD_MS: Record<Period, number> = { '24h': 86400_000, '7d': 7 * 86400_000, '30d': 30 * 86400_000, all: Infinity };

const timeOf = (e: AuditEvent) => (e.timestamp ? Date.parse(e.timestamp) : NaN);

export function inPeriod(events: readonly AuditEvent[], period: Period, now: number): AuditEvent[] {
  const span = PERIOD_MS[period];
  if (span === Infinity) return [...events];
  return events.filter((e) => {
    const t = timeOf(e);
    return !Number.isNaN(t) && now - t <= span;
  });
}

function top(events: readonly AuditEvent[], key: (e: AuditEvent) => string | undefined): { name: string; tokens: number }[] {
  const m = new Map<string, number>();
  for (const e of events) {
    const k = key(e);
    if (k) m.set(k, (m.get(k) ?? 0) + tokensOf(e));
  }
  return [...m].map(([name, tokens]) => ({ name, tokens })).sort((a, b) => b.tokens - a.tokens || a.name.localeCompare(b.name)).slice(0, 10);
}

export function analytics(all: readonly AuditEvent[], period: Period, now: number) {
  const events = inPeriod(all, period, now);
  const durations = events.map((e) => num(e.durationMs));
  const day = (t: number) => new Date(t).toISOString().slice(0, 10);
  const tokensPerDay = Array.from({ length: 14 }, (_, i) => ({ day: day(now - (13 - i) * 86400_000), tokens: 0 }));
  const hourStart = Math.floor(now / 3600_000) * 3600_000;
  const requestsPerHour = Array.from({ length: 24 }, (_, i) => ({ hour: hourStart - (23 - i) * 3600_000, requests: 0 }));
  const decisions = new Map<string, number>();
  for (const e of events) {
    const t = timeOf(e);
    if (!Number.isNaN(t)) {
      const d = tokensPerDay.find((x) => x.day === day(t));
      if (d) d.tokens += tokensOf(e);
      const h = Math.floor((t - (hourStart - 23 * 3600_000)) / 3600_000);
      const bucket = requestsPerHour[h];
      if (bucket) bucket.requests++;
    }
    const decision = e.policyDecision ?? 'unknown';
    decisions.set(decision, (decisions.get(decision) ?? 0) + 1);
  }
  return {
    totalRequests: events.length,
    totalTokens: events.reduce((s, e) => s + tokensOf(e), 0),
    deniedRequests: events.filter((e) => !isAllowed(e)).length,
    averageLatencyMs: durations.length ? durations.reduce((a, b) => a + b, 0) / durations.length : 0,
    estimatedCostUsd: events.reduce((s, e) => s + eventCost(e), 0),
    activeUsers: new Set(events.map((e) => e.userId).filter(Boolean)).size,
    tokensPerDay,
    requestsPerHour,
    topUsers: top(events, (e) => e.userId),
    topApps: top(events, (e) => e.appId),
    topModels: top(events, (e) => e.model),
    decisions: [...decisions].map(([decision, count]) => ({ decision, count })),
  };
}

/** What the console shows of a stored provider key: never the key itself. */
export const maskedKey = (stored: boolean) => (stored ? '••••••••' : '');
