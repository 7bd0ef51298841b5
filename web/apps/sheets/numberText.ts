// Numbers as text: the strict decimal reading, the leading-number reading,
// fixed decimals and the short form. Rounding works on the shortest decimal
// text of the double ("1.005", not 1.00499999999999989...), so that what the
// user sees rounds the way the digits they typed suggest.

const DECIMAL = /^[+-]?(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?$/;
const LEADING = /^\s*([+-]?(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?)/;

/** The whole trimmed text as a decimal number (sign, digits, point, exponent), else null. */
export function readDecimal(text: string): number | null {
  const t = text.trim();
  if (!DECIMAL.test(t)) return null;
  return Number(t);
}

/** The decimal number at the start of the text (after white space); the rest is ignored. */
export function readLeadingDecimal(text: string): number | null {
  const m = LEADING.exec(text);
  return m ? Number(m[1]) : null;
}

interface Digits {
  int: string;
  frac: string;
}

/** Integer and fraction digits of |n| (finite), without exponent. */
function digitsOf(abs: number): Digits {
  const s = String(abs);
  const e = s.indexOf('e');
  if (e < 0) {
    const dot = s.indexOf('.');
    return dot < 0 ? { int: s, frac: '' } : { int: s.slice(0, dot), frac: s.slice(dot + 1) };
  }
  const exp = Number(s.slice(e + 1));
  const mant = s.slice(0, e);
  const dot = mant.indexOf('.');
  const all = dot < 0 ? mant : mant.slice(0, dot) + mant.slice(dot + 1);
  const point = (dot < 0 ? mant.length : dot) + exp;
  if (point <= 0) return { int: '0', frac: '0'.repeat(-point) + all };
  if (point >= all.length) return { int: all + '0'.repeat(point - all.length), frac: '' };
  return { int: all.slice(0, point), frac: all.slice(point) };
}

/** Adds one to a string of decimal digits. */
function incrementDigits(s: string): string {
  let i = s.length - 1;
  while (i >= 0 && s.charCodeAt(i) === 57) i--;
  if (i < 0) return '1' + '0'.repeat(s.length);
  return s.slice(0, i) + String.fromCharCode(s.charCodeAt(i) + 1) + '0'.repeat(s.length - i - 1);
}

/** |n| with exactly `places` decimals, half away from zero, as int and fraction digits. */
function roundedDigits(abs: number, places: number): Digits {
  const d = digitsOf(abs);
  if (d.frac.length <= places) return { int: d.int, frac: d.frac + '0'.repeat(places - d.frac.length) };
  const kept = d.int + d.frac.slice(0, places);
  const up = d.frac.charCodeAt(places) >= 53;
  const all = up ? incrementDigits(kept) : kept;
  const intLen = all.length - places;
  return { int: all.slice(0, intLen), frac: all.slice(intLen) };
}

function isZeroDigits(d: Digits): boolean {
  return /^0*$/.test(d.int) && /^0*$/.test(d.frac);
}

/** Fixed-point text with `places` decimals; never "-0". */
export function fixed(n: number, places: number): string {
  const d = roundedDigits(Math.abs(n), places);
  const sign = n < 0 && !isZeroDigits(d) ? '-' : '';
  return sign + d.int + (places > 0 ? '.' + d.frac : '');
}

/**
 * The short form: the plain decimal text of a whole number, else the number
 * rounded to 10 decimal places without trailing zeros; never an exponent.
 */
export function shortForm(n: number): string {
  if (Number.isInteger(n)) {
    if (n === 0) return '0';
    return Math.abs(n) < 1e21 ? String(n) : BigInt(n).toString();
  }
  const d = roundedDigits(Math.abs(n), 10);
  const frac = d.frac.replace(/0+$/, '');
  if (frac === '' && /^0*$/.test(d.int)) return '0';
  return (n < 0 ? '-' : '') + d.int + (frac ? '.' + frac : '');
}

/** Inserts a comma between each group of three digits of the integer part. */
export function groupThousands(text: string): string {
  let start = 0;
  while (start < text.length && (text[start] === '-' || text[start] === '+')) start++;
  let end = start;
  while (end < text.length && text.charCodeAt(end) >= 48 && text.charCodeAt(end) <= 57) end++;
  const intPart = text.slice(start, end);
  if (intPart.length <= 3) return text;
  let grouped = '';
  const head = intPart.length % 3;
  if (head) grouped = intPart.slice(0, head);
  for (let i = head; i < intPart.length; i += 3) {
    grouped += (grouped ? ',' : '') + intPart.slice(i, i + 3);
  }
  return text.slice(0, start) + grouped + text.slice(end);
}
