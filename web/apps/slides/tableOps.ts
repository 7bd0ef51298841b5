// Table edits: rows and columns in and out with their merges kept sound,
// merging, cell texts and colours, column widths, and the tab-separated
// clipboard form of a cell range.
import { MAX_TABLE_SIZE, mergesOverlap } from './deckFile';
import type { Merge, TableCell, TableElement } from './model';

/** A cell range, inclusive, in any corner order. */
export interface CellRange {
  r0: number;
  c0: number;
  r1: number;
  c1: number;
}

export interface NormalRange {
  top: number;
  left: number;
  bottom: number;
  right: number;
}

export const MIN_FRACTION = 0.04;

export function normalRange(range: CellRange): NormalRange {
  return {
    top: Math.min(range.r0, range.r1),
    left: Math.min(range.c0, range.c1),
    bottom: Math.max(range.r0, range.r1),
    right: Math.max(range.c0, range.c1),
  };
}

function scaled(fractions: number[]): number[] {
  const sum = fractions.reduce((a, b) => a + b, 0);
  return sum > 0 ? fractions.map((f) => f / sum) : fractions.map(() => 1 / fractions.length);
}

function isSingle(m: Merge): boolean {
  return m.rowSpan <= 1 && m.colSpan <= 1;
}

/** Inserts an empty row at `at`: merges at or below it move down, merges across it grow. */
export function insertRow(t: TableElement, at: number): TableElement {
  if (t.rows >= MAX_TABLE_SIZE) return t;
  const idx = Math.min(Math.max(0, at), t.rows);
  const cells = [...t.cells.slice(0, idx), Array.from({ length: t.cols }, () => ({ text: '' })), ...t.cells.slice(idx)];
  const merges = t.merges.map((m) =>
    m.r >= idx ? { ...m, r: m.r + 1 } : m.r + m.rowSpan > idx ? { ...m, rowSpan: m.rowSpan + 1 } : m,
  );
  return { ...t, rows: t.rows + 1, cells, merges };
}

/** Removes one row (never the last one left): merges shrink or move, and go when only a cell is left. */
export function removeRow(t: TableElement, row: number): TableElement {
  if (t.rows <= 1 || row < 0 || row >= t.rows) return t;
  const cells = t.cells.filter((_, i) => i !== row);
  const merges = t.merges
    .map((m) => (m.r > row ? { ...m, r: m.r - 1 } : m.r + m.rowSpan > row ? { ...m, rowSpan: m.rowSpan - 1 } : m))
    .filter((m) => m.rowSpan >= 1 && !isSingle(m));
  return { ...t, rows: t.rows - 1, cells, merges };
}

/** A new column's share is 1 / (old count) before all shares are scaled back to 1. */
export function insertColumn(t: TableElement, at: number): TableElement {
  if (t.cols >= MAX_TABLE_SIZE) return t;
  const idx = Math.min(Math.max(0, at), t.cols);
  const cells = t.cells.map((row) => [...row.slice(0, idx), { text: '' }, ...row.slice(idx)]);
  const merges = t.merges.map((m) =>
    m.c >= idx ? { ...m, c: m.c + 1 } : m.c + m.colSpan > idx ? { ...m, colSpan: m.colSpan + 1 } : m,
  );
  const fractions = [...t.colFractions.slice(0, idx), 1 / t.cols, ...t.colFractions.slice(idx)];
  return { ...t, cols: t.cols + 1, cells, merges, colFractions: scaled(fractions) };
}

export function removeColumn(t: TableElement, col: number): TableElement {
  if (t.cols <= 1 || col < 0 || col >= t.cols) return t;
  const cells = t.cells.map((row) => row.filter((_, j) => j !== col));
  const merges = t.merges
    .map((m) => (m.c > col ? { ...m, c: m.c - 1 } : m.c + m.colSpan > col ? { ...m, colSpan: m.colSpan - 1 } : m))
    .filter((m) => m.colSpan >= 1 && !isSingle(m));
  return { ...t, cols: t.cols - 1, cells, merges, colFractions: scaled(t.colFractions.filter((_, j) => j !== col)) };
}

/** "Add row": after the range's last row, or at the end. */
export function addRow(t: TableElement, range: CellRange | null): TableElement {
  return insertRow(t, range ? normalRange(range).bottom + 1 : t.rows);
}

/** "Delete row": the range's rows (or the last row), bottom up, keeping at least one. */
export function deleteRows(t: TableElement, range: CellRange | null): TableElement {
  const { top, bottom } = range ? normalRange(range) : { top: t.rows - 1, bottom: t.rows - 1 };
  let next = t;
  for (let r = bottom; r >= top; r -= 1) next = removeRow(next, r);
  return next;
}

export function addColumn(t: TableElement, range: CellRange | null): TableElement {
  return insertColumn(t, range ? normalRange(range).right + 1 : t.cols);
}

export function deleteColumns(t: TableElement, range: CellRange | null): TableElement {
  const { left, right } = range ? normalRange(range) : { left: t.cols - 1, right: t.cols - 1 };
  let next = t;
  for (let c = right; c >= left; c -= 1) next = removeColumn(next, c);
  return next;
}

