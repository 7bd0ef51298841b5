// Logic and information. IF, IFS, IFERROR and IFNA evaluate only the branch
// they return; the IS functions catch the error values their argument raises.
import type { EvalContext } from '../runtime';
import { ERR, FormulaError, toBool, type Value } from '../values';
import { MANY, eager, forEachValue, lazy, val, type FnSpec, type Thunk } from './spec';

function nonBlankBooleans(args: Parameters<typeof forEachValue>[0]): boolean[] {
  const out: boolean[] = [];
  forEachValue(args, (v) => {
    if (v !== null) out.push(toBool(v));
  });
  return out;
}

/** Whether evaluating the thunk raises an error value that `which` accepts. */
function raises(t: Thunk, ev: EvalContext, which: (code: string) => boolean): boolean {
  const r = ev.attempt(t);
  return r instanceof FormulaError && which(r.code);
}

function fallbackOn(args: Thunk[], ev: EvalContext, which: (code: string) => boolean): Value {
  const r = ev.attempt(args[0]!);
  if (!(r instanceof FormulaError)) return r;
  if (which(r.code)) return args[1]!();
  throw r;
}

const anyError = (): boolean => true;
const onlyNA = (code: string): boolean => code === '#N/A';

export const LOGIC: Record<string, FnSpec> = {
  IF: lazy(2, 3, (a) => {
    if (toBool(a[0]!())) return a[1]!();
    return a.length > 2 ? a[2]!() : false;
  }),
  IFS: lazy(2, MANY, (a) => {
    for (let i = 0; i + 1 < a.length; i += 2) {
      if (toBool(a[i]!())) return a[i + 1]!();
    }
    throw ERR.na;
  }),
  AND: eager(0, MANY, ['l'], (a) => nonBlankBooleans(a).every(Boolean)),
  OR: eager(0, MANY, ['l'], (a) => nonBlankBooleans(a).some(Boolean)),
  XOR: eager(0, MANY, ['l'], (a) => nonBlankBooleans(a).filter(Boolean).length % 2 === 1),
  NOT: eager(1, 1, ['v'], (a) => !toBool(val(a[0]))),
  TRUE: eager(0, 0, ['v'], () => true),
  FALSE: eager(0, 0, ['v'], () => false),
  IFERROR: lazy(2, 2, (a, ev) => fallbackOn(a, ev, anyError)),
  IFNA: lazy(2, 2, (a, ev) => fallbackOn(a, ev, onlyNA)),
  ISERROR: { ...lazy(1, 1, (a, ev) => raises(a[0]!, ev, anyError)), tooFew: ERR.syntax },
  ISERR: { ...lazy(1, 1, (a, ev) => raises(a[0]!, ev, anyError)), tooFew: ERR.syntax },
  ISNA: { ...lazy(1, 1, (a, ev) => raises(a[0]!, ev, onlyNA)), tooFew: ERR.syntax },
  ISBLANK: eager(1, 1, ['v'], (a) => val(a[0]) === null),
  ISNUMBER: eager(1, 1, ['v'], (a) => typeof val(a[0]) === 'number'),
  ISTEXT: eager(1, 1, ['v'], (a) => typeof val(a[0]) === 'string'),
};
