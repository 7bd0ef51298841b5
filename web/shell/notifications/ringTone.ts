// The ring of an incoming call: two sine tones of 440 and 480 Hz at gain 0.2,
// two bursts of 0.4 s with 0.6 s between them, every 3 s. The audio context
// is made at the first key or pointer press: browsers keep sound silent until
// the user has touched the page.
const REPEAT_MS = 3000;
const BURST_S = 0.4;
const GAP_S = 0.6;

let context: AudioContext | null = null;
let timer: ReturnType<typeof setInterval> | null = null;

export function primeRingTone(target: Window = window): void {
  const prime = () => {
    target.removeEventListener('pointerdown', prime, true);
    target.removeEventListener('keydown', prime, true);
    try {
      context ??= new AudioContext();
      void context.resume().catch(() => undefined);
    } catch {
      context = null;
    }
  };
  target.addEventListener('pointerdown', prime, true);
  target.addEventListener('keydown', prime, true);
}

function burst(ctx: AudioContext, at: number): void {
  const gain = ctx.createGain();
  gain.gain.value = 0.2;
  gain.connect(ctx.destination);
  for (const frequency of [440, 480]) {
    const osc = ctx.createOscillator();
    osc.type = 'sine';
    osc.frequency.value = frequency;
    osc.connect(gain);
    osc.start(at);
    osc.stop(at + BURST_S);
  }
}

function ring(): void {
  if (!context || context.state !== 'running') return;
  const now = context.currentTime;
  burst(context, now);
  burst(context, now + BURST_S + GAP_S);
}

export function setRinging(on: boolean): void {
  if (on && !timer) {
    ring();
    timer = setInterval(ring, REPEAT_MS);
  } else if (!on && timer) {
    clearInterval(timer);
    timer = null;
  }
}
