// Cell references inside formula text, found without parsing the formula (a
// formula with a syntax error still has its references moved): fill and
// paste move them by a distance; inserting, deleting and sorting rows or
// columns map them to where their cells went, so that no formula silently
// reads other data afterwards.
import { cellKey, columnIndex } from './cellAddress';

export interface RefSpan {
  /** Index of the reference's first character (the sheet prefix when there is one). */
  start: number;
  /** Index of the first character of the cell part. */
  cellStart: number;
  end: number;
  /** The sheet name as written (unquoted), or null for the formula's own sheet. */
  sheet: string | null;
  row: number;
  col: number;
  /** This reference is the first end of a range; the next span is its other end. */
  rangeStart?: true;
}

function isLetter(c: number): boolean {
  return (c >= 65 && c <= 90) || (c >= 97 && c <= 122);
}
function isDigit(c: number): boolean {
  return c >= 48 && c <= 57;
}
function isWordChar(c: number): boolean {
  return isLetter(c) || c === 95 || isDigit(c);
}

/** Letters then digits at `i`: the cell and the index after it, or null. */
function cellAt(src: string, i: number): { row: number; col: number; end: number } | null {
  let j = i;
  while (j < src.length && isLetter(src.charCodeAt(j))) j++;
  const k = j;
  while (j < src.length && isDigit(src.charCodeAt(j))) j++;
  if (k === i || j === k) return null;
  if (j < src.length && (isWordChar(src.charCodeAt(j)) || src[j] === '(')) return null;
  const row = Number(src.slice(k, j)) - 1;
  if (row < 0) return null;
  return { row, col: columnIndex(src.slice(i, k)), end: j };
}

/** Every cell reference of a formula, in order, outside string literals and sheet names. */
export function scanReferences(formula: string): RefSpan[] {
  const spans: RefSpan[] = [];
  let i = 0;
  const src = formula;
  while (i < src.length) {
    const ch = src[i]!;
    const c = src.charCodeAt(i);
    if (ch === '"') {
      i++;
      while (i < src.length) {
        if (src[i] === '"') {
          if (src[i + 1] === '"') i += 2;
          else break;
        } else i++;
      }
      i++;
      continue;
    }
    if (ch === "'") {
      const close = src.indexOf("'", i + 1);
      if (close < 0) break;
      if (src[close + 1] === '!') {
        const cell = cellAt(src, close + 2);
        if (cell) {
          spans.push({ start: i, cellStart: close + 2, end: cell.end, sheet: src.slice(i + 1, close), row: cell.row, col: cell.col });
          i = cell.end;
          continue;
        }
      }
      i = close + 1;
      continue;
    }
    if (isDigit(c) || ch === '.') {
      while (i < src.length && (isDigit(src.charCodeAt(i)) || src[i] === '.')) i++;
      if ((src[i] === 'e' || src[i] === 'E') && (isDigit(src.charCodeAt(i + 1)) || ((src[i + 1] === '+' || src[i + 1] === '-') && isDigit(src.charCodeAt(i + 2))))) {
        i += 2;
        while (i < src.length && isDigit(src.charCodeAt(i))) i++;
      }
      continue;
    }
    if (ch === '#') {
      // Error literals such as #REF! are not sheet names.
      i++;
      while (i < src.length && (isWordChar(src.charCodeAt(i)) || src[i] === '/' || src[i] === '!' || src[i] === '?')) i++;
      continue;
    }
    if (isLetter(c) || ch === '_') {
      let j = i;
      while (j < src.length && isWordChar(src.charCodeAt(j))) j++;
      if (src[j] === '!') {
        const cell = cellAt(src, j + 1);
        if (cell) spans.push({ start: i, cellStart: j + 1, end: cell.end, sheet: src.slice(i, j), row: cell.row, col: cell.col });
        i = cell ? cell.end : j + 1;
        continue;
      }
      const cell = cellAt(src, i);
      if (cell && cell.end === j) spans.push({ start: i, cellStart: i, end: j, sheet: null, row: cell.row, col: cell.col });
      i = j;
      continue;
    }
    i++;
  }
  for (let n = 0; n + 1 < spans.length; n++) {
    const a = spans[n]!;
    const b = spans[n + 1]!;
    if (src[a.end] === ':' && b.start === a.end + 1 && b.sheet === null) {
      a.rangeStart = true;
      n++;
    }
  }
  return spans;
}

/**
 * The formula with every reference moved by the distance between its source
 * and target cell (fill and paste); a reference that would move before row 1
 * or column A is left as it was.
 */
export function moveReferences(formula: string, dRow: number, dCol: number): string {
  if (dRow === 0 && dCol === 0) return formula;
  let out = '';
  let at = 0;
  for (const span of scanReferences(formula)) {
    const row = span.row + dRow;
    const col = span.col + dCol;
    out += formula.slice(at, span.cellStart);
    out += row < 0 || col < 0 ? formula.slice(span.cellStart, span.end) : cellKey(row, col);
    at = span.end;
  }
  return out + formula.slice(at);
}

