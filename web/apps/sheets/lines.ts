// Inserting, deleting and moving rows and columns: cells, merges, the filter
// and the pivot tables move with their lines, and every formula of the
// workbook that points at the changed sheet is rewritten to follow its cells.
import { cellKey, parseCellKey, parseRangeText, type CellRange } from './cellAddress';
import { deleteLines, insertLines, mapReferences, movedLines, type LineMap } from './references';
import type { Cell, Sheet, Workbook } from './workbook';
import { MAX_COLS, MAX_ROWS } from './workbook';

export type Axis = 'row' | 'col';

export function rangeText(r: CellRange): string {
  const a = cellKey(r.top, r.left);
  const b = cellKey(r.bottom, r.right);
  return a === b ? a : `${a}:${b}`;
}

/** The workbook with every formula pointing at `sheetName` mapped. */
export function rewriteFormulas(workbook: Workbook, sheetName: string, lines: LineMap): Workbook {
  const sheets = workbook.sheets.map((sheet) => {
    let cells: Record<string, Cell> | null = null;
    for (const [key, cell] of Object.entries(sheet.cells)) {
      if (!cell.raw.startsWith('=')) continue;
      const raw = mapReferences(cell.raw, sheet.name, sheetName, lines);
      if (raw === cell.raw) continue;
      cells ??= { ...sheet.cells };
      cells[key] = { ...cell, raw };
    }
    return cells ? { ...sheet, cells } : sheet;
  });
  return { ...workbook, sheets };
}

function moveRange(r: CellRange, axis: Axis, lines: LineMap): CellRange | null {
  const lo = axis === 'row' ? r.top : r.left;
  const hi = axis === 'row' ? r.bottom : r.right;
  const span = lines.block ? lines.block(lo, hi) : { first: lines.map(lo), last: lines.map(hi) };
  if (span === null || span.first === null || span.last === null) return null;
  return axis === 'row' ? { ...r, top: span.first, bottom: span.last } : { ...r, left: span.first, right: span.last };
}

/** The sheet alone with its lines moved (formulas untouched). */
function moveSheetLines(sheet: Sheet, axis: Axis, lines: LineMap, deleted: { at: number } | null): Sheet {
  const cells: Record<string, Cell> = {};
  for (const [key, cell] of Object.entries(sheet.cells)) {
    const pos = parseCellKey(key);
    if (!pos) continue;
    const index = lines.map(axis === 'row' ? pos.row : pos.col);
    if (index === null) continue;
    cells[axis === 'row' ? cellKey(index, pos.col) : cellKey(pos.row, index)] = cell;
  }
  const next: Sheet = { ...sheet, cells };
  if (sheet.merges) {
    const merges: string[] = [];
    for (const m of sheet.merges) {
      const r = parseRangeText(m);
      if (!r) continue;
      const lo = axis === 'row' ? r.top : r.left;
      const hi = axis === 'row' ? r.bottom : r.right;
      if (deleted && deleted.at >= lo && deleted.at <= hi) continue;
      const moved = moveRange(r, axis, lines);
      if (moved) merges.push(rangeText(moved));
    }
    if (merges.length) next.merges = merges;
    else delete next.merges;
  }
  if (sheet.filter) {
    const f = sheet.filter;
    if (axis === 'row') {
      const row = lines.map(f.row);
      if (row === null) delete next.filter;
      else next.filter = { ...f, row };
    } else if (deleted && deleted.at >= f.minCol && deleted.at <= f.maxCol) {
      delete next.filter;
    } else if (lines.block && lines.block(f.minCol, f.maxCol) === null) {
      delete next.filter;
    } else {
      const span = lines.block ? lines.block(f.minCol, f.maxCol)! : { first: lines.map(f.minCol)!, last: lines.map(f.maxCol)! };
      const minCol = span.first;
      const maxCol = span.last;
      let excluded = f.excluded;
      if (excluded) {
        excluded = {};
        for (const [k, v] of Object.entries(f.excluded!)) {
          const moved = lines.map(Number(k));
          if (moved !== null) excluded[String(moved)] = v;
        }
      }
      next.filter = { ...f, minCol, maxCol, ...(excluded ? { excluded } : {}) };
    }
  }
  if (sheet.pivots) {
    next.pivots = sheet.pivots.map((p) => {
      const anchor = lines.map(axis === 'row' ? p.anchorRow : p.anchorCol);
      const moved = { ...p };
      if (anchor !== null) {
        if (axis === 'row') moved.anchorRow = anchor;
        else moved.anchorCol = anchor;
      }
      const r = parseRangeText(p.range);
      const lo = r ? (axis === 'row' ? r.top : r.left) : 0;
      const hi = r ? (axis === 'row' ? r.bottom : r.right) : -1;
      const cut = deleted !== null && deleted.at >= lo && deleted.at <= hi;
      const nr = r && !cut ? moveRange(r, axis, lines) : null;
      if (nr) moved.range = rangeText(nr);
      return moved;
    });
  }
  return next;
}

function changeLines(workbook: Workbook, sheetId: string, axis: Axis, lines: LineMap, delta: number, deleted: { at: number } | null): Workbook {
  const sheet = workbook.sheets.find((s) => s.id === sheetId);
  if (!sheet) return workbook;
  const moved = moveSheetLines(sheet, axis, lines, deleted);
  if (axis === 'row') moved.rows = Math.min(MAX_ROWS, Math.max(1, sheet.rows + delta));
  else moved.cols = Math.min(MAX_COLS, Math.max(1, sheet.cols + delta));
  const placed = { ...workbook, sheets: workbook.sheets.map((s) => (s.id === sheetId ? moved : s)) };
  return rewriteFormulas(placed, sheet.name, lines);
}

export function insertLine(workbook: Workbook, sheetId: string, axis: Axis, at: number): Workbook {
  return changeLines(workbook, sheetId, axis, insertLines(axis, at), 1, null);
}

/**
 * Moves line `from` to stand before old line `to` (the line count stays);
 * moving a line onto itself or just after itself changes nothing.
 */
export function moveLine(workbook: Workbook, sheetId: string, axis: Axis, from: number, to: number): Workbook {
  const sheet = workbook.sheets.find((s) => s.id === sheetId);
  const count = sheet ? (axis === 'row' ? sheet.rows : sheet.cols) : 0;
  if (!sheet || to === from || to === from + 1 || from < 0 || from >= count || to < 0 || to > count) return workbook;
  return changeLines(workbook, sheetId, axis, movedLines(axis, from, to), 0, null);
}

export function deleteLine(workbook: Workbook, sheetId: string, axis: Axis, at: number): Workbook {
  const sheet = workbook.sheets.find((s) => s.id === sheetId);
  if (!sheet || (axis === 'row' ? sheet.rows : sheet.cols) <= 1) return workbook;
  return changeLines(workbook, sheetId, axis, deleteLines(axis, at), -1, { at });
}
