// Which chat calls ring. The chat server counts time in seconds; the desktop's
// clock is in milliseconds: every comparison here is made in one unit.
export const RING_WINDOW_SECONDS = 600;
export const RING_CHECK_MS = 4000;
export const UNANSWERED_MS = 30000;

const CALL_STARTS = ['📞 Started a video call', '📞 Started an audio call'];

export interface RingConversation {
  token: string;
  displayName: string;
  /** Seconds. */
  lastActivityAt: number;
  lastMessageId?: number;
  lastMessageText?: string;
  lastMessageActorId?: string;
}

export interface RingState {
  /** Calls seen ringing, by "token:message id", with when they began (ms). */
  calls: Record<string, { token: string; since: number; ringing: boolean }>;
  /** Conversations whose calls were handled, with when (seconds). */
  handled: Record<string, number>;
}

export interface RingOutcome {
  state: RingState;
  /** New calls to announce, once each. */
  notify: Array<{ key: string; token: string; name: string }>;
  /** Calls whose notification goes. */
  dismiss: string[];
  /** Whether the tone plays. */
  ringing: boolean;
}

export const EMPTY_RING_STATE: RingState = { calls: {}, handled: {} };

const seconds = (ms: number) => Math.floor(ms / 1000);

/** A conversation rings when its last message is someone else's call start younger than ten minutes. */
export function ringsNow(c: RingConversation, selfId: string | null, nowMs: number, handledAt: number | undefined): boolean {
  if (!c.lastMessageText || !CALL_STARTS.some((t) => c.lastMessageText!.startsWith(t))) return false;
  if (!c.lastMessageActorId || c.lastMessageActorId === selfId) return false;
  const age = seconds(nowMs) - c.lastActivityAt;
  if (age > RING_WINDOW_SECONDS) return false;
  return handledAt === undefined || c.lastActivityAt > handledAt;
}

export function checkRinging(state: RingState, conversations: readonly RingConversation[], selfId: string | null, nowMs: number): RingOutcome {
  const calls: RingState['calls'] = {};
  const notify: RingOutcome['notify'] = [];
  const dismiss: string[] = [];
  const live = new Set<string>();
  for (const c of conversations) {
    if (!ringsNow(c, selfId, nowMs, state.handled[c.token])) continue;
    const key = `${c.token}:${c.lastMessageId ?? ''}`;
    live.add(key);
    const seen = state.calls[key];
    if (!seen) {
      calls[key] = { token: c.token, since: nowMs, ringing: true };
      notify.push({ key, token: c.token, name: c.displayName || 'Someone' });
    } else {
      // An unanswered call stops ringing; its notification stays.
      calls[key] = { ...seen, ringing: seen.ringing && nowMs - seen.since <= UNANSWERED_MS };
    }
  }
  for (const key of Object.keys(state.calls)) if (!live.has(key)) dismiss.push(key);
  return { state: { calls, handled: state.handled }, notify, dismiss, ringing: Object.values(calls).some((c) => c.ringing) };
}

/** A handled conversation stops ringing, and ignores call starts up to now. */
export function markHandled(state: RingState, token: string, nowMs: number): { state: RingState; dismiss: string[] } {
  const calls = { ...state.calls };
  const dismiss = Object.keys(calls).filter((k) => calls[k]!.token === token);
  for (const k of dismiss) delete calls[k];
  return { state: { calls, handled: { ...state.handled, [token]: seconds(nowMs) } }, dismiss };
}
