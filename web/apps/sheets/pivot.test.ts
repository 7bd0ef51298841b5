import { describe, expect, it } from 'vitest';
import { deletePivotsAt, pivotButtons, pivotTable, writePivot } from './pivot';
import type { PivotDefinition, Sheet } from './workbook';

const DATA = [
  ['Region', 'Product', 'Sales'],
  ['North', 'Pens', '10'],
  ['South', 'Pens', '5'],
  ['North', 'Ink', '$1,000'],
  ['South', 'Ink', 'n/a'],
  ['East', 'Pens', '(2)'],
];
const display = (r: number, c: number) => DATA[r]?.[c] ?? '';

const base: PivotDefinition = { id: 'p', range: 'A1:C6', hasHeader: true, rowFields: [0], colFields: [], valueField: 2, agg: 'sum', anchorRow: 0, anchorCol: 4 };
const texts = (def: Partial<PivotDefinition>) => pivotTable({ ...base, ...def }, display)?.map((line) => line.map((c) => c.text)) ?? null;

describe('pivotTable', () => {
  it.each<[string, Partial<PivotDefinition>, string[][] | null]>([
    ['sum by region, labels ascending, negatives in parentheses', {}, [['Region', 'Sum of Sales', 'Total'], ['East', '-2', '-2'], ['North', '1010', '1010'], ['South', '5', '5'], ['Total', '1013', '1013']]],
    ['count counts numeric entries only', { agg: 'count' }, [['Region', 'Count of Sales', 'Total'], ['East', '1', '1'], ['North', '2', '2'], ['South', '1', '1'], ['Total', '4', '4']]],
    ['by value descending', { rowSortByValue: true, rowSort: 'desc' }, [['Region', 'Sum of Sales', 'Total'], ['North', '1010', '1010'], ['South', '5', '5'], ['East', '-2', '-2'], ['Total', '1013', '1013']]],
    [
      'rows and columns',
      { colFields: [1] },
      [['Region', 'Ink', 'Pens', 'Total'], ['East', '', '-2', '-2'], ['North', '1000', '10', '1010'], ['South', '', '5', '5'], ['Total', '1000', '13', '1013']],
    ],
    ['no row field: the measure label', { rowFields: [] }, [['Sum of Sales', 'Sum of Sales', 'Total'], ['Sum of Sales', '1013', '1013'], ['Total', '1013', '1013']]],
    ['value filter on row totals', { rowValueFilter: { op: 'between', n1: 10, n2: 0 } }, [['Region', 'Sum of Sales', 'Total'], ['South', '5', '5'], ['Total', '5', '5']]],
    ['label filter', { labelFilters: { '0': { op: 'beginsWith', text: 'SO' } } }, [['Region', 'Sum of Sales', 'Total'], ['South', '5', '5'], ['Total', '5', '5']]],
    [
      'two measures',
      { values: [{ field: 2, agg: 'sum' }, { field: 2, agg: 'max' }] },
      [['Region', 'Sum of Sales', 'Max of Sales'], ['East', '-2', '-2'], ['North', '1010', '1000'], ['South', '5', '5'], ['Total', '1013', '1000']],
    ],
    [
      'a report filter excluding every value shows (None) and an empty table',
      { filterFields: [1], filterExclude: { '1': ['Ink', 'Pens'] } },
      [['Product', '(None)'], [], ['Region', 'Total'], ['Total', '0']],
    ],
    ['a report filter with one value left', { filterFields: [1], filterExclude: { '1': ['Ink'] }, rowFields: [] }, [['Product', 'Pens'], [], ['Sum of Sales', 'Sum of Sales', 'Total'], ['Sum of Sales', '13', '13'], ['Total', '13', '13']]],
    ['an invalid range writes nothing', { range: 'A1:' }, null],
  ])('%s', (_name, def, expected) => {
    expect(texts(def)).toEqual(expected);
  });

  it('a value field of texts only, with count, writes the header and a total of 0', () => {
    expect(texts({ valueField: 1, agg: 'count' })).toEqual([['Region', 'Total'], ['Total', '0']]);
  });
});

describe('writing pivots', () => {
  const sheet: Sheet = { id: 's', name: 'S', rows: 6, cols: 4, cells: { E9: { raw: 'stays' } } };
  it('writes bold headers and totals, numbers right-aligned, and records its size', () => {
    const next = writePivot(sheet, base, display);
    expect(next.cells.E1).toEqual({ raw: 'Region', bold: true });
    expect(next.cells.F3).toEqual({ raw: '1010', align: 'right' });
    expect(next.cells.G5).toEqual({ raw: '1013', bold: true, align: 'right' });
    expect(next.pivots![0]!.out).toEqual({ rows: 5, cols: 3 });
    expect([next.rows, next.cols]).toEqual([6, 7]);
    const smaller = writePivot(next, { ...base, labelFilters: { '0': { op: 'equals', text: 'east' } } }, display);
    expect(Object.keys(smaller.cells).sort()).toEqual(['E1', 'E2', 'E3', 'E9', 'F1', 'F2', 'F3', 'G1', 'G2', 'G3']);
    const gone = deletePivotsAt(smaller, 1, 6);
    expect(gone.cells).toEqual({ E9: { raw: 'stays' } });
    expect(gone.pivots).toBeUndefined();
  });
});

describe('the "▾" buttons of a written pivot', () => {
  it.each<[string, Partial<PivotDefinition>, [string, string][]]>([
    ['one row field: its header cell', {}, [['E1', 'Region']]],
    ['two row fields under a report filter: the filter state cell, then both headers', { rowFields: [0, 1], filterFields: [1] }, [['F1', '(All)'], ['E3', 'Region'], ['F3', 'Product']]],
    ['no row field: none', { rowFields: [] }, []],
  ])('%s', (_name, def, expected) => {
    const sheet = writePivot({ id: 's', name: 'S', rows: 10, cols: 10, cells: {} }, { ...base, ...def }, display);
    const written = sheet.pivots![0]!;
    const cellKeyOf = (r: number, c: number) => String.fromCharCode(65 + c) + String(r + 1);
    expect(pivotButtons(written).map((b) => [cellKeyOf(b.row, b.col), sheet.cells[cellKeyOf(b.row, b.col)]?.raw])).toEqual(expected);
  });

  it('shows none before the pivot is written', () => {
    expect(pivotButtons(base)).toEqual([]);
  });
});
