// Aggregation: sums, counts, means, order statistics and the criteria family.
// "Numbers" are the number values among the flattened arguments; texts,
// booleans and blanks are skipped, also when given directly.
import { isRange, type EvalContext, type ListArg, type RangeView } from '../runtime';
import { ERR, toInt, toNumber, type Value } from '../values';
import { criterion } from './criteria';
import { MANY, eager, forEachValue, listAt, listSize, numbersOf, val, valuesOf, type FnSpec } from './spec';

/**
 * The sum of a one-column block, from running sums of that column kept for
 * the recalculation: SUM(A1:A4096) after SUM(A1:A4095) adds one number. The
 * additions happen in the same order as a plain loop's, so the result is
 * identical to the last bit.
 */
function columnSum(a: RangeView, ev: EvalContext): number {
  const key = `sum:${a.sheet.index}:${a.c0}:${a.r0}`;
  let sums = ev.cache.get(key) as number[] | undefined;
  if (sums === undefined) {
    sums = [];
    ev.cache.set(key, sums);
  }
  const wanted = a.r1 - a.r0;
  if (wanted < sums.length) return sums[wanted]!;
  let total = sums.length > 0 ? sums[sums.length - 1]! : 0;
  const col = a.sheet.column(a.c0);
  for (let r = a.r0 + sums.length; r <= a.r1; r++) {
    const s = col === undefined ? undefined : col[r];
    if (s !== undefined && typeof s.value === 'number') total += s.value;
    sums.push(total);
  }
  return total;
}

function sum(args: readonly ListArg[], ev?: EvalContext): number {
  let total = 0;
  for (const a of args) {
    if (!isRange(a)) {
      if (typeof a === 'number') total += a;
      continue;
    }
    const sh = a.sheet;
    if (a.width === 1 && ev !== undefined && Object.is(total, 0)) {
      total = columnSum(a, ev);
      continue;
    }
    if (a.width === 1) {
      const col = sh.column(a.c0);
      if (col === undefined) continue;
      for (let r = a.r0; r <= a.r1; r++) {
        const s = col[r];
        if (s !== undefined && typeof s.value === 'number') total += s.value;
      }
      continue;
    }
    for (let r = a.r0; r <= a.r1; r++) {
      for (let c = a.c0; c <= a.c1; c++) {
        const s = sh.slot(r, c);
        if (s !== undefined && typeof s.value === 'number') total += s.value;
      }
    }
  }
  return total;
}

function count(args: readonly ListArg[]): number {
  let n = 0;
  forEachValue(args, (v) => {
    if (typeof v === 'number') n++;
  });
  return n;
}

function mean(xs: number[]): number {
  let t = 0;
  for (const x of xs) t += x;
  return t / xs.length;
}

function variance(xs: number[], sample: boolean): number {
  const n = xs.length;
  if (sample ? n < 2 : n < 1) throw ERR.div0;
  const m = mean(xs);
  let ss = 0;
  for (const x of xs) ss += (x - m) * (x - m);
  return ss / (sample ? n - 1 : n);
}

function kth(args: ListArg[], largest: boolean): number {
  const xs = numbersOf([args[0]!]);
  const k = toInt(val(args[1]));
  if (k < 1 || k > xs.length) throw ERR.num;
  xs.sort((a, b) => (largest ? b - a : a - b));
  return xs[k - 1]!;
}

function criterionKey(c: Value): string {
  return `${typeof c}:${String(c)}`;
}

/**
 * Criteria functions over blocks repeat with few distinct criteria (one per
 * category, month, ...); their results are kept for the recalculation.
 */
function cachedOver<T>(ev: EvalContext, parts: readonly ListArg[], crit: Value, tag: string, compute: () => T): T {
  if (!parts.every(isRange)) return compute();
  const key = `${tag}:${(parts as RangeView[]).map((p) => p.key).join('|')}|${criterionKey(crit)}`;
  const hit = ev.cache.get(key);
  if (hit !== undefined) return hit as T;
  const value = compute();
  ev.cache.set(key, value);
  return value;
}

