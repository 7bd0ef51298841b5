// Browser entry: times expandOccurrences over a year of the benchmark
// calendar beside the same year of its single events only (no series).
import { expandOccurrences } from '../../web/shell/calendar/recurrence';
import { benchEvents } from './events';

function median(xs: number[]): number {
  const s = [...xs].sort((a, b) => a - b);
  const m = s.length >> 1;
  return s.length % 2 ? s[m]! : (s[m - 1]! + s[m]!) / 2;
}

function sample(f: () => number, runs: number): { ms: number; occurrences: number } {
  let occurrences = f();
  const times: number[] = [];
  for (let i = 0; i < runs; i += 1) {
    const t = performance.now();
    occurrences = f();
    times.push(performance.now() - t);
  }
  return { ms: median(times), occurrences };
}

export function run(aroundIso: string, runs = 15) {
  const around = new Date(aroundIso);
  const all = benchEvents(around);
  const singles = all.filter((e) => !e.rrule);
  const start = new Date(around.getFullYear(), 0, 1);
  const end = new Date(around.getFullYear() + 1, 0, 1);
  return {
    all: sample(() => expandOccurrences(all, start, end).length, runs),
    singles: sample(() => expandOccurrences(singles, start, end).length, runs),
    stored: all.length,
  };
}
