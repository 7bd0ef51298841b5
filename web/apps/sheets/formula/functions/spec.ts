// How a function takes its arguments. Eager functions get their arguments
// evaluated left to right, each as the mode of its position asks; lazy ones
// get thunks and evaluate only what they use.
import type { EvalContext, ListArg } from '../runtime';
import { isRange } from '../runtime';
import type { FormulaError, Value } from '../values';

/** v: one value (a range is "#VALUE!"); l: a range or a value, flattened; g: a range read as a grid. */
export type ArgMode = 'v' | 'l' | 'g';

export type Thunk = () => Value;

interface Common {
  /** Fewest arguments; fewer gives "#N/A" unless `tooFew` says otherwise. */
  min: number;
  /** Most arguments read; later ones are ignored and never evaluated. */
  max: number;
  tooFew?: FormulaError;
}

export interface EagerSpec extends Common {
  lazy?: false;
  /** Mode per position; beyond the list, the modes from `repeatFrom` on repeat. */
  modes: readonly ArgMode[];
  repeatFrom: number;
  fn: (args: ListArg[], ev: EvalContext) => Value;
}

export interface LazySpec extends Common {
  lazy: true;
  fn: (args: Thunk[], ev: EvalContext) => Value;
}

export type FnSpec = EagerSpec | LazySpec;

/** The evaluated arguments of an eager function. */
export type Args = ListArg[];

export const MANY = Number.POSITIVE_INFINITY;

export function eager(
  min: number,
  max: number,
  modes: readonly ArgMode[],
  repeatFromOrFn: number | EagerSpec['fn'],
  maybeFn?: EagerSpec['fn'],
): EagerSpec {
  if (typeof repeatFromOrFn === 'function') return { min, max, modes, repeatFrom: modes.length - 1, fn: repeatFromOrFn };
  return { min, max, modes, repeatFrom: repeatFromOrFn, fn: maybeFn! };
}

export function modeAt(spec: EagerSpec, i: number): ArgMode {
  const { modes, repeatFrom } = spec;
  if (i < modes.length) return modes[i]!;
  const cycle = modes.length - repeatFrom;
  return modes[repeatFrom + ((i - repeatFrom) % cycle)]!;
}

export function lazy(min: number, max: number, fn: LazySpec['fn']): LazySpec {
  return { lazy: true, min, max, fn };
}

/** Arguments in 'v' mode are plain values. */
export function val(a: ListArg | undefined): Value {
  return a === undefined || isRange(a) ? null : a;
}

/** Number of values an argument flattens to. */
export function listSize(a: ListArg): number {
  return isRange(a) ? a.size : 1;
}

/** Value at a flattened position; blank beyond the end. */
export function listAt(a: ListArg, i: number): Value {
  if (isRange(a)) return i < a.size ? a.at(i) : null;
  return i === 0 ? a : null;
}

/** Calls `f` with every value of the flattened arguments, in order. */
export function forEachValue(args: readonly ListArg[], f: (v: Value) => void): void {
  for (const a of args) {
    if (!isRange(a)) {
      f(a);
      continue;
    }
    const sh = a.sheet;
    if (a.width === 1) {
      const col = sh.column(a.c0);
      for (let r = a.r0; r <= a.r1; r++) {
        const s = col === undefined ? undefined : col[r];
        f(s === undefined ? null : s.value);
      }
      continue;
    }
    for (let r = a.r0; r <= a.r1; r++) {
      for (let c = a.c0; c <= a.c1; c++) {
        const s = sh.slot(r, c);
        f(s === undefined ? null : s.value);
      }
    }
  }
}

/** The numbers among the flattened arguments, in order. */
export function numbersOf(args: readonly ListArg[]): number[] {
  const out: number[] = [];
  forEachValue(args, (v) => {
    if (typeof v === 'number') out.push(v);
  });
  return out;
}

/** Every flattened value. */
export function valuesOf(a: ListArg): Value[] {
  return isRange(a) ? a.values() : [a];
}
