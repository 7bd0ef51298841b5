// Values, the error values and the conversions between kinds.
import { readDecimal, shortForm } from '../numberText';

/** A number, a text, a boolean, or blank (null: an empty cell). */
export type Value = number | string | boolean | null;

export const ERROR_CODES = ['#ERR', '#CIRC', '#DIV/0', '#NUM!', '#VALUE!', '#N/A', '#REF!', '#NAME?'] as const;
export type ErrorCode = (typeof ERROR_CODES)[number];

/**
 * An error value being raised. One shared instance per code: raising one is
 * frequent (a column of #N/A lookups) and must not allocate or capture a
 * stack, so this deliberately is not an Error.
 */
export class FormulaError {
  constructor(readonly code: ErrorCode) {}
}

export const ERR = {
  syntax: new FormulaError('#ERR'),
  circ: new FormulaError('#CIRC'),
  div0: new FormulaError('#DIV/0'),
  num: new FormulaError('#NUM!'),
  value: new FormulaError('#VALUE!'),
  na: new FormulaError('#N/A'),
  ref: new FormulaError('#REF!'),
  name: new FormulaError('#NAME?'),
} as const;

/** The longest text a formula may produce, as in other spreadsheets. */
export const MAX_TEXT_LENGTH = 32767;

/** A text result, or "#VALUE!" when it is longer than a cell may hold. */
export function capText(t: string): string {
  if (t.length > MAX_TEXT_LENGTH) throw ERR.value;
  return t;
}

export function isFormulaError(e: unknown): e is FormulaError {
  return e instanceof FormulaError;
}

function isWhiteSpaceOnly(text: string): boolean {
  return text.trim() === '';
}

export function toNumber(v: Value): number {
  if (typeof v === 'number') return v;
  if (v === null) return 0;
  if (typeof v === 'boolean') return v ? 1 : 0;
  if (isWhiteSpaceOnly(v)) return 0;
  const n = readDecimal(v);
  if (n === null) throw ERR.value;
  return n;
}

/** A whole-number argument: truncated toward zero. */
export function toInt(v: Value): number {
  return Math.trunc(toNumber(v));
}

export function toText(v: Value): string {
  if (typeof v === 'string') return v;
  if (v === null) return '';
  if (typeof v === 'boolean') return v ? 'TRUE' : 'FALSE';
  if (!Number.isFinite(v)) throw ERR.num;
  return shortForm(v);
}

export function toBool(v: Value): boolean {
  if (typeof v === 'boolean') return v;
  if (v === null) return false;
  if (typeof v === 'number') return v !== 0;
  const t = v.toLowerCase();
  if (t === 'true') return true;
  if (t === 'false') return false;
  throw ERR.value;
}

/** Kind rank: number < text < boolean. */
function kindOf(v: number | string | boolean): number {
  return typeof v === 'number' ? 0 : typeof v === 'string' ? 1 : 2;
}

function emptyOfKind(v: number | string | boolean): number | string | boolean {
  return typeof v === 'number' ? 0 : typeof v === 'string' ? '' : false;
}

/**
 * Orders two values: kinds first (number < text < boolean); a blank takes the
 * other side's kind as its empty value; texts compare lower-cased by code unit.
 */
export function compareValues(a: Value, b: Value): number {
  if (a === null) {
    if (b === null) return 0;
    a = emptyOfKind(b);
  } else if (b === null) {
    b = emptyOfKind(a);
  }
  if (typeof a === 'number' && typeof b === 'number') return a < b ? -1 : a > b ? 1 : 0;
  const ka = kindOf(a);
  const kb = kindOf(b);
  if (ka !== kb) return ka < kb ? -1 : 1;
  if (typeof a === 'string') {
    const la = a.toLowerCase();
    const lb = (b as string).toLowerCase();
    return la < lb ? -1 : la > lb ? 1 : 0;
  }
  return a === b ? 0 : a ? 1 : -1;
}
