// Pivot tables: the grouping of a range's display texts by a definition, the
// table laid out as texts, and writing it into the sheet as static cells.
import { cellKey, columnLetters, parseRangeText, type CellRange } from './cellAddress';
import { readChartNumber } from './chart';
import { compareKeys } from './dataTools';
import { shortForm } from './numberText';
import type { Cell, PivotAgg, PivotDefinition, Sheet, ValueFilterOp } from './workbook';
import { MAX_COLS, MAX_ROWS } from './workbook';

export const AGG_LABELS: Record<PivotAgg, string> = { sum: 'Sum', count: 'Count', average: 'Average', min: 'Min', max: 'Max' };

export type Display = (row: number, col: number) => string;

export interface Measure {
  field: number;
  agg: PivotAgg;
}

export function pivotRange(def: Pick<PivotDefinition, 'range'>): CellRange | null {
  return /^[A-Za-z]+[0-9]+(:[A-Za-z]+[0-9]+)?$/.test(def.range.trim()) ? parseRangeText(def.range.trim()) : null;
}

export function fieldLabel(range: CellRange, hasHeader: boolean, field: number, display: Display): string {
  const text = hasHeader ? display(range.top, range.left + field).trim() : '';
  return text !== '' ? text : columnLetters(range.left + field);
}

export function measuresOf(def: PivotDefinition): Measure[] {
  return def.values && def.values.length > 0 ? def.values : [{ field: def.valueField, agg: def.agg }];
}

export function aggregate(agg: PivotAgg, values: number[]): number {
  if (agg === 'count') return values.length;
  if (values.length === 0) return 0;
  if (agg === 'sum') return values.reduce((a, b) => a + b, 0);
  if (agg === 'average') return values.reduce((a, b) => a + b, 0) / values.length;
  if (agg === 'min') return Math.min(...values);
  return Math.max(...values);
}

function compareTuples(a: string[], b: string[]): number {
  for (let i = 0; i < Math.max(a.length, b.length); i++) {
    const d = compareKeys(a[i] ?? '', b[i] ?? '');
    if (d !== 0) return d;
  }
  return 0;
}

function passesValueFilter(v: number, f: { op: ValueFilterOp; n1: number; n2?: number }): boolean {
  const lo = Math.min(f.n1, f.n2 ?? f.n1);
  const hi = Math.max(f.n1, f.n2 ?? f.n1);
  switch (f.op) {
    case 'gt': return v > f.n1;
    case 'ge': return v >= f.n1;
    case 'lt': return v < f.n1;
    case 'le': return v <= f.n1;
    case 'eq': return v === f.n1;
    case 'ne': return v !== f.n1;
    case 'between': return v >= lo && v <= hi;
    case 'notBetween': return v < lo || v > hi;
  }
}

export interface OutCell {
  text: string;
  bold?: true;
}

/** Every distinct text of a field over the range's data rows. */
export function fieldValues(def: PivotDefinition, field: number, display: Display): string[] {
  const r = pivotRange(def);
  if (!r) return [];
  const set = new Set<string>();
  for (let row = r.top + (def.hasHeader ? 1 : 0); row <= r.bottom; row++) set.add(display(row, r.left + field));
  return [...set].sort(compareKeys);
}

