// A1-style cell keys: column letters in bijective base 26 (index 0 = "A",
// 25 = "Z", 26 = "AA") followed by the 1-based row number.

/** Column letters of a 0-based column index. */
export function columnLetters(index: number): string {
  let n = Math.floor(index) + 1;
  let out = '';
  while (n > 0) {
    const rem = (n - 1) % 26;
    out = String.fromCharCode(65 + rem) + out;
    n = Math.floor((n - 1) / 26);
  }
  return out;
}

/** 0-based column index of column letters in any case; -1 when not letters. */
export function columnIndex(letters: string): number {
  if (letters.length === 0) return -1;
  let n = 0;
  for (let i = 0; i < letters.length; i++) {
    const c = letters.charCodeAt(i) | 0x20;
    if (c < 97 || c > 122) return -1;
    n = n * 26 + (c - 96);
  }
  return n - 1;
}

export function cellKey(row: number, col: number): string {
  return columnLetters(col) + String(row + 1);
}

export interface CellPosition {
  /** 0-based row. */
  row: number;
  /** 0-based column. */
  col: number;
}

const KEY = /^([A-Za-z]+)([0-9]+)$/;

/**
 * Position of a valid cell key (letters then digits, row at least 1, any
 * case), else null. Hand-written: every cell of a workbook goes through it
 * on each recalculation.
 */
export function parseCellKey(key: string): CellPosition | null {
  const n = key.length;
  let i = 0;
  let col = 0;
  for (; i < n; i++) {
    const c = key.charCodeAt(i) | 0x20;
    if (c < 97 || c > 122) break;
    col = col * 26 + (c - 96);
  }
  if (i === 0 || i === n) return null;
  let row = 0;
  for (; i < n; i++) {
    const c = key.charCodeAt(i);
    if (c < 48 || c > 57) return null;
    row = row * 10 + (c - 48);
  }
  if (!(row >= 1)) return null;
  return { row: row - 1, col: col - 1 };
}

/** Whether a key is already in its one spelling (upper case, no leading zero). */
export function isCanonicalCellKey(key: string): boolean {
  const n = key.length;
  let i = 0;
  while (i < n) {
    const c = key.charCodeAt(i);
    if (c < 65 || c > 90) break;
    i++;
  }
  if (i === 0 || i === n || key.charCodeAt(i) === 48) return false;
  for (; i < n; i++) {
    const c = key.charCodeAt(i);
    if (c < 48 || c > 57) return false;
  }
  return true;
}

export function isValidCellKey(key: string): boolean {
  return parseCellKey(key) !== null;
}

/**
 * The one spelling of a valid key (upper case, row without leading zeros), so
 * that a cell has one key whichever way it was written; null when invalid.
 */
export function canonicalCellKey(key: string): string | null {
  const m = KEY.exec(key);
  if (!m) return null;
  const digits = m[2]!.replace(/^0+(?=\d)/, '');
  if (digits === '0') return null;
  return m[1]!.toUpperCase() + digits;
}

export interface CellRange {
  top: number;
  left: number;
  bottom: number;
  right: number;
}

/** A range written as one key or two keys joined by one colon, ordered. */
export function parseRangeText(text: string): CellRange | null {
  const parts = text.split(':');
  if (parts.length > 2) return null;
  const a = parseCellKey(parts[0]!);
  const b = parts.length === 2 ? parseCellKey(parts[1]!) : a;
  if (!a || !b) return null;
  return {
    top: Math.min(a.row, b.row),
    left: Math.min(a.col, b.col),
    bottom: Math.max(a.row, b.row),
    right: Math.max(a.col, b.col),
  };
}
