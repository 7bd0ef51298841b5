// The Data tab's logic over display texts: the current region, the header
// rule, sorting, duplicate removal and the column filter.
import { cellKey, columnLetters, type CellRange } from './cellAddress';
import { rewriteFormulas } from './lines';
import { sortedLines } from './references';
import { readDecimal } from './numberText';
import type { Cell, Sheet, Workbook } from './workbook';
import { userCollator } from '../../shell/ui/collation';

export type Display = (row: number, col: number) => string;

const collator = userCollator({ numeric: true, sensitivity: 'base' });

function isBlank(text: string): boolean {
  return text.trim() === '';
}

function asNumber(text: string): number | null {
  const t = text.trim();
  if (t === '') return null;
  const n = readDecimal(t.replace(/,/g, ''));
  return n;
}

/** Blank after non-blank, numbers before texts, numbers by value, texts by locale with numeric collation. */
export function compareKeys(a: string, b: string): number {
  const ba = isBlank(a);
  const bb = isBlank(b);
  if (ba || bb) return ba === bb ? 0 : ba ? 1 : -1;
  const na = asNumber(a);
  const nb = asNumber(b);
  if (na !== null && nb !== null) return na === nb ? 0 : na < nb ? -1 : 1;
  if (na !== null) return -1;
  if (nb !== null) return 1;
  return collator.compare(a, b);
}

/** Grows from a cell while a neighbouring line holds a non-blank `raw` within the region's span. */
export function currentRegion(sheet: Sheet, row: number, col: number): CellRange {
  const filled = (r: number, c: number) => {
    const raw = sheet.cells[cellKey(r, c)]?.raw;
    return raw !== undefined && raw.trim() !== '';
  };
  const r: CellRange = { top: row, left: col, bottom: row, right: col };
  const lineHas = (fixed: number, from: number, to: number, isRow: boolean) => {
    for (let i = from; i <= to; i++) if (isRow ? filled(fixed, i) : filled(i, fixed)) return true;
    return false;
  };
  for (let changed = true; changed; ) {
    changed = false;
    if (r.top > 0 && lineHas(r.top - 1, r.left, r.right, true)) {
      r.top--;
      changed = true;
    }
    if (r.bottom < sheet.rows - 1 && lineHas(r.bottom + 1, r.left, r.right, true)) {
      r.bottom++;
      changed = true;
    }
    if (r.left > 0 && lineHas(r.left - 1, r.top, r.bottom, false)) {
      r.left--;
      changed = true;
    }
    if (r.right < sheet.cols - 1 && lineHas(r.right + 1, r.top, r.bottom, false)) {
      r.right++;
      changed = true;
    }
  }
  return r;
}

/** More than one row, no number in the first row, and something below it. */
export function hasHeaderRow(range: CellRange, display: Display): boolean {
  if (range.bottom === range.top) return false;
  for (let c = range.left; c <= range.right; c++) if (asNumber(display(range.top, c)) !== null) return false;
  for (let r = range.top + 1; r <= range.bottom; r++) {
    for (let c = range.left; c <= range.right; c++) if (!isBlank(display(r, c))) return true;
  }
  return false;
}

export type Outcome = { ok: true; workbook: Workbook; message: string } | { ok: false; message: string };

/** Moves whole rows of the range's columns so that new row top + k holds old row order[k]. */
function reorderRows(workbook: Workbook, sheet: Sheet, range: CellRange, first: number, order: number[]): Workbook {
  const cells: Record<string, Cell> = { ...sheet.cells };
  for (let k = 0; k < order.length; k++) {
    for (let c = range.left; c <= range.right; c++) delete cells[cellKey(first + k, c)];
  }
  for (let k = 0; k < order.length; k++) {
    for (let c = range.left; c <= range.right; c++) {
      const cell = sheet.cells[cellKey(order[k]!, c)];
      if (cell) cells[cellKey(first + k, c)] = cell;
    }
  }
  const placed = { ...workbook, sheets: workbook.sheets.map((s) => (s.id === sheet.id ? { ...sheet, cells } : s)) };
  return rewriteFormulas(placed, sheet.name, sortedLines(first, order, { from: range.left, to: range.right }));
}

