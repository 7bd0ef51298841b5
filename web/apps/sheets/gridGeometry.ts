// The grid's geometry: fixed cell and header sizes, where rows sit when the
// filter hides some, and the merges of a sheet as ranges.
import { parseRangeText, type CellRange } from './cellAddress';
import type { Sheet } from './workbook';

export const COL_WIDTH = 96;
export const ROW_HEIGHT = 24;
export const HEADER_WIDTH = 44;
export const HEADER_HEIGHT = 24;
/** Rows drawn beyond the view above and below (columns: one each side; sideways scrolling is rarer). */
export const OVERSCAN = 4;
export const COL_OVERSCAN = 1;

/** Where rows sit when the filter hides some: visible rows are packed. */
export interface RowLayout {
  count: number;
  /** The row shown at a position. */
  rowAt(index: number): number;
  /** The position of a row (of the next visible one when it is hidden). */
  indexOf(row: number): number;
  hidden: Set<number>;
}

export function rowLayout(rows: number, hidden: Set<number>): RowLayout {
  if (hidden.size === 0) return { count: rows, rowAt: (i) => i, indexOf: (r) => r, hidden };
  const visible: number[] = [];
  const index = new Int32Array(rows + 1);
  for (let r = 0; r < rows; r++) {
    index[r] = visible.length;
    if (!hidden.has(r)) visible.push(r);
  }
  index[rows] = visible.length;
  return { count: visible.length, rowAt: (i) => visible[Math.min(Math.max(i, 0), visible.length - 1)] ?? 0, indexOf: (r) => index[Math.min(Math.max(r, 0), rows)]!, hidden };
}

export interface Merge extends CellRange {
  key: string;
}

export function mergesOf(sheet: Sheet): Merge[] {
  const out: Merge[] = [];
  for (const m of sheet.merges ?? []) {
    const r = parseRangeText(m);
    if (r) out.push({ ...r, key: m });
  }
  return out;
}

