// The .owsheet file: the workbook as JSON, and the reader that turns any
// parsed JSON into a valid workbook, keeping what it can use field by field.
import { canonicalCellKey, cellKey, parseCellKey, parseRangeText } from './cellAddress';
import { isHttpUrl } from './valueFormats';
import {
  CELL_FORMATS, DEFAULT_COLS, DEFAULT_ROWS, MAX_COLS, MAX_ROWS, newObjectId, newSheetId, newWorkbook,
  type Cell, type CellBorders, type ChartObject, type PivotAgg, type PivotDefinition, type Sheet, type SheetFilter,
  type SheetObject, type TextObject, type Workbook,
} from './workbook';

type Json = Record<string, unknown>;

function isObject(v: unknown): v is Json {
  return typeof v === 'object' && v !== null && !Array.isArray(v);
}

function isNumber(v: unknown): v is number {
  return typeof v === 'number' && Number.isFinite(v);
}

const HEX_COLOUR = /^#(?:[0-9a-fA-F]{3}|[0-9a-fA-F]{6}|[0-9a-fA-F]{8})$/;

export function isHexColour(v: unknown): v is string {
  return typeof v === 'string' && HEX_COLOUR.test(v);
}

const FORMATS = new Set<string>(CELL_FORMATS);

function readCell(v: Json): Cell | null {
  const cell: Cell = { raw: typeof v.raw === 'string' ? v.raw : '' };
  for (const flag of ['bold', 'italic', 'underline', 'strike', 'wrap'] as const) {
    if (v[flag] === true) cell[flag] = true;
  }
  if (v.align === 'left' || v.align === 'center' || v.align === 'right') cell.align = v.align;
  if (v.valign === 'top' || v.valign === 'bottom') cell.valign = v.valign;
  if (typeof v.format === 'string' && FORMATS.has(v.format) && v.format !== 'general') cell.format = v.format as Cell['format'] & string;
  if (isNumber(v.fontSize) && v.fontSize >= 6 && v.fontSize <= 96) {
    const size = Math.round(v.fontSize);
    if (size !== 12) cell.fontSize = size;
  }
  if (isNumber(v.decimals) && v.decimals >= 0 && v.decimals <= 10) cell.decimals = Math.round(v.decimals);
  if (typeof v.thousands === 'boolean') cell.thousands = v.thousands;
  if (typeof v.link === 'string' && isHttpUrl(v.link.trim())) cell.link = v.link.trim();
  if (isHexColour(v.bg)) cell.bg = v.bg;
  if (isHexColour(v.color)) cell.color = v.color;
  if (isObject(v.borders)) {
    const borders: CellBorders = {};
    for (const side of ['top', 'right', 'bottom', 'left'] as const) if (v.borders[side] === true) borders[side] = true;
    if (Object.keys(borders).length > 0) cell.borders = borders;
  }
  return Object.keys(cell).length === 1 && cell.raw === '' ? null : cell;
}

function readCells(v: unknown): Record<string, Cell> {
  const cells: Record<string, Cell> = {};
  if (!isObject(v)) return cells;
  for (const [key, value] of Object.entries(v)) {
    const canonical = canonicalCellKey(key);
    if (canonical === null || !isObject(value) || canonical in cells) continue;
    const cell = readCell(value);
    if (cell !== null) cells[canonical] = cell;
  }
  return cells;
}

function readMerges(v: unknown, cols: number, rows: number): string[] {
  if (!Array.isArray(v)) return [];
  const taken = new Set<string>();
  const out: string[] = [];
  for (const item of v) {
    if (typeof item !== 'string') continue;
    const parts = item.split(':');
    if (parts.length !== 2) continue;
    const a = parseCellKey(parts[0]!);
    const b = parseCellKey(parts[1]!);
    if (!a || !b) continue;
    const top = Math.min(a.row, b.row);
    const bottom = Math.max(a.row, b.row);
    const left = Math.min(a.col, b.col);
    const right = Math.max(a.col, b.col);
    if (bottom > rows - 1 || right > cols - 1 || (top === bottom && left === right)) continue;
    const covered: string[] = [];
    for (let r = top; r <= bottom; r++) for (let c = left; c <= right; c++) covered.push(`${r}:${c}`);
    if (covered.some((k) => taken.has(k))) continue;
    for (const k of covered) taken.add(k);
    out.push(`${cellKey(top, left)}:${cellKey(bottom, right)}`);
  }
  return out;
}

