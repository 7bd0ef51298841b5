import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { guardMediaStall, holdsRestOfMedia } from './mediaStall';

function ranges(...spans: [number, number][]) {
  return { length: spans.length, start: (i: number) => spans[i]![0], end: (i: number) => spans[i]![1] } as TimeRanges;
}

/** A media element as far as the guard sees it; `play` and `pause` act as the player would. */
class FakeMedia extends EventTarget {
  paused = true;
  ended = false;
  seeking = false;
  readyState = 4;
  currentTime = 0;
  duration = 1.2;
  currentSrc = 'http://127.0.0.1:1/t/tone.wav';
  buffered = ranges([0, 1.2]);
  calls: string[] = [];
  play() {
    this.calls.push('play');
    this.paused = false;
    this.readyState = 4;
    this.dispatchEvent(new Event('play'));
    return Promise.resolve();
  }
  pause() {
    this.calls.push('pause');
    this.paused = true;
    this.dispatchEvent(new Event('pause'));
  }
}

describe('holdsRestOfMedia', () => {
  it.each([
    ['all of it buffered', ranges([0, 1.2]), 0.1, 1.2, true],
    ['the rest in a later range', ranges([0, 0.2], [0.5, 1.2]), 0.6, 1.2, true],
    ['a gap ahead', ranges([0, 0.4], [0.6, 1.2]), 0.1, 1.2, false],
    ['the end still coming', ranges([0, 0.8]), 0.1, 1.2, false],
    ['nothing buffered', ranges(), 0, 1.2, false],
    ['a live stream', ranges([0, 5]), 1, Infinity, false],
  ])('%s', (_name, buffered, currentTime, duration, holds) => {
    expect(holdsRestOfMedia({ buffered, currentTime, duration })).toBe(holds);
  });
});

describe('guardMediaStall', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  function playing(setup: (el: FakeMedia) => void = () => {}) {
    const el = new FakeMedia();
    const guard = guardMediaStall(el as unknown as HTMLMediaElement, 1000);
    void el.play();
    el.calls = [];
    el.currentTime = 0.07;
    el.readyState = 2;
    setup(el);
    return { el, guard };
  }

  it('pauses and plays again an element stuck with the whole file buffered, and owns its pause', async () => {
    const { el, guard } = playing();
    const seen: string[] = [];
    el.addEventListener('pause', () => seen.push(guard.nudging ? 'own pause' : 'pause'));
    await vi.advanceTimersByTimeAsync(900);
    expect(el.calls).toEqual([]);
    await vi.advanceTimersByTimeAsync(600);
    expect(el.calls).toEqual(['pause', 'play']);
    expect(seen).toEqual(['own pause']);
    expect(guard.nudging).toBe(false);
    guard.dispose();
  });

  it('tries again when the player stalls again before its play has started', async () => {
    const { el, guard } = playing();
    el.play = () => {
      el.calls.push('play');
      el.paused = false;
      el.dispatchEvent(new Event('play'));
      return new Promise<void>(() => {});
    };
    await vi.advanceTimersByTimeAsync(3000);
    expect(el.calls).toEqual(['pause', 'play', 'pause', 'play']);
    guard.dispose();
  });

  it.each<[string, (el: FakeMedia) => void]>([
    ['data still to come', (el) => { el.buffered = ranges([0, 0.3]); }],
    ['paused by the user', (el) => { el.pause(); el.calls = []; }],
    ['seeking', (el) => { el.seeking = true; }],
    ['enough data to play', (el) => { el.readyState = 3; }],
  ])('leaves alone an element with %s', async (_name, setup) => {
    const { el, guard } = playing(setup);
    await vi.advanceTimersByTimeAsync(5000);
    expect(el.calls).toEqual([]);
    guard.dispose();
  });

  it('leaves alone an element whose time moves', async () => {
    const { el, guard } = playing();
    const tick = setInterval(() => { el.currentTime += 0.1; }, 200);
    await vi.advanceTimersByTimeAsync(3000);
    clearInterval(tick);
    expect(el.calls).toEqual([]);
    guard.dispose();
  });

  it('does not play again once another source is loaded', async () => {
    const { el, guard } = playing();
    await vi.advanceTimersByTimeAsync(1300);
    expect(el.calls).toEqual(['pause']);
    el.currentSrc = 'http://127.0.0.1:1/t/other.wav';
    await vi.advanceTimersByTimeAsync(500);
    expect(el.calls).toEqual(['pause']);
    expect(guard.nudging).toBe(false);
    guard.dispose();
  });
});
