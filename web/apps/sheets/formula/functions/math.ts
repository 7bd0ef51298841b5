// Mathematics.
import { ERR, toInt, toNumber } from '../values';
import { eager, val, type FnSpec, type Args } from './spec';

const V = ['v'] as const;

/** x × 10^digits, dividing for negative digits so that 25 / 10 stays exact. */
function scale(x: number, digits: number): number {
  return digits >= 0 ? x * 10 ** digits : x / 10 ** -digits;
}

function unscale(x: number, digits: number): number {
  return digits >= 0 ? x / 10 ** digits : x * 10 ** -digits;
}

/**
 * Drops the binary representation error before rounding in one direction:
 * (0.1 + 0.2) × 10 is 3.0000000000000004 and must round up to 3, not 4.
 */
function representable(x: number): number {
  return Number.isFinite(x) && x !== 0 ? Number(x.toPrecision(15)) : x;
}

/**
 * Rounds half up (toward +∞), a half taken as written: 5.015 × 100 is
 * 501.49999999999994 in binary and must round as 501.5. A fraction a few
 * units in the last place below one half counts as the half; nothing
 * farther from it does.
 */
function halfUp(s: number): number {
  const floor = Math.floor(s);
  const hair = Math.max(Math.abs(s), 1) * 2 ** -49;
  return s - floor >= 0.5 - hair ? floor + 1 : floor;
}

function digitsArg(a: Args): number {
  return a.length > 1 ? toInt(val(a[1])) : 0;
}

function directed(a: Args, round: (x: number) => number): number {
  const digits = digitsArg(a);
  const x = toNumber(val(a[0]));
  const s = representable(scale(x, digits));
  return unscale(Math.sign(s) * round(Math.abs(s)), digits);
}

function towardZero(a: Args): number {
  return directed(a, Math.floor);
}

function bySignificance(a: Args, round: (x: number) => number): number {
  const x = toNumber(val(a[0]));
  const sig = a.length > 1 ? toNumber(val(a[1])) : 1;
  if (sig === 0) return 0;
  return round(representable(x / sig)) * sig;
}

function logOf(x: number, base: number): number {
  if (base === 10) return Math.log10(x);
  if (base === 2) return Math.log2(x);
  return Math.log(x) / Math.log(base);
}

export const MATH: Record<string, FnSpec> = {
  ROUND: eager(1, 2, V, (a) => {
    const digits = digitsArg(a);
    return unscale(halfUp(scale(toNumber(val(a[0])), digits)), digits);
  }),
  ROUNDUP: eager(1, 2, V, (a) => directed(a, Math.ceil)),
  ROUNDDOWN: eager(1, 2, V, towardZero),
  TRUNC: eager(1, 2, V, towardZero),
  MROUND: eager(2, 2, V, (a) => {
    const x = toNumber(val(a[0]));
    const m = toNumber(val(a[1]));
    if (m === 0) return 0;
    return Math.floor(representable(x / m) + 0.5) * m;
  }),
  ABS: eager(1, 1, V, (a) => Math.abs(toNumber(val(a[0])))),
  SIGN: eager(1, 1, V, (a) => {
    const x = toNumber(val(a[0]));
    return x > 0 ? 1 : x < 0 ? -1 : 0;
  }),
  EXP: eager(1, 1, V, (a) => Math.exp(toNumber(val(a[0])))),
  INT: eager(1, 1, V, (a) => Math.floor(toNumber(val(a[0])))),
  MOD: eager(2, 2, V, (a) => {
    const x = toNumber(val(a[0]));
    const m = toNumber(val(a[1]));
    if (m === 0) throw ERR.div0;
    return x - m * Math.floor(x / m);
  }),
  SQRT: eager(1, 1, V, (a) => {
    const x = toNumber(val(a[0]));
    if (x < 0) throw ERR.num;
    return Math.sqrt(x);
  }),
  POWER: eager(2, 2, V, (a) => power(toNumber(val(a[0])), toNumber(val(a[1])))),
  CEILING: eager(1, 2, V, (a) => bySignificance(a, Math.ceil)),
  FLOOR: eager(1, 2, V, (a) => bySignificance(a, Math.floor)),
  LN: eager(1, 1, V, (a) => {
    const x = toNumber(val(a[0]));
    if (x <= 0) throw ERR.num;
    return Math.log(x);
  }),
  LOG10: eager(1, 1, V, (a) => {
    const x = toNumber(val(a[0]));
    if (x <= 0) throw ERR.num;
    return Math.log10(x);
  }),
  LOG: eager(1, 2, V, (a) => {
    const x = toNumber(val(a[0]));
    const base = a.length > 1 ? toNumber(val(a[1])) : 10;
    if (x <= 0 || base <= 0) throw ERR.num;
    return logOf(x, base);
  }),
  PI: eager(0, 0, V, () => Math.PI),
};

/** x^y; a result that is not finite is "#NUM!". */
export function power(x: number, y: number): number {
  const r = x ** y;
  if (!Number.isFinite(r)) throw ERR.num;
  return r;
}
