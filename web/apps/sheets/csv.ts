// CSV in and out. Reading keeps every field as typed text; writing puts the
// display texts (formula results, not formulas) of the used block.
import { cellKey, parseCellKey } from './cellAddress';
import { DEFAULT_COLS, DEFAULT_ROWS, type Cell, type Sheet } from './workbook';

/** Records of fields: commas separate, double quotes enclose, CR LF, CR or LF end a record. */
export function parseCsv(text: string): string[][] {
  const records: string[][] = [];
  if (text === '') return records;
  let record: string[] = [];
  let field = '';
  let i = 0;
  const n = text.length;
  while (i < n) {
    const ch = text[i]!;
    if (ch === '"' && field === '') {
      // A quoted field runs to the closing quote; "" inside stands for one.
      let j = i + 1;
      let value = '';
      for (;;) {
        const q = text.indexOf('"', j);
        if (q < 0) {
          value += text.slice(j);
          j = n;
          break;
        }
        value += text.slice(j, q);
        if (text[q + 1] === '"') {
          value += '"';
          j = q + 2;
          continue;
        }
        j = q + 1;
        break;
      }
      field = value;
      i = j;
      // Anything up to the next separator belongs to the same field.
      while (i < n && text[i] !== ',' && text[i] !== '\n' && text[i] !== '\r') field += text[i++];
      continue;
    }
    if (ch === ',') {
      record.push(field);
      field = '';
      i++;
      continue;
    }
    if (ch === '\r' || ch === '\n') {
      record.push(field);
      records.push(record);
      record = [];
      field = '';
      i += ch === '\r' && text[i + 1] === '\n' ? 2 : 1;
      continue;
    }
    field += ch;
    i++;
  }
  if (field !== '' || record.length > 0) {
    record.push(field);
    records.push(record);
  }
  return records;
}

/** The cells and size a CSV text gives a sheet. */
export function sheetContentFromCsv(text: string): Pick<Sheet, 'cells' | 'cols' | 'rows'> {
  const records = parseCsv(text);
  const cells: Record<string, Cell> = {};
  let widest = 0;
  records.forEach((record, r) => {
    widest = Math.max(widest, record.length);
    record.forEach((field, c) => {
      if (field !== '') cells[cellKey(r, c)] = { raw: field };
    });
  });
  return { cells, cols: Math.max(DEFAULT_COLS, widest), rows: Math.max(DEFAULT_ROWS, records.length) };
}

function csvField(text: string): string {
  return /[",\r\n]/.test(text) ? `"${text.replace(/"/g, '""')}"` : text;
}

/**
 * The sheet as CSV: from A1 to the last row and column holding any stored
 * cell, each field the cell's display text.
 */
export function sheetToCsv(sheet: Sheet, display: (row: number, col: number) => string): string {
  let lastRow = -1;
  let lastCol = -1;
  for (const key of Object.keys(sheet.cells)) {
    const pos = parseCellKey(key);
    if (pos === null) continue;
    lastRow = Math.max(lastRow, pos.row);
    lastCol = Math.max(lastCol, pos.col);
  }
  const lines: string[] = [];
  for (let r = 0; r <= lastRow; r++) {
    const fields: string[] = [];
    for (let c = 0; c <= lastCol; c++) fields.push(csvField(display(r, c)));
    lines.push(fields.join(','));
  }
  return lines.join('\r\n');
}