function readFilter(v: unknown, cols: number, rows: number): SheetFilter | undefined {
  if (!isObject(v) || !isNumber(v.row) || v.row < 0 || v.row > rows - 1) return undefined;
  if (!isNumber(v.minCol) || !isNumber(v.maxCol)) return undefined;
  const minCol = Math.max(0, Math.round(Math.min(v.minCol, v.maxCol)));
  const maxCol = Math.min(cols - 1, Math.round(Math.max(v.minCol, v.maxCol)));
  if (minCol > maxCol) return undefined;
  const filter: SheetFilter = { row: Math.round(v.row), minCol, maxCol };
  if (isObject(v.excluded)) {
    const excluded: Record<string, string[]> = {};
    for (const [key, list] of Object.entries(v.excluded)) {
      if (!/^\d+$/.test(key) || !Array.isArray(list)) continue;
      const col = Number(key);
      if (col < minCol || col > maxCol) continue;
      const texts = list.filter((t): t is string => typeof t === 'string');
      if (texts.length > 0) excluded[String(col)] = texts;
    }
    if (Object.keys(excluded).length > 0) filter.excluded = excluded;
  }
  return filter;
}

function isRangeText(v: unknown): v is string {
  return typeof v === 'string' && parseRangeText(v.trim()) !== null;
}

function clampSize(v: unknown, fallback: number): number {
  return isNumber(v) ? Math.min(20000, Math.max(24, v)) : fallback;
}

const OBJECT_DEFAULTS = { text: { w: 160, h: 48 }, image: { w: 360, h: 360 }, chart: { w: 360, h: 240 } } as const;

function readObject(v: unknown): SheetObject | null {
  if (!isObject(v)) return null;
  const type = v.type;
  if (type !== 'text' && type !== 'image' && type !== 'chart') return null;
  const base = {
    id: typeof v.id === 'string' && v.id !== '' ? v.id : newObjectId('obj'),
    x: isNumber(v.x) ? Math.max(0, v.x) : 0,
    y: isNumber(v.y) ? Math.max(0, v.y) : 0,
    w: clampSize(v.w, OBJECT_DEFAULTS[type].w),
    h: clampSize(v.h, OBJECT_DEFAULTS[type].h),
  };
  if (type === 'image') {
    return typeof v.src === 'string' && v.src.startsWith('data:image/') ? { ...base, type, src: v.src } : null;
  }
  if (type === 'chart') {
    if (!isRangeText(v.range)) return null;
    const chartType = v.chartType === 'line' || v.chartType === 'pie' || v.chartType === 'area' ? v.chartType : 'bar';
    const chart: ChartObject = { ...base, type, chartType, range: v.range.trim(), hasHeader: v.hasHeader !== false };
    if (typeof v.title === 'string' && v.title.trim() !== '') chart.title = v.title.slice(0, 200);
    return chart;
  }
  const text: TextObject = {
    ...base,
    type,
    text: typeof v.text === 'string' ? v.text : '',
    fontSize: isNumber(v.fontSize) && v.fontSize >= 6 && v.fontSize <= 200 ? Math.round(v.fontSize) : 14,
    align: v.align === 'center' || v.align === 'right' ? v.align : 'left',
    color: isHexColour(v.color) ? v.color : '#1f2937',
  };
  if (v.bold === true) text.bold = true;
  if (v.italic === true) text.italic = true;
  return text;
}