function rangeAsMerge(range: CellRange): Merge {
  const n = normalRange(range);
  return { r: n.top, c: n.left, rowSpan: n.bottom - n.top + 1, colSpan: n.right - n.left + 1 };
}

/** "Merge cells": merges touching the range go, and the range becomes one merge. */
export function mergeRange(t: TableElement, range: CellRange): TableElement {
  const merge = rangeAsMerge(range);
  if (isSingle(merge) || merge.r + merge.rowSpan > t.rows || merge.c + merge.colSpan > t.cols) return t;
  return { ...t, merges: [...t.merges.filter((m) => !mergesOverlap(m, merge)), merge] };
}

export function mergeAt(t: TableElement, r: number, c: number): Merge | undefined {
  return t.merges.find((m) => r >= m.r && r < m.r + m.rowSpan && c >= m.c && c < m.c + m.colSpan);
}

/** "Unmerge cells": the merge holding the cell goes. */
export function unmergeAt(t: TableElement, r: number, c: number): TableElement {
  const found = mergeAt(t, r, c);
  return found ? { ...t, merges: t.merges.filter((m) => m !== found) } : t;
}

function mapRange(t: TableElement, range: CellRange, f: (cell: TableCell) => TableCell): TableElement {
  const n = normalRange(range);
  const cells = t.cells.map((row, r) =>
    r < n.top || r > n.bottom ? row : row.map((cell, c) => (c < n.left || c > n.right ? cell : f(cell))),
  );
  return { ...t, cells };
}

export function setCellText(t: TableElement, r: number, c: number, text: string): TableElement {
  return mapRange(t, { r0: r, c0: c, r1: r, c1: c }, (cell) => ({ ...cell, text }));
}

export function clearRangeText(t: TableElement, range: CellRange): TableElement {
  return mapRange(t, range, (cell) => ({ ...cell, text: '' }));
}

export function setRangeColour(t: TableElement, range: CellRange, key: 'bg' | 'color', value: string): TableElement {
  return mapRange(t, range, (cell) => ({ ...cell, [key]: value }));
}

/** The range as tab-separated lines; tabs and line breaks inside cells become spaces. */
export function rangeToTsv(t: TableElement, range: CellRange): string {
  const n = normalRange(range);
  const lines: string[] = [];
  for (let r = n.top; r <= n.bottom; r += 1) {
    const row: string[] = [];
    for (let c = n.left; c <= n.right; c += 1) row.push((t.cells[r]?.[c]?.text ?? '').replace(/\r\n|[\t\r\n]/g, ' '));
    lines.push(row.join('\t'));
  }
  return lines.join('\n');
}

/** Tab-separated text written from (r, c) on, clipped to the table. */
export function pasteTsv(t: TableElement, r: number, c: number, tsv: string): TableElement {
  const lines = tsv.replace(/\r\n?/g, '\n').split('\n');
  if (lines.length > 1 && lines[lines.length - 1] === '') lines.pop();
  const cells = t.cells.map((row) => row.slice());
  lines.forEach((line, i) => {
    const rr = r + i;
    if (rr >= t.rows) return;
    line.split('\t').forEach((text, j) => {
      const cc = c + j;
      if (cc >= t.cols) return;
      cells[rr]![cc] = { ...cells[rr]![cc]!, text };
    });
  });
  return { ...t, cells };
}

/**
 * Dragging the right border of `col` to `at` (a share of the table's width
 * from its left edge): the neighbour (the next column, or the previous for
 * the last) takes the rest of their combined share, each keeping at least
 * MIN_FRACTION.
 */
export function resizeColumn(fractions: readonly number[], col: number, at: number): number[] {
  if (fractions.length < 2 || col < 0 || col >= fractions.length) return [...fractions];
  const next = [...fractions];
  const neighbour = col === fractions.length - 1 ? col - 1 : col + 1;
  const combined = next[col]! + next[neighbour]!;
  const left = fractions.slice(0, col).reduce((a, b) => a + b, 0);
  const wanted = Math.min(Math.max(at - left, MIN_FRACTION), combined - MIN_FRACTION);
  if (combined < 2 * MIN_FRACTION) return next;
  next[col] = wanted;
  next[neighbour] = combined - wanted;
  return next;
}

/** How each cell is drawn: with its spans, or not at all when a merge covers it. */
export interface CellLayout {
  rowSpan: number;
  colSpan: number;
  hidden: boolean;
}

export function cellLayout(t: TableElement): CellLayout[][] {
  const grid: CellLayout[][] = Array.from({ length: t.rows }, () => Array.from({ length: t.cols }, () => ({ rowSpan: 1, colSpan: 1, hidden: false })));
  for (const m of t.merges) {
    for (let r = m.r; r < m.r + m.rowSpan && r < t.rows; r += 1) {
      for (let c = m.c; c < m.c + m.colSpan && c < t.cols; c += 1) grid[r]![c] = { rowSpan: 1, colSpan: 1, hidden: true };
    }
    if (grid[m.r]?.[m.c]) grid[m.r]![m.c] = { rowSpan: m.rowSpan, colSpan: m.colSpan, hidden: false };
  }
  return grid;
}