/** The table as rows of texts, or null when the range is not valid. */
export function pivotTable(def: PivotDefinition, display: Display): OutCell[][] | null {
  const r = pivotRange(def);
  if (!r) return null;
  const text = (row: number, field: number) => display(row, r.left + field);
  const label = (field: number) => fieldLabel(r, def.hasHeader, field, display);
  const measures = measuresOf(def);
  const mLabel = (m: Measure) => `${AGG_LABELS[m.agg]} of ${label(m.field)}`;
  const exclude = def.filterExclude ?? {};
  const labelFilters = def.labelFilters ?? {};

  const SEP = '\u0000';
  // per measure: rowKey -> colKey -> numbers
  const cells = measures.map(() => new Map<string, Map<string, number[]>>());
  const rowTuples = new Map<string, string[]>();
  const colTuples = new Map<string, string[]>();
  for (let row = r.top + (def.hasHeader ? 1 : 0); row <= r.bottom; row++) {
    let skip = false;
    for (const [f, list] of Object.entries(exclude)) if (list.includes(text(row, Number(f)))) skip = true;
    for (const [f, lf] of Object.entries(labelFilters)) {
      const t = text(row, Number(f)).toLowerCase();
      const q = lf.text.toLowerCase();
      if (q === '') continue;
      const ok =
        lf.op === 'contains' ? t.includes(q) : lf.op === 'notContains' ? !t.includes(q) : lf.op === 'beginsWith' ? t.startsWith(q) : lf.op === 'endsWith' ? t.endsWith(q) : t === q;
      if (!ok) skip = true;
    }
    if (skip) continue;
    const rt = def.rowFields.map((f) => text(row, f));
    const ct = def.colFields.map((f) => text(row, f));
    const rk = rt.join(SEP);
    const ck = ct.join(SEP);
    let any = false;
    measures.forEach((m, i) => {
      const n = readChartNumber(text(row, m.field));
      if (n === null) return;
      any = true;
      const byRow = cells[i]!;
      if (!byRow.has(rk)) byRow.set(rk, new Map());
      const byCol = byRow.get(rk)!;
      if (!byCol.has(ck)) byCol.set(ck, []);
      byCol.get(ck)!.push(n);
    });
    if (!any) continue;
    rowTuples.set(rk, rt);
    colTuples.set(ck, ct);
  }

  const first = measures[0]!;
  const numbersOf = (i: number, rk: string | null, ck: string | null, rows: string[], cols: string[]) => {
    const out: number[] = [];
    for (const rkey of rk === null ? rows : [rk]) {
      const byCol = cells[i]!.get(rkey);
      if (!byCol) continue;
      for (const ckey of ck === null ? cols : [ck]) out.push(...(byCol.get(ckey) ?? []));
    }
    return out;
  };
  const allRows = [...rowTuples.keys()];
  const allCols = [...colTuples.keys()];
  const order = (keys: string[], tuples: Map<string, string[]>, byValue: boolean | undefined, desc: boolean, total: (k: string) => number) => {
    const sorted = [...keys].sort((a, b) => {
      if (byValue) {
        const d = total(a) - total(b);
        if (d !== 0) return d;
      }
      return compareTuples(tuples.get(a)!, tuples.get(b)!);
    });
    return desc ? sorted.reverse() : sorted;
  };
  let rows = order(allRows, rowTuples, def.rowSortByValue, def.rowSort === 'desc', (k) => aggregate(first.agg, numbersOf(0, k, null, allRows, allCols)));
  let cols = order(allCols, colTuples, def.colSortByValue, def.colSort === 'desc', (k) => aggregate(first.agg, numbersOf(0, null, k, allRows, allCols)));
  if (def.rowValueFilter) {
    const f = def.rowValueFilter;
    rows = rows.filter((k) => passesValueFilter(aggregate(first.agg, numbersOf(0, k, null, allRows, allCols)), f));
  }
  if (def.colValueFilter) {
    const f = def.colValueFilter;
    cols = cols.filter((k) => passesValueFilter(aggregate(first.agg, numbersOf(0, null, k, allRows, allCols)), f));
  }

  const num = (n: number): OutCell => ({ text: shortForm(n) });
  const cellValue = (i: number, rk: string, ck: string): OutCell => {
    const list = cells[i]!.get(rk)?.get(ck);
    return list && list.length ? num(aggregate(measures[i]!.agg, list)) : { text: '' };
  };
  const rowHead = def.rowFields.length ? def.rowFields.map((f) => ({ text: label(f), bold: true as const })) : null;
  const out: OutCell[][] = [];

  for (const f of def.filterFields ?? []) {
    const all = fieldValues(def, f, display);
    const ex = new Set(exclude[String(f)] ?? []);
    const left = all.filter((v) => !ex.has(v));
    const state = ex.size === 0 ? '(All)' : left.length === 0 ? '(None)' : left.length === 1 ? (left[0] === '' ? '(blank)' : left[0]!) : '(Multiple Items)';
    out.push([{ text: label(f), bold: true }, { text: state }]);
  }
  if (out.length) out.push([]);

  const tupleText = (k: string, tuples: Map<string, string[]>) => tuples.get(k)!.join(' / ');
  const bold = (c: OutCell): OutCell => ({ ...c, bold: true });
  if (measures.length === 1) {
    const mlabel = mLabel(first);
    const header: OutCell[] = [...(rowHead ?? [{ text: mlabel, bold: true as const }])];
    for (const ck of cols) header.push({ text: def.colFields.length ? tupleText(ck, colTuples) : mlabel, bold: true });
    header.push({ text: 'Total', bold: true });
    out.push(header);
    for (const rk of rows) {
      const line: OutCell[] = def.rowFields.length ? rowTuples.get(rk)!.map((t) => ({ text: t })) : [{ text: mlabel }];
      for (const ck of cols) line.push(cellValue(0, rk, ck));
      line.push(bold(num(aggregate(first.agg, numbersOf(0, rk, null, rows, cols)))));
      out.push(line);
    }
    const total: OutCell[] = [{ text: 'Total', bold: true }];
    for (let i = 1; i < Math.max(1, def.rowFields.length); i++) total.push({ text: '', bold: true });
    for (const ck of cols) total.push(bold(num(aggregate(first.agg, numbersOf(0, null, ck, rows, cols)))));
    total.push(bold(num(aggregate(first.agg, numbersOf(0, null, null, rows, cols)))));
    out.push(total);
    return out;
  }

  const header: OutCell[] = [...(rowHead ?? [{ text: '', bold: true as const }])];
  if (def.colFields.length) {
    for (const ck of cols) for (const m of measures) header.push({ text: `${tupleText(ck, colTuples)} · ${mLabel(m)}`, bold: true });
    for (const m of measures) header.push({ text: `Total · ${mLabel(m)}`, bold: true });
  } else {
    for (const m of measures) header.push({ text: mLabel(m), bold: true });
  }
  out.push(header);
  for (const rk of rows) {
    const line: OutCell[] = def.rowFields.length ? rowTuples.get(rk)!.map((t) => ({ text: t })) : [{ text: '' }];
    if (def.colFields.length) {
      for (const ck of cols) measures.forEach((_, i) => line.push(cellValue(i, rk, ck)));
      measures.forEach((m, i) => line.push(bold(num(aggregate(m.agg, numbersOf(i, rk, null, rows, cols))))));
    } else {
      measures.forEach((m, i) => line.push(num(aggregate(m.agg, numbersOf(i, rk, null, rows, cols)))));
    }
    out.push(line);
  }
  const total: OutCell[] = [{ text: 'Total', bold: true }];
  for (let i = 1; i < Math.max(1, def.rowFields.length); i++) total.push({ text: '', bold: true });
  if (def.colFields.length) {
    for (const ck of cols) measures.forEach((m, i) => total.push(bold(num(aggregate(m.agg, numbersOf(i, null, ck, rows, cols))))));
  }
  measures.forEach((m, i) => total.push(bold(num(aggregate(m.agg, numbersOf(i, null, null, rows, cols))))));
  out.push(total);
  return out;
}

