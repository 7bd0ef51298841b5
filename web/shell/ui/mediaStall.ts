/**
 * Restarts a media element that WebKit's player has left waiting for data it
 * already holds.
 *
 * When a short local file has arrived whole before the player's pipeline has
 * settled (the loopback listener answers at once; a busy page takes the
 * player's messages late), the player can end up "paused for buffering" with
 * every byte buffered: the element stays unpaused at HAVE_CURRENT_DATA and its
 * time never moves again. Pausing and playing again starts it. This watches an
 * element while it plays and does that once it has waited that way for
 * `afterMs`; a wait for data that has not yet arrived is left alone.
 */

const CHECK_MS = 250;
/** The media element's HAVE_FUTURE_DATA ready state. */
const HAVE_FUTURE_DATA = 3;
/** Between the pause and the play: the player must see the pause to drop its wait. */
const RESUME_DELAY_MS = 100;

export interface MediaStallGuard {
  /** True from the guard's pause until it plays again: the pause event in between is its own. */
  readonly nudging: boolean;
  dispose(): void;
}

/** Whether everything from the current position to the end is buffered. */
export function holdsRestOfMedia(el: Pick<HTMLMediaElement, 'buffered' | 'currentTime' | 'duration'>): boolean {
  const { buffered, currentTime, duration } = el;
  if (!Number.isFinite(duration) || duration <= 0) return false;
  for (let i = 0; i < buffered.length; i++) {
    if (buffered.start(i) <= currentTime + 0.001 && buffered.end(i) >= duration - 0.05) return true;
  }
  return false;
}

export function guardMediaStall(el: HTMLMediaElement, afterMs = 1000): MediaStallGuard {
  let timer: ReturnType<typeof setInterval> | null = null;
  let resume: ReturnType<typeof setTimeout> | null = null;
  let stuckSince: number | null = null;
  let lastTime = -1;
  let nudging = false;

  const stuck = () =>
    !el.paused && !el.ended && !el.seeking && el.readyState < HAVE_FUTURE_DATA && holdsRestOfMedia(el);

  const check = () => {
    if (nudging) return;
    const time = el.currentTime;
    if (!stuck() || time !== lastTime) {
      lastTime = time;
      stuckSince = stuck() ? performance.now() : null;
      return;
    }
    stuckSince ??= performance.now();
    if (performance.now() - stuckSince < afterMs) return;
    stuckSince = null;
    nudging = true;
    const src = el.currentSrc;
    el.pause();
    resume = setTimeout(() => {
      resume = null;
      // Our pause event has been delivered by now. The play promise is not
      // waited for: it settles only once playback really starts, and a player
      // that stalls again must be watched again.
      nudging = false;
      if (el.currentSrc === src && el.paused) el.play().catch(() => {});
    }, RESUME_DELAY_MS);
  };

  const start = () => {
    lastTime = el.currentTime;
    stuckSince = null;
    timer ??= setInterval(check, CHECK_MS);
  };
  const stop = () => {
    if (nudging) return;
    if (timer !== null) clearInterval(timer);
    timer = null;
  };
  const events: [string, () => void][] = [['play', start], ['pause', stop], ['ended', stop], ['emptied', stop]];
  for (const [name, fn] of events) el.addEventListener(name, fn);
  if (!el.paused) start();

  return {
    get nudging() { return nudging; },
    dispose() {
      for (const [name, fn] of events) el.removeEventListener(name, fn);
      if (timer !== null) clearInterval(timer);
      if (resume !== null) clearTimeout(resume);
      timer = null;
      resume = null;
    },
  };
}
