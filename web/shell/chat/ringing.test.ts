import { describe, expect, it } from 'vitest';
import { checkRinging, EMPTY_RING_STATE, markHandled, ringsNow, type RingConversation, type RingState } from './ringing';

// 2026-12-18T05:00:00Z, in milliseconds; the server speaks in seconds.
const NOW = Date.UTC(2026, 11, 18, 5, 0, 0);
const S = NOW / 1000;
const call = (over: Partial<RingConversation> = {}): RingConversation => ({
  token: 'room1',
  displayName: 'Bo',
  lastActivityAt: S - 5,
  lastMessageId: 7,
  lastMessageText: '📞 Started a video call',
  lastMessageActorId: 'bo',
  ...over,
});

describe('which calls ring', () => {
  it.each<[string, Partial<RingConversation>, number | undefined, boolean]>([
    ['a video call started 5 s ago by someone else', {}, undefined, true],
    ['an audio call', { lastMessageText: '📞 Started an audio call' }, undefined, true],
    ['exactly ten minutes old', { lastActivityAt: S - 600 }, undefined, true],
    ['11 minutes old', { lastActivityAt: S - 660 }, undefined, false],
    ['started by the user', { lastMessageActorId: 'me' }, undefined, false],
    ['a call that ended', { lastMessageText: '📞 Call ended' }, undefined, false],
    ['plain text', { lastMessageText: 'hello' }, undefined, false],
    ['handled after it started', {}, S - 1, false],
    ['handled at the same second', {}, S - 5, false],
    ['started after the handling', {}, S - 60, true],
    ['an hour old (seconds, not milliseconds)', { lastActivityAt: S - 3600 }, undefined, false],
  ])('%s', (_, over, handledAt, rings) => {
    expect(ringsNow(call(over), 'me', NOW, handledAt)).toBe(rings);
  });
});

describe('ringing over time', () => {
  it('announces once, stops the tone after 30 s keeping the notice, and dismisses what no longer qualifies', () => {
    let state: RingState = EMPTY_RING_STATE;
    const first = checkRinging(state, [call()], 'me', NOW);
    expect(first.notify).toEqual([{ key: 'room1:7', token: 'room1', name: 'Bo' }]);
    expect(first.ringing).toBe(true);
    state = first.state;

    const again = checkRinging(state, [call()], 'me', NOW + 4000);
    expect(again.notify).toEqual([]);
    expect(again.ringing).toBe(true);

    const late = checkRinging(again.state, [call()], 'me', NOW + 31_000);
    expect(late).toMatchObject({ notify: [], dismiss: [], ringing: false });

    // A second call in the same room is a new ring.
    const next = checkRinging(late.state, [call({ lastMessageId: 9, lastActivityAt: S + 40 })], 'me', NOW + 41_000);
    expect(next.notify.map((n) => n.key)).toEqual(['room1:9']);
    expect(next.dismiss).toEqual(['room1:7']);
    expect(next.ringing).toBe(true);

    const ended = checkRinging(next.state, [call({ lastMessageId: 10, lastMessageText: '📞 Call ended' })], 'me', NOW + 45_000);
    expect(ended).toMatchObject({ notify: [], dismiss: ['room1:9'], ringing: false });
  });

  it('a handled call stops, is dismissed, and the same start does not ring again', () => {
    const first = checkRinging(EMPTY_RING_STATE, [call(), call({ token: 'room2', lastMessageId: 3, displayName: '' })], 'me', NOW);
    expect(first.notify.map((n) => n.name)).toEqual(['Bo', 'Someone']);
    const handled = markHandled(first.state, 'room1', NOW + 2000);
    expect(handled.dismiss).toEqual(['room1:7']);
    const after = checkRinging(handled.state, [call(), call({ token: 'room2', lastMessageId: 3 })], 'me', NOW + 4000);
    expect(after.notify).toEqual([]);
    expect(Object.keys(after.state.calls)).toEqual(['room2:3']);
  });
});