/** Sum of the numbers of `sumArg` at the positions of `rangeArg` that match. */
function sumIf(rangeArg: ListArg, crit: Value, sumArg: ListArg, ev: EvalContext): { total: number; matches: number } {
  return cachedOver(ev, [rangeArg, sumArg], crit, 'sumif', () => sumIfUncached(rangeArg, crit, sumArg));
}

function sumIfUncached(rangeArg: ListArg, crit: Value, sumArg: ListArg): { total: number; matches: number } {
  const match = criterion(crit);
  let total = 0;
  let matches = 0;
  if (isRange(rangeArg) && isRange(sumArg) && rangeArg.width === 1 && sumArg.width === 1) {
    const keys = rangeArg.sheet.column(rangeArg.c0);
    const sums = sumArg.sheet.column(sumArg.c0);
    const shift = sumArg.r0 - rangeArg.r0;
    const lastSum = sumArg.r1;
    for (let r = rangeArg.r0; r <= rangeArg.r1; r++) {
      const k = keys === undefined ? undefined : keys[r];
      if (!match(k === undefined ? null : k.value)) continue;
      matches++;
      const sr = r + shift;
      if (sr > lastSum || sums === undefined) continue;
      const s = sums[sr];
      if (s !== undefined && typeof s.value === 'number') total += s.value;
    }
    return { total, matches };
  }
  const n = listSize(rangeArg);
  const sumSize = listSize(sumArg);
  for (let i = 0; i < n; i++) {
    if (!match(listAt(rangeArg, i))) continue;
    matches++;
    if (i >= sumSize) continue;
    const v = listAt(sumArg, i);
    if (typeof v === 'number') total += v;
  }
  return { total, matches };
}

/** Positions 0..n-1 where every (range, criterion) pair from `from` on matches. */
function allMatch(args: ListArg[], from: number, i: number, matchers: ((v: Value) => boolean)[]): boolean {
  for (let p = 0; p < matchers.length; p++) {
    if (!matchers[p]!(listAt(args[from + 2 * p]!, i))) return false;
  }
  return true;
}

function pairMatchers(args: ListArg[], from: number): ((v: Value) => boolean)[] {
  const out: ((v: Value) => boolean)[] = [];
  for (let i = from; i + 1 < args.length; i += 2) out.push(criterion(val(args[i + 1])));
  return out;
}

const L = ['l'] as const;

