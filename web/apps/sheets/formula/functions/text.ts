// Text. Lengths and positions count UTF-16 code units.
import { dateTimeOfSerial, pad2, pad4 } from '../../dates';
import { fixed, groupThousands, readDecimal } from '../../numberText';
import { ERR, MAX_TEXT_LENGTH, capText, toBool, toInt, toNumber, toText, type Value } from '../values';
import { MANY, eager, forEachValue, val, type FnSpec, type Args } from './spec';

const V = ['v'] as const;

function text(a: Args, i: number): string {
  return toText(val(a[i]));
}

function int(a: Args, i: number): number {
  return toInt(val(a[i]));
}

function find(a: Args, ignoreCase: boolean): number {
  let needle = text(a, 0);
  let hay = text(a, 1);
  const start = a.length > 2 ? int(a, 2) : 1;
  if (start < 1 || start > hay.length + 1) throw ERR.value;
  if (ignoreCase) {
    needle = needle.toLowerCase();
    hay = hay.toLowerCase();
  }
  const i = hay.indexOf(needle, start - 1);
  if (i < 0) throw ERR.value;
  return i + 1;
}

function substitute(a: Args): string {
  const t = text(a, 0);
  const old = text(a, 1);
  const replacement = text(a, 2);
  if (old === '') return t;
  if (a.length <= 3) {
    const pieces = t.split(old);
    // Checked before joining: a short text with many hits can ask for gigabytes.
    if (t.length + (pieces.length - 1) * (replacement.length - old.length) > MAX_TEXT_LENGTH) throw ERR.value;
    return pieces.join(replacement);
  }
  const instance = int(a, 3);
  let from = 0;
  for (let n = 1; ; n++) {
    const i = t.indexOf(old, from);
    if (i < 0) return t;
    if (n === instance) return capText(t.slice(0, i) + replacement + t.slice(i + old.length));
    from = i + old.length;
  }
}

function proper(t: string): string {
  let out = '';
  let prevLetter = false;
  for (const ch of t) {
    const letter = /\p{L}/u.test(ch);
    out += letter ? (prevLetter ? ch.toLowerCase() : ch.toUpperCase()) : ch;
    prevLetter = letter;
  }
  return out;
}

/**
 * TEXT(value, format): a date pattern when the format has any of y, d, h, s;
 * otherwise a number with decimals, thousands, "%" and "$" taken from it.
 */
export function textFormat(value: Value, format: string): string {
  const n = toNumber(value);
  if (!Number.isFinite(n)) throw ERR.num;
  if (/[ydhs]/i.test(format)) {
    const d = dateTimeOfSerial(n);
    const seconds = d.seconds;
    return format
      .replace(/yyyy/gi, pad4(d.year))
      .replace(/yy/gi, pad2(((d.year % 100) + 100) % 100))
      .replace(/mm/g, pad2(d.month))
      .replace(/dd/gi, pad2(d.day))
      .replace(/d/gi, String(d.day))
      .replace(/hh/gi, pad2(Math.floor(seconds / 3600)))
      .replace(/ss/gi, pad2(seconds % 60))
      .replace(/m/g, String(d.month));
  }
  const percent = format.includes('%');
  const point = format.indexOf('.');
  const decimals = point < 0 ? 0 : (format.slice(point + 1).match(/[0#]/g)?.length ?? 0);
  const thousands = /,[#0]|[#0],|\d,\d/.test(format);
  let body = fixed(percent ? n * 100 : n, decimals);
  if (thousands) body = groupThousands(body);
  return (format.includes('$') ? '$' : '') + body + (percent ? '%' : '');
}

export const TEXT_FUNCTIONS: Record<string, FnSpec> = {
  CONCAT: eager(0, MANY, ['l'], (a) => {
    let out = '';
    forEachValue(a, (v) => {
      out = capText(out + toText(v));
    });
    return out;
  }),
  TEXTJOIN: eager(2, MANY, ['v', 'v', 'l'], 2, (a) => {
    const delimiter = text(a, 0);
    const ignoreEmpty = toBool(val(a[1]));
    const parts: string[] = [];
    forEachValue(a.slice(2), (v) => {
      if (ignoreEmpty && (v === null || v === '')) return;
      parts.push(toText(v));
    });
    return capText(parts.join(delimiter));
  }),
  LEFT: eager(1, 2, V, (a) => {
    const n = a.length > 1 ? int(a, 1) : 1;
    return n < 0 ? '' : text(a, 0).slice(0, n);
  }),
  RIGHT: eager(1, 2, V, (a) => {
    const n = a.length > 1 ? int(a, 1) : 1;
    const t = text(a, 0);
    return n <= 0 ? '' : t.slice(Math.max(0, t.length - n));
  }),
  MID: eager(3, 3, V, (a) => {
    const t = text(a, 0);
    const start = int(a, 1);
    const length = int(a, 2);
    if (start < 1 || length < 0) throw ERR.value;
    return t.substr(start - 1, length);
  }),
  LEN: eager(1, 1, V, (a) => text(a, 0).length),
  TRIM: eager(1, 1, V, (a) => text(a, 0).replace(/\s+/g, ' ').trim()),
  UPPER: eager(1, 1, V, (a) => text(a, 0).toUpperCase()),
  LOWER: eager(1, 1, V, (a) => text(a, 0).toLowerCase()),
  PROPER: eager(1, 1, V, (a) => proper(text(a, 0))),
  REPT: eager(2, 2, V, (a) => {
    const t = text(a, 0);
    const n = int(a, 1);
    if (n < 0 || t.length * n > MAX_TEXT_LENGTH) throw ERR.value;
    return t.repeat(n);
  }),
  SUBSTITUTE: eager(3, 4, V, substitute),
  REPLACE: eager(4, 4, V, (a) => {
    const t = text(a, 0);
    const start = int(a, 1);
    const n = int(a, 2);
    const replacement = text(a, 3);
    if (start < 1 || n < 0) throw ERR.value;
    return capText(t.slice(0, start - 1) + replacement + t.slice(start - 1 + n));
  }),
  FIND: eager(2, 3, V, (a) => find(a, false)),
  SEARCH: eager(2, 3, V, (a) => find(a, true)),
  EXACT: eager(2, 2, V, (a) => text(a, 0) === text(a, 1)),
  VALUE: eager(1, 1, V, (a) => {
    const t = text(a, 0).replace(/[$,%\s]/g, '');
    if (t === '') return 0;
    const n = readDecimal(t);
    if (n === null) throw ERR.value;
    return n;
  }),
  TEXT: eager(2, 2, V, (a) => textFormat(val(a[0]), text(a, 1))),
  CHAR: eager(1, 1, V, (a) => String.fromCharCode(int(a, 0))),
  CODE: eager(1, 1, V, (a) => {
    const t = text(a, 0);
    if (t === '') throw ERR.value;
    return t.charCodeAt(0);
  }),
};
TEXT_FUNCTIONS.CONCATENATE = TEXT_FUNCTIONS.CONCAT!;
