// Changes to a workbook, each giving a new workbook and leaving the old one
// as it was (undo keeps old ones; the formula engine reuses unchanged cells),
// except one cell's edit, which writes the sheet's record in place.
import { newSheet, writeCellInPlace, type Cell, type Sheet, type Workbook } from './workbook';
import { nextSheetName } from './sheetNames';

function replaceSheet(workbook: Workbook, sheetId: string, change: (sheet: Sheet) => Sheet): Workbook {
  return { ...workbook, sheets: workbook.sheets.map((s) => (s.id === sheetId ? change(s) : s)) };
}

/**
 * Puts or removes one cell by writing the sheet's record in place: the
 * workbook and sheet objects are new, the record is the same one (see
 * `writeCellInPlace`). Every workbook sharing that record sees the change.
 */
export function withCellInPlace(workbook: Workbook, sheetId: string, key: string, cell: Cell | null): Workbook {
  return replaceSheet(workbook, sheetId, (sheet) => {
    writeCellInPlace(sheet.cells, key, cell);
    return { ...sheet };
  });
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