export const AGGREGATE: Record<string, FnSpec> = {
  SUM: eager(0, MANY, L, (a, ev) => sum(a, ev)),
  AVERAGE: eager(0, MANY, L, (a) => {
    const xs = numbersOf(a);
    if (xs.length === 0) throw ERR.div0;
    return sum(a) / xs.length;
  }),
  MIN: eager(0, MANY, L, (a) => {
    const xs = numbersOf(a);
    let m = Number.POSITIVE_INFINITY;
    for (const x of xs) if (x < m) m = x;
    return xs.length === 0 ? 0 : m;
  }),
  MAX: eager(0, MANY, L, (a) => {
    const xs = numbersOf(a);
    let m = Number.NEGATIVE_INFINITY;
    for (const x of xs) if (x > m) m = x;
    return xs.length === 0 ? 0 : m;
  }),
  COUNT: eager(0, MANY, L, (a) => count(a)),
  COUNTA: eager(0, MANY, L, (a) => {
    let n = 0;
    forEachValue(a, (v) => {
      if (v !== null && v !== '') n++;
    });
    return n;
  }),
  COUNTBLANK: eager(0, MANY, L, (a) => {
    let n = 0;
    forEachValue(a, (v) => {
      if (v === null || v === '') n++;
    });
    return n;
  }),
  PRODUCT: eager(0, MANY, L, (a) => {
    const xs = numbersOf(a);
    if (xs.length === 0) return 0;
    let p = 1;
    for (const x of xs) p *= x;
    return p;
  }),
  MEDIAN: eager(0, MANY, L, (a) => {
    const xs = numbersOf(a).sort((x, y) => x - y);
    if (xs.length === 0) throw ERR.num;
    const mid = xs.length >> 1;
    return xs.length % 2 === 1 ? xs[mid]! : (xs[mid - 1]! + xs[mid]!) / 2;
  }),
  MODE: eager(0, MANY, L, (a) => {
    const counts = new Map<number, number>();
    let best = 0;
    let bestCount = 0;
    for (const x of numbersOf(a)) {
      const c = (counts.get(x) ?? 0) + 1;
      counts.set(x, c);
      if (c > bestCount) {
        bestCount = c;
        best = x;
      }
    }
    if (bestCount < 2) throw ERR.na;
    return best;
  }),
  STDEV: eager(0, MANY, L, (a) => Math.sqrt(variance(numbersOf(a), true))),
  VAR: eager(0, MANY, L, (a) => variance(numbersOf(a), true)),
  STDEVP: eager(0, MANY, L, (a) => Math.sqrt(variance(numbersOf(a), false))),
  VARP: eager(0, MANY, L, (a) => variance(numbersOf(a), false)),
  SUMPRODUCT: eager(0, MANY, L, (a) => {
    if (a.length === 0) return 0;
    const lists = a.map(valuesOf);
    const n = lists[0]!.length;
    if (lists.some((l) => l.length !== n)) throw ERR.value;
    let total = 0;
    for (let i = 0; i < n; i++) {
      let p = 1;
      for (const l of lists) {
        const v = l[i];
        p *= typeof v === 'number' ? v : 0;
      }
      total += p;
    }
    return total;
  }),
  LARGE: eager(2, 2, ['l', 'v'], (a) => kth(a, true)),
  SMALL: eager(2, 2, ['l', 'v'], (a) => kth(a, false)),
  RANK: eager(2, 3, ['v', 'l', 'v'], (a) => {
    const x = toNumber(val(a[0]));
    const ascending = a.length > 2 && toInt(val(a[2])) !== 0;
    const xs = numbersOf([a[1]!]).sort((p, q) => (ascending ? p - q : q - p));
    const i = xs.indexOf(x);
    if (i < 0) throw ERR.na;
    return i + 1;
  }),
  COUNTIF: eager(2, 2, ['l', 'v'], (a, ev) => {
    const crit = val(a[1]);
    return cachedOver(ev, [a[0]!], crit, 'countif', () => {
      const match = criterion(crit);
      let n = 0;
      forEachValue([a[0]!], (v) => {
        if (match(v)) n++;
      });
      return n;
    });
  }),
  SUMIF: eager(2, 3, ['l', 'v', 'l'], (a, ev) => sumIf(a[0]!, val(a[1]), a.length > 2 ? a[2]! : a[0]!, ev).total),
  AVERAGEIF: eager(2, 3, ['l', 'v', 'l'], (a, ev) => {
    const { total, matches } = sumIf(a[0]!, val(a[1]), a.length > 2 ? a[2]! : a[0]!, ev);
    if (matches === 0) throw ERR.div0;
    return total / matches;
  }),
  COUNTIFS: eager(2, MANY, ['l', 'v'], 0, (a) => {
    const matchers = pairMatchers(a, 0);
    const n = listSize(a[0]!);
    let c = 0;
    for (let i = 0; i < n; i++) if (allMatch(a, 0, i, matchers)) c++;
    return c;
  }),
  SUMIFS: {
    ...eager(1, MANY, ['l', 'l', 'v'], 1, (a) => {
      const matchers = pairMatchers(a, 1);
      if (matchers.length === 0) return 0;
      const sums = a[0]!;
      const n = listSize(sums);
      let total = 0;
      for (let i = 0; i < n; i++) {
        if (!allMatch(a, 1, i, matchers)) continue;
        const v = listAt(sums, i);
        if (typeof v === 'number') total += v;
      }
      return total;
    }),
    tooFew: ERR.syntax,
  },
};
AGGREGATE.AVG = AGGREGATE.AVERAGE!;
