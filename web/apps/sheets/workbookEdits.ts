// Changes to a workbook, each giving a new workbook and leaving the old one
// as it was (undo keeps old ones; the formula engine reuses unchanged cells).
import { cellKey } from './cellAddress';
import { commitEntry } from './valueFormats';
import { newSheet, type Cell, type Sheet, type Workbook } from './workbook';
import { nextSheetName } from './sheetNames';

function replaceSheet(workbook: Workbook, sheetId: string, change: (sheet: Sheet) => Sheet): Workbook {
  return { ...workbook, sheets: workbook.sheets.map((s) => (s.id === sheetId ? change(s) : s)) };
}

/** Puts or removes one cell. */
export function withCell(workbook: Workbook, sheetId: string, row: number, col: number, cell: Cell | null): Workbook {
  const key = cellKey(row, col);
  return replaceSheet(workbook, sheetId, (sheet) => {
    const cells = { ...sheet.cells };
    if (cell === null) delete cells[key];
    else cells[key] = cell;
    return { ...sheet, cells };
  });
}

/** The cell after typing `text` into it (formulas, automatic formats, links). */
export function enterText(workbook: Workbook, sheetId: string, row: number, col: number, text: string): Workbook {
  const sheet = workbook.sheets.find((s) => s.id === sheetId);
  if (!sheet) return workbook;
  const before = sheet.cells[cellKey(row, col)];
  return withCell(workbook, sheetId, row, col, commitEntry(before, text));
}

/** Appends a new sheet and makes it active. */
export function addSheet(workbook: Workbook): Workbook {
  const sheet = newSheet(nextSheetName(workbook));
  return { sheets: [...workbook.sheets, sheet], activeId: sheet.id };
}

/** Replaces a sheet's cells and size (a CSV import keeps merges, filter, objects and pivots). */
export function withSheetContent(workbook: Workbook, sheetId: string, content: Pick<Sheet, 'cells' | 'cols' | 'rows'>): Workbook {
  return replaceSheet(workbook, sheetId, (sheet) => ({ ...sheet, ...content }));
}
