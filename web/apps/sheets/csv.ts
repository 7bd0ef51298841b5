// CSV in and out. Reading keeps every field as typed text; writing puts the
// display texts (formula results, not formulas) of the used block.
import { cellKey, parseCellKey } from './cellAddress';
import { DEFAULT_COLS, DEFAULT_ROWS, MAX_COLS, MAX_ROWS, type Cell, type Sheet } from './workbook';

/**
 * Reads CSV one record at a time: commas separate fields, double quotes
 * enclose, CR LF, CR or LF end a record. `position` tells how far it got, so
 * a long read can be sliced, measured and stopped.
 */
export class CsvReader {
  position = 0;

  constructor(private readonly text: string) {}

  /** The next record, or null at the end of the text. */
  next(): string[] | null {
    const text = this.text;
    const n = text.length;
    let i = this.position;
    if (i >= n) return null;
    const record: string[] = [];
    let field = '';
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
        this.position = i + (ch === '\r' && text[i + 1] === '\n' ? 2 : 1);
        return record;
      }
      field += ch;
      i++;
    }
    record.push(field);
    this.position = n;
    return record;
  }
}

/** Records of fields (see CsvReader); an empty text has none. */
export function parseCsv(text: string): string[][] {
  const reader = new CsvReader(text);
  const records: string[][] = [];
  for (let record = reader.next(); record !== null; record = reader.next()) records.push(record);
  return records;
}

export interface CsvSheet {
  content: Pick<Sheet, 'cells' | 'cols' | 'rows'>;
  /** Rows or columns past a sheet's bounds were left out. */
  cut: boolean;
}

export interface CsvReadOptions {
  /** Fraction of the text read so far, after each slice. */
  onProgress?: (fraction: number) => void;
  signal?: AbortSignal;
  /** How long one slice may run before the page gets a turn. */
  sliceMs?: number;
}

function pageTurn(): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, 0));
}

/**
 * The cells a CSV text gives a sheet, read in slices that leave the page
 * answering, up to the rows and columns a sheet holds: a file of 200,000
 * rows would otherwise hold every app still for seconds and build a sheet
 * the grid was never meant to show. Rejects with an AbortError when the
 * signal aborts.
 */
export async function readCsvSheet(text: string, options: CsvReadOptions = {}): Promise<CsvSheet> {
  const { onProgress, signal, sliceMs = 12 } = options;
  const reader = new CsvReader(text);
  const cells: Record<string, Cell> = {};
  let widest = 0;
  let rows = 0;
  let cut = false;
  let sliceEnd = performance.now() + sliceMs;
  for (let record = reader.next(); record !== null; record = reader.next()) {
    if (rows === MAX_ROWS) {
      cut = true;
      break;
    }
    if (record.length > MAX_COLS) cut = true;
    const width = Math.min(record.length, MAX_COLS);
    widest = Math.max(widest, width);
    for (let c = 0; c < width; c++) {
      const field = record[c]!;
      if (field !== '') cells[cellKey(rows, c)] = { raw: field };
    }
    rows++;
    if ((rows & 63) === 0 && performance.now() >= sliceEnd) {
      onProgress?.(reader.position / text.length);
      await pageTurn();
      signal?.throwIfAborted();
      sliceEnd = performance.now() + sliceMs;
    }
  }
  signal?.throwIfAborted();
  onProgress?.(1);
  return { content: { cells, cols: Math.max(DEFAULT_COLS, widest), rows: Math.max(DEFAULT_ROWS, rows) }, cut };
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