const AGGS = new Set<string>(['sum', 'count', 'average', 'min', 'max']);
const LABEL_OPS = new Set<string>(['contains', 'notContains', 'beginsWith', 'endsWith', 'equals']);
const VALUE_OPS = new Set<string>(['gt', 'ge', 'lt', 'le', 'eq', 'ne', 'between', 'notBetween']);

function isWhole(v: unknown, lo: number, hi: number): v is number {
  return isNumber(v) && Number.isInteger(v) && v >= lo && v <= hi;
}

function fieldList(v: unknown): number[] | null {
  return Array.isArray(v) ? v.filter((x): x is number => isWhole(x, 0, 1000)) : null;
}

function readValueFilter(v: unknown): PivotDefinition['rowValueFilter'] {
  if (!isObject(v) || typeof v.op !== 'string' || !VALUE_OPS.has(v.op) || !isNumber(v.n1)) return undefined;
  const f: NonNullable<PivotDefinition['rowValueFilter']> = { op: v.op as NonNullable<PivotDefinition['rowValueFilter']>['op'], n1: v.n1 };
  if (isNumber(v.n2)) f.n2 = v.n2;
  return f;
}

function readPivot(v: unknown): PivotDefinition | null {
  if (!isObject(v) || !isRangeText(v.range)) return null;
  const p: PivotDefinition = {
    id: typeof v.id === 'string' && v.id !== '' ? v.id : newObjectId('pivot'),
    range: v.range.trim(),
    hasHeader: typeof v.hasHeader === 'boolean' ? v.hasHeader : true,
    rowFields: fieldList(v.rowFields) ?? [],
    colFields: fieldList(v.colFields) ?? [],
    valueField: isWhole(v.valueField, 0, 1000) ? v.valueField : 0,
    agg: typeof v.agg === 'string' && AGGS.has(v.agg) ? (v.agg as PivotAgg) : 'sum',
    anchorRow: isWhole(v.anchorRow, 0, 100000) ? v.anchorRow : 0,
    anchorCol: isWhole(v.anchorCol, 0, 100000) ? v.anchorCol : 0,
  };
  const filterFields = fieldList(v.filterFields);
  if (filterFields !== null) p.filterFields = filterFields;
  if (Array.isArray(v.values)) {
    const values = v.values
      .filter((x): x is Json => isObject(x) && isWhole(x.field, 0, 1000))
      .map((x) => ({ field: x.field as number, agg: typeof x.agg === 'string' && AGGS.has(x.agg) ? (x.agg as PivotAgg) : 'sum' as PivotAgg }));
    if (values.length > 0) p.values = values;
  }
  if (v.rowSort === 'asc' || v.rowSort === 'desc') p.rowSort = v.rowSort;
  if (v.colSort === 'asc' || v.colSort === 'desc') p.colSort = v.colSort;
  if (v.rowSortByValue === true) p.rowSortByValue = true;
  if (v.colSortByValue === true) p.colSortByValue = true;
  if (isObject(v.labelFilters)) {
    const filters: NonNullable<PivotDefinition['labelFilters']> = {};
    for (const [key, f] of Object.entries(v.labelFilters)) {
      if (!isObject(f) || typeof f.op !== 'string' || !LABEL_OPS.has(f.op)) continue;
      if (typeof f.text !== 'string' || f.text === '' || f.text.length > 200) continue;
      filters[key] = { op: f.op as NonNullable<PivotDefinition['labelFilters']>[string]['op'], text: f.text };
    }
    if (Object.keys(filters).length > 0) p.labelFilters = filters;
  }
  const rowValueFilter = readValueFilter(v.rowValueFilter);
  if (rowValueFilter) p.rowValueFilter = rowValueFilter;
  const colValueFilter = readValueFilter(v.colValueFilter);
  if (colValueFilter) p.colValueFilter = colValueFilter;
  if (isObject(v.filterExclude)) {
    const exclude: Record<string, string[]> = {};
    for (const [key, list] of Object.entries(v.filterExclude)) {
      if (Array.isArray(list)) exclude[key] = list.filter((t): t is string => typeof t === 'string');
    }
    if (Object.keys(exclude).length > 0) p.filterExclude = exclude;
  }
  if (isObject(v.out) && isWhole(v.out.rows, 1, 100000) && isWhole(v.out.cols, 1, 100000)) {
    p.out = { rows: v.out.rows, cols: v.out.cols };
  }
  return p;
}