export function sortRange(workbook: Workbook, sheet: Sheet, range: CellRange, keyCol: number, descending: boolean, display: Display): Outcome {
  const header = hasHeaderRow(range, display);
  const first = range.top + (header ? 1 : 0);
  if (range.bottom - first + 1 < 2) return { ok: false, message: 'Select a range with at least two rows to sort.' };
  const col = Math.min(Math.max(keyCol, range.left), range.right);
  const rows: number[] = [];
  for (let r = first; r <= range.bottom; r++) rows.push(r);
  const keys = new Map(rows.map((r) => [r, display(r, col)]));
  const sign = descending ? -1 : 1;
  const order = [...rows].sort((a, b) => sign * compareKeys(keys.get(a)!, keys.get(b)!));
  const next = reorderRows(workbook, sheet, range, first, order);
  return { ok: true, workbook: next, message: `Sorted ${descending ? 'Z→A' : 'A→Z'} by column ${columnLetters(col)}.` };
}

export function removeDuplicates(workbook: Workbook, sheet: Sheet, range: CellRange, display: Display): Outcome {
  const first = range.top + (hasHeaderRow(range, display) ? 1 : 0);
  const seen = new Set<string>();
  const kept: number[] = [];
  for (let r = first; r <= range.bottom; r++) {
    const texts: string[] = [];
    for (let c = range.left; c <= range.right; c++) texts.push(display(r, c));
    const key = JSON.stringify(texts);
    if (seen.has(key)) continue;
    seen.add(key);
    kept.push(r);
  }
  const removed = range.bottom - first + 1 - kept.length;
  if (removed === 0) return { ok: false, message: 'No duplicate rows found in the selected range.' };
  const cells: Record<string, Cell> = { ...sheet.cells };
  for (let r = first; r <= range.bottom; r++) for (let c = range.left; c <= range.right; c++) delete cells[cellKey(r, c)];
  kept.forEach((old, k) => {
    for (let c = range.left; c <= range.right; c++) {
      const cell = sheet.cells[cellKey(old, c)];
      if (cell) cells[cellKey(first + k, c)] = cell;
    }
  });
  const next = { ...workbook, sheets: workbook.sheets.map((s) => (s.id === sheet.id ? { ...sheet, cells } : s)) };
  return { ok: true, workbook: next, message: `Removed ${removed} duplicate ${removed === 1 ? 'row' : 'rows'}.` };
}

/** The last row that any stored cell reaches (-1 for none). */
export function lastUsedRow(sheet: Sheet): number {
  let last = -1;
  for (const key of Object.keys(sheet.cells)) {
    const m = /\d+$/.exec(key);
    if (m) last = Math.max(last, Number(m[0]) - 1);
  }
  return last;
}

/** The distinct display texts of a filtered column, sorted as for A→Z. */
export function filterValues(sheet: Sheet, col: number, display: Display): string[] {
  const f = sheet.filter;
  if (!f) return [];
  const set = new Set<string>();
  for (let r = f.row + 1; r <= lastUsedRow(sheet); r++) set.add(display(r, col));
  return [...set].sort(compareKeys);
}

/** Rows hidden by the filter: a data row whose text in a filtered column is in that column's hidden list. */
export function hiddenRows(sheet: Sheet, display: Display): Set<number> {
  const hidden = new Set<number>();
  const f = sheet.filter;
  if (!f?.excluded) return hidden;
  const lists = Object.entries(f.excluded)
    .map(([c, v]) => [Number(c), new Set(v)] as const)
    .filter(([c, v]) => v.size > 0 && c >= f.minCol && c <= f.maxCol);
  if (lists.length === 0) return hidden;
  const last = lastUsedRow(sheet);
  for (let r = f.row + 1; r <= last; r++) {
    if (lists.some(([c, v]) => v.has(display(r, c)))) hidden.add(r);
  }
  return hidden;
}
