// Copy and paste: tab-separated text for the system clipboard, the grid of
// cell copies kept inside the app, and where a paste lands.
import { cellKey, type CellRange } from './cellAddress';
import type { Cell, Sheet } from './workbook';
import { MAX_COLS, MAX_ROWS } from './workbook';

export interface InternalClip {
  tsv: string;
  grid: (Cell | null)[][];
  cut: boolean;
  source: { sheetId: string; range: CellRange };
}

export function rangeTsv(range: CellRange, display: (row: number, col: number) => string): string {
  const lines: string[] = [];
  for (let r = range.top; r <= range.bottom; r++) {
    const fields: string[] = [];
    for (let c = range.left; c <= range.right; c++) fields.push(display(r, c));
    lines.push(fields.join('\t'));
  }
  return lines.join('\n');
}

export function rangeGrid(sheet: Sheet, range: CellRange): (Cell | null)[][] {
  const grid: (Cell | null)[][] = [];
  for (let r = range.top; r <= range.bottom; r++) {
    const line: (Cell | null)[] = [];
    for (let c = range.left; c <= range.right; c++) line.push(sheet.cells[cellKey(r, c)] ?? null);
    grid.push(line);
  }
  return grid;
}

/** Lines (CR LF and CR read as LF, one trailing break dropped) split at tabs. */
export function parseTsv(text: string): string[][] {
  let t = text.replace(/\r\n?/g, '\n');
  if (t.endsWith('\n')) t = t.slice(0, -1);
  return t.split('\n').map((line) => line.split('\t'));
}

/**
 * The area a clip of `h` × `w` fills from the selection's top-left: the whole
 * selection when it is larger and a whole multiple both ways, else the clip.
 */
export function pasteArea(selection: CellRange, h: number, w: number): CellRange {
  const sh = selection.bottom - selection.top + 1;
  const sw = selection.right - selection.left + 1;
  const repeat = (sh > h || sw > w) && sh % h === 0 && sw % w === 0;
  const rows = repeat ? sh : h;
  const cols = repeat ? sw : w;
  return { top: selection.top, left: selection.left, bottom: selection.top + rows - 1, right: selection.left + cols - 1 };
}

/**
 * The sheet with a grid pasted over `area`, repeated across it; `place` turns
 * a clip position into the cell to store (null deletes the target). The sheet
 * grows to hold the paste.
 */
export function pasteGrid<T>(
  sheet: Sheet,
  area: CellRange,
  grid: T[][],
  place: (item: T, before: Cell | undefined, dRow: number, dCol: number) => Cell | null,
): Sheet {
  const cells = { ...sheet.cells };
  const h = grid.length;
  for (let r = area.top; r <= area.bottom; r++) {
    const line = grid[(r - area.top) % h]!;
    for (let c = area.left; c <= area.right; c++) {
      const w = line.length;
      if ((c - area.left) % Math.max(w, 1) >= w) continue;
      const item = line[(c - area.left) % w]!;
      const key = cellKey(r, c);
      const cell = place(item, cells[key], r - area.top, c - area.left);
      if (cell === null || (cell.raw === '' && Object.keys(cell).length === 1)) delete cells[key];
      else cells[key] = cell;
    }
  }
  return {
    ...sheet,
    cells,
    rows: Math.min(MAX_ROWS, Math.max(sheet.rows, area.bottom + 1)),
    cols: Math.min(MAX_COLS, Math.max(sheet.cols, area.right + 1)),
  };
}

/** The widest line of a text clip. */
export function clipWidth(grid: unknown[][]): number {
  return grid.reduce((w, line) => Math.max(w, line.length), 0);
}