function readSheet(v: unknown, defaultName: string): Sheet {
  const s: Json = isObject(v) ? v : {};
  const cols = typeof s.cols === 'number' ? readBound(s.cols, DEFAULT_COLS, MAX_COLS) : DEFAULT_COLS;
  const rows = typeof s.rows === 'number' ? readBound(s.rows, DEFAULT_ROWS, MAX_ROWS) : DEFAULT_ROWS;
  const sheet: Sheet = {
    id: typeof s.id === 'string' && s.id !== '' ? s.id : newSheetId(),
    name: typeof s.name === 'string' && s.name.trim() !== '' ? s.name : defaultName,
    cols,
    rows,
    cells: readCells(s.cells),
  };
  if (isHexColour(s.color)) sheet.color = s.color;
  const merges = readMerges(s.merges, cols, rows);
  if (merges.length > 0) sheet.merges = merges;
  const filter = readFilter(s.filter, cols, rows);
  if (filter) sheet.filter = filter;
  const objects = Array.isArray(s.objects) ? s.objects.map(readObject).filter((o): o is SheetObject => o !== null) : [];
  if (objects.length > 0) sheet.objects = objects;
  const pivots = Array.isArray(s.pivots) ? s.pivots.map(readPivot).filter((p): p is PivotDefinition => p !== null) : [];
  if (pivots.length > 0) sheet.pivots = pivots;
  return sheet;
}

/** A count greater than 0, whole, capped; else the default. */
function readBound(v: number, fallback: number, cap: number): number {
  if (!(v > 0)) return fallback;
  return Math.min(cap, Math.max(1, Math.floor(v)));
}

/** Turns any parsed JSON value into a valid workbook; never fails. */
export function sanitizeWorkbook(value: unknown): Workbook {
  if (isObject(value) && Array.isArray(value.sheets) && value.sheets.length > 0) {
    const seen = new Set<string>();
    const sheets = value.sheets.map((s, i) => {
      const sheet = readSheet(s, `Sheet${i + 1}`);
      // Two tabs with one id could not be told apart.
      if (seen.has(sheet.id)) sheet.id = newSheetId();
      seen.add(sheet.id);
      return sheet;
    });
    const active = typeof value.activeId === 'string' && sheets.some((s) => s.id === value.activeId) ? value.activeId : sheets[0]!.id;
    return { sheets, activeId: active };
  }
  if (isObject(value) && ('cells' in value || 'cols' in value || 'rows' in value)) {
    const sheet = readSheet(value, 'Sheet1');
    return { sheets: [sheet], activeId: sheet.id };
  }
  return newWorkbook();
}

/** The file's text: the workbook as JSON with two-space indentation. */
export function serializeWorkbook(workbook: Workbook): string {
  return JSON.stringify({ sheets: workbook.sheets, activeId: workbook.activeId }, null, 2);
}

/** Appends ".owsheet" to a name without a known extension. */
export function completeFileName(name: string): string {
  return /\.(owsheet|json|csv)$/i.test(name) ? name : `${name}.owsheet`;
}

export function isCsvName(name: string): boolean {
  return /\.csv$/i.test(name);
}

/** The document name without its extension, or "Sheet" when nothing is left. */
export function csvExportName(documentName: string): string {
  const base = documentName.replace(/\.(owsheet|json|csv)$/i, '');
  return `${base === '' ? 'Sheet' : base}.csv`;
}
