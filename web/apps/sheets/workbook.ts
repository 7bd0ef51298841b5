// The in-memory workbook. Plain JSON-shaped records: what is in memory is
// what the file holds, field for field.

export const CELL_FORMATS = [
  'general', 'number', 'integer', 'decimal', 'currency', 'percent', 'date', 'time', 'datetime', 'boolean', 'text',
] as const;
export type CellFormat = (typeof CELL_FORMATS)[number];

export const FORMAT_LABELS: Record<CellFormat, string> = {
  general: 'General',
  number: 'Number',
  integer: 'Integer',
  decimal: 'Decimal',
  currency: 'Currency',
  percent: 'Percent',
  date: 'Date',
  time: 'Time',
  datetime: 'Date & Time',
  boolean: 'Boolean',
  text: 'Text',
};

export type HorizontalAlign = 'left' | 'center' | 'right';
export type VerticalAlign = 'top' | 'middle' | 'bottom';

export interface CellBorders {
  top?: true;
  right?: true;
  bottom?: true;
  left?: true;
}

/** Every field but `raw` is absent when it has its default. */
export interface Cell {
  raw: string;
  bold?: true;
  italic?: true;
  underline?: true;
  strike?: true;
  wrap?: true;
  align?: HorizontalAlign;
  valign?: 'top' | 'bottom';
  fontSize?: number;
  format?: Exclude<CellFormat, 'general'>;
  decimals?: number;
  thousands?: boolean;
  link?: string;
  bg?: string;
  color?: string;
  borders?: CellBorders;
}

export interface SheetFilter {
  row: number;
  minCol: number;
  maxCol: number;
  excluded?: Record<string, string[]>;
}

interface ObjectBase {
  id: string;
  x: number;
  y: number;
  w: number;
  h: number;
}

export interface TextObject extends ObjectBase {
  type: 'text';
  text: string;
  fontSize: number;
  bold?: true;
  italic?: true;
  align: HorizontalAlign;
  color: string;
}

export interface ImageObject extends ObjectBase {
  type: 'image';
  src: string;
}

export type ChartType = 'bar' | 'line' | 'pie' | 'area';

export interface ChartObject extends ObjectBase {
  type: 'chart';
  chartType: ChartType;
  range: string;
  hasHeader: boolean;
  title?: string;
}

export type SheetObject = TextObject | ImageObject | ChartObject;

export type PivotAgg = 'sum' | 'count' | 'average' | 'min' | 'max';
export type LabelFilterOp = 'contains' | 'notContains' | 'beginsWith' | 'endsWith' | 'equals';
export type ValueFilterOp = 'gt' | 'ge' | 'lt' | 'le' | 'eq' | 'ne' | 'between' | 'notBetween';

export interface PivotDefinition {
  id: string;
  range: string;
  hasHeader: boolean;
  rowFields: number[];
  colFields: number[];
  filterFields?: number[];
  valueField: number;
  agg: PivotAgg;
  values?: { field: number; agg: PivotAgg }[];
  anchorRow: number;
  anchorCol: number;
  rowSort?: 'asc' | 'desc';
  colSort?: 'asc' | 'desc';
  rowSortByValue?: true;
  colSortByValue?: true;
  labelFilters?: Record<string, { op: LabelFilterOp; text: string }>;
  rowValueFilter?: { op: ValueFilterOp; n1: number; n2?: number };
  colValueFilter?: { op: ValueFilterOp; n1: number; n2?: number };
  filterExclude?: Record<string, string[]>;
  out?: { rows: number; cols: number };
}

export interface Sheet {
  id: string;
  name: string;
  color?: string;
  cols: number;
  rows: number;
  cells: Record<string, Cell>;
  merges?: string[];
  filter?: SheetFilter;
  objects?: SheetObject[];
  pivots?: PivotDefinition[];
}

export interface Workbook {
  sheets: Sheet[];
  activeId: string;
}

export const DEFAULT_COLS = 26;
export const DEFAULT_ROWS = 50;
export const MAX_COLS = 256;
export const MAX_ROWS = 4096;

let sheetCounter = 0;

/** "s", the time in base 36, "-", and a counter that counts up per page load. */
export function newSheetId(): string {
  sheetCounter += 1;
  return `s${Date.now().toString(36)}-${sheetCounter}`;
}

let objectCounter = 0;

/** prefix-UUID, or prefix-counter where the page offers no random UUID. */
export function newObjectId(prefix: string): string {
  const uuid = globalThis.crypto?.randomUUID?.();
  if (uuid) return `${prefix}-${uuid}`;
  objectCounter += 1;
  return `${prefix}-${objectCounter}`;
}

export function newSheet(name: string): Sheet {
  return { id: newSheetId(), name, cols: DEFAULT_COLS, rows: DEFAULT_ROWS, cells: {} };
}

export function newWorkbook(): Workbook {
  const sheet = newSheet('Sheet1');
  return { sheets: [sheet], activeId: sheet.id };
}

export function activeSheet(workbook: Workbook): Sheet {
  return workbook.sheets.find((s) => s.id === workbook.activeId) ?? workbook.sheets[0]!;
}

/** A cell with nothing in it is not stored. */
export function isEmptyCell(cell: Cell): boolean {
  for (const key in cell) {
    if (key !== 'raw') return false;
  }
  return cell.raw === '';
}

// Typing into a cell changes its sheet's cell record in place: copying a
// record of a hundred thousand cells for every keystroke would cost more
// than recalculating the workbook. Each record keeps a log of the keys so
// changed, which lets the formula engine update only those cells. Undo
// keeps the cell before and after and writes it back the same way.

/** One in-place write: the key, whether it was stored before, and the cell after (null: removed). */
export interface CellWrite {
  key: string;
  had: boolean;
  cell: Cell | null;
}

interface CellLog {
  /** Writes dropped from the front of `writes`. */
  base: number;
  writes: CellWrite[];
}

/** Writes kept per record; a reader further behind rebuilds from the record. */
const LOG_LIMIT = 2048;
const cellLogs = new WeakMap<object, CellLog>();

/** Puts (or with null removes) one cell of a record in place, logging the write. */
export function writeCellInPlace(cells: Record<string, Cell>, key: string, cell: Cell | null): void {
  const had = Object.prototype.hasOwnProperty.call(cells, key);
  if (cell === null) {
    if (!had) return;
    delete cells[key];
  } else {
    cells[key] = cell;
  }
  let log = cellLogs.get(cells);
  if (log === undefined) {
    log = { base: 0, writes: [] };
    cellLogs.set(cells, log);
  }
  log.writes.push({ key, had, cell });
  if (log.writes.length > LOG_LIMIT) {
    const drop = log.writes.length - LOG_LIMIT / 2;
    log.writes.splice(0, drop);
    log.base += drop;
  }
}

/** How many in-place writes a record has had. */
export function cellsVersion(cells: Readonly<Record<string, Cell>>): number {
  const log = cellLogs.get(cells);
  return log === undefined ? 0 : log.base + log.writes.length;
}

/** The in-place writes after `version`, in order; null when the log no longer reaches back that far. */
export function cellWritesSince(cells: Readonly<Record<string, Cell>>, version: number): readonly CellWrite[] | null {
  const log = cellLogs.get(cells);
  if (log === undefined) return version === 0 ? [] : null;
  if (version < log.base) return null;
  return log.writes.slice(version - log.base);
}
