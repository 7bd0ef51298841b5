// When to renew the session token: a minute before it expires. Timers cannot
// wait longer than 2^31-1 ms (about 24.8 days); a longer wait would fire at
// once, so far expiries only schedule a later look. A token that lives less
// than the minute of lead would be renewed again and again; its renewal waits
// at least half its lifetime.
export const REFRESH_LEAD_MS = 60_000;
export const MAX_TIMER_MS = 2_147_483_647;
export const MIN_REFRESH_DELAY_MS = 5_000;

export type RefreshPlan = { kind: 'refresh'; delayMs: number } | { kind: 'recheck'; delayMs: number } | null;

function time(value: string | null | undefined): number | null {
  if (!value) return null;
  const ms = Date.parse(value);
  return Number.isFinite(ms) ? ms : null;
}

export function planRefresh(now: number, issuedAt: string | null, expiresAt: string | null): RefreshPlan {
  const expires = time(expiresAt);
  if (expires === null) return null;
  let delay = expires - REFRESH_LEAD_MS - now;
  const issued = time(issuedAt);
  if (issued !== null && expires - issued < REFRESH_LEAD_MS) {
    delay = Math.max(delay, (expires - issued) / 2, MIN_REFRESH_DELAY_MS);
  }
  delay = Math.max(0, Math.floor(delay));
  return delay > MAX_TIMER_MS ? { kind: 'recheck', delayMs: MAX_TIMER_MS } : { kind: 'refresh', delayMs: delay };
}

/** Whether a stored session must be renewed before use: no readable expiry, or less than the lead left. */
export function needsRefresh(now: number, expiresAt: string | null): boolean {
  const expires = time(expiresAt);
  return expires === null || expires - now < REFRESH_LEAD_MS;
}