function clearArea(cells: Record<string, Cell>, def: PivotDefinition): void {
  if (!def.out) return;
  for (let r = 0; r < def.out.rows; r++) for (let c = 0; c < def.out.cols; c++) delete cells[cellKey(def.anchorRow + r, def.anchorCol + c)];
}

/** The sheet with the pivot (re)written at its anchor and its definition stored. */
export function writePivot(sheet: Sheet, def: PivotDefinition, display: Display): Sheet {
  const table = pivotTable(def, display);
  if (!table) return sheet;
  const cells = { ...sheet.cells };
  const old = sheet.pivots?.find((p) => p.id === def.id);
  if (old) clearArea(cells, old);
  clearArea(cells, def);
  let width = 0;
  table.forEach((line, r) => {
    width = Math.max(width, line.length);
    line.forEach((c, k) => {
      const key = cellKey(def.anchorRow + r, def.anchorCol + k);
      if (c.text === '') {
        delete cells[key];
        return;
      }
      const cell: Cell = { raw: c.text };
      if (c.bold) cell.bold = true;
      if (/^-?\d+(\.\d+)?$/.test(c.text)) cell.align = 'right';
      cells[key] = cell;
    });
  });
  const written: PivotDefinition = { ...def, out: { rows: table.length, cols: width } };
  const pivots = sheet.pivots ?? [];
  const exists = pivots.some((p) => p.id === def.id);
  return {
    ...sheet,
    cells,
    pivots: exists ? pivots.map((p) => (p.id === def.id ? written : p)) : [...pivots, written],
    rows: Math.min(MAX_ROWS, Math.max(sheet.rows, def.anchorRow + table.length)),
    cols: Math.min(MAX_COLS, Math.max(sheet.cols, def.anchorCol + width)),
  };
}

export function pivotCovers(def: PivotDefinition, row: number, col: number): boolean {
  const out = def.out ?? { rows: 1, cols: 1 };
  return row >= def.anchorRow && row < def.anchorRow + out.rows && col >= def.anchorCol && col < def.anchorCol + out.cols;
}

/** The sheet without the pivots whose output covers the cell, their cells cleared. */
export function deletePivotsAt(sheet: Sheet, row: number, col: number): Sheet {
  const gone = (sheet.pivots ?? []).filter((p) => pivotCovers(p, row, col));
  if (!gone.length) return sheet;
  const cells = { ...sheet.cells };
  for (const p of gone) clearArea(cells, p);
  const pivots = (sheet.pivots ?? []).filter((p) => !gone.includes(p));
  const next: Sheet = { ...sheet, cells, pivots };
  if (!pivots.length) delete next.pivots;
  return next;
}

/** A "▾" of a written pivot in the grid: at a cell, for a field of the report filter or the rows. */
export interface PivotButton {
  row: number;
  col: number;
  field: number;
  area: 'filterFields' | 'rowFields';
}

/**
 * Where a written pivot shows its "▾" buttons: the state cell of each report
 * filter (the filters' rows come first, then a blank row) and the header
 * cell of each row field.
 */
export function pivotButtons(def: PivotDefinition): PivotButton[] {
  if (!def.out || def.out.rows === 0) return [];
  const filters = def.filterFields ?? [];
  const out: PivotButton[] = filters.map((field, i) => ({ row: def.anchorRow + i, col: def.anchorCol + 1, field, area: 'filterFields' }));
  const header = def.anchorRow + filters.length + (filters.length ? 1 : 0);
  def.rowFields.forEach((field, k) => out.push({ row: header, col: def.anchorCol + k, field, area: 'rowFields' }));
  return out;
}