/** Where the lines of one axis of one sheet went: a new index, or null when deleted. */
export interface LineMap {
  axis: 'row' | 'col';
  /** New index of an old line; null for a deleted one. */
  map(index: number): number | null;
  /** The first surviving line at or after `index` (new index), for the start of a range. */
  after(index: number): number | null;
  /** The last surviving line at or before `index` (new index), for the end of a range. */
  before(index: number): number | null;
  /** Ranges are mapped by their ends (insert, delete); a sort leaves ranges alone. */
  ranges: boolean;
  /** Only references in these columns (rows, for a column map) are affected. */
  across?: { from: number; to: number };
  /**
   * For a reordering: where the block of lines lo..hi went, or null when its
   * lines are no longer adjacent (a range then stays as written).
   */
  block?: (lo: number, hi: number) => { first: number; last: number } | null;
}

export function insertLines(axis: 'row' | 'col', at: number, count = 1): LineMap {
  const map = (i: number) => (i >= at ? i + count : i);
  return { axis, map, after: map, before: map, ranges: true };
}

export function deleteLines(axis: 'row' | 'col', at: number, count = 1): LineMap {
  const map = (i: number) => (i < at ? i : i >= at + count ? i - count : null);
  return {
    axis,
    map,
    after: (i) => (i < at ? i : i >= at + count ? i - count : at),
    before: (i) => (i < at ? i : i >= at + count ? i - count : at - 1 >= 0 ? at - 1 : null),
    ranges: true,
  };
}

/** Rows `from`..`to` reordered so that new row from + k holds old row order[k], in columns `cols`. */
export function sortedLines(from: number, order: readonly number[], cols: { from: number; to: number }): LineMap {
  const back = new Map<number, number>();
  order.forEach((old, k) => back.set(old, from + k));
  const map = (i: number) => back.get(i) ?? i;
  return { axis: 'row', map, after: map, before: map, ranges: false, across: cols };
}

/** Line `from` moved to stand before old line `to` (to is neither from nor from + 1). */
export function movedLines(axis: 'row' | 'col', from: number, to: number): LineMap {
  const map = (i: number): number => {
    if (i === from) return to > from ? to - 1 : to;
    if (from < to) return i > from && i < to ? i - 1 : i;
    return i >= to && i < from ? i + 1 : i;
  };
  const block = (lo: number, hi: number) => {
    let first = Infinity;
    let last = -Infinity;
    for (let i = lo; i <= hi; i++) {
      const m = map(i);
      if (m < first) first = m;
      if (m > last) last = m;
    }
    return last - first === hi - lo ? { first, last } : null;
  };
  return { axis, map, after: map, before: map, ranges: true, block };
}

export const REF_ERROR = '#REF!';

/**
 * The formula with the references that point into the changed sheet mapped.
 * `ownSheet` is the name of the sheet holding the formula, `changed` the
 * name of the sheet whose lines moved (names compare ignoring case). A
 * single reference to a deleted cell becomes "#REF!"; a range keeps its
 * surviving lines and becomes "#REF!" when none survives.
 */
export function mapReferences(formula: string, ownSheet: string, changed: string, lines: LineMap): string {
  const target = changed.toLowerCase();
  const spans = scanReferences(formula);
  let out = '';
  let at = 0;
  const pick = (s: RefSpan) => (lines.axis === 'row' ? s.row : s.col);
  const other = (s: RefSpan) => (lines.axis === 'row' ? s.col : s.row);
  const withIndex = (s: RefSpan, index: number) => (lines.axis === 'row' ? cellKey(index, s.col) : cellKey(s.row, index));
  const inside = (s: RefSpan) => !lines.across || (other(s) >= lines.across.from && other(s) <= lines.across.to);
  for (let n = 0; n < spans.length; n++) {
    const a = spans[n]!;
    if ((a.sheet ?? ownSheet).toLowerCase() !== target) continue;
    if (a.rangeStart) {
      const b = spans[n + 1]!;
      n++;
      if (!lines.ranges) continue;
      const lo = Math.min(pick(a), pick(b));
      const hi = Math.max(pick(a), pick(b));
      let first: number | null;
      let last: number | null;
      if (lines.block) {
        const moved = lines.block(lo, hi);
        if (moved === null) continue;
        first = moved.first;
        last = moved.last;
      } else {
        first = lines.after(lo);
        last = lines.before(hi);
      }
      out += formula.slice(at, a.start);
      if (first === null || last === null || first > last) {
        out += REF_ERROR;
      } else {
        const aFirst = pick(a) <= pick(b);
        out += formula.slice(a.start, a.cellStart) + withIndex(a, aFirst ? first : last) + ':' + withIndex(b, aFirst ? last : first);
      }
      at = b.end;
      continue;
    }
    if (!inside(a)) continue;
    const index = lines.map(pick(a));
    if (index === pick(a)) continue;
    out += formula.slice(at, a.start);
    out += index === null ? REF_ERROR : formula.slice(a.start, a.cellStart) + withIndex(a, index);
    at = a.end;
  }
  return out + formula.slice(at);
}
