import { describe, expect, it } from 'vitest';
import { newTable, type Merge, type TableElement } from './model';
import {
  addColumn, addRow, cellLayout, clearRangeText, deleteColumns, deleteRows, mergeRange, pasteTsv, rangeToTsv, resizeColumn, setRangeColour, unmergeAt,
} from './tableOps';

function table(rows: number, cols: number, merges: Merge[] = [], fill = true): TableElement {
  const t = { ...newTable(1, 1), rows, cols, merges, colFractions: Array.from({ length: cols }, () => 1 / cols) };
  t.cells = Array.from({ length: rows }, (_, r) => Array.from({ length: cols }, (_, c) => ({ text: fill ? `${r}${c}` : '' })));
  return t;
}

const texts = (t: TableElement) => t.cells.map((row) => row.map((c) => c.text));
const range = (r0: number, c0: number, r1: number, c1: number) => ({ r0, c0, r1, c1 });
const close = (values: number[]) => values.map((v) => Math.round(v * 1e6) / 1e6);

describe('rows', () => {
  it.each<[string, TableElement, ReturnType<typeof range> | null, string[][], Merge[]]>([
    ['after the range, moving merges below and growing merges across',
      table(3, 2, [{ r: 0, c: 0, rowSpan: 2, colSpan: 1 }, { r: 2, c: 0, rowSpan: 1, colSpan: 2 }]), range(0, 1, 0, 1),
      [['00', '01'], ['', ''], ['10', '11'], ['20', '21']],
      [{ r: 0, c: 0, rowSpan: 3, colSpan: 1 }, { r: 3, c: 0, rowSpan: 1, colSpan: 2 }]],
    ['at the end without a range', table(2, 1), null, [['00'], ['10'], ['']], []],
  ])('adds a row %s', (_what, t, r, expectedTexts, merges) => {
    const next = addRow(t, r);
    expect(texts(next)).toEqual(expectedTexts);
    expect(next.merges).toEqual(merges);
    expect(next.rows).toBe(expectedTexts.length);
  });

  it('adds no row past 50', () => {
    const t = table(50, 1);
    expect(addRow(t, null)).toBe(t);
  });

  it.each<[string, TableElement, ReturnType<typeof range> | null, string[][], Merge[]]>([
    ['the last row without a range', table(3, 1), null, [['00'], ['10']], []],
    ['three selected rows of three, leaving one', table(3, 1), range(0, 0, 2, 0), [['00']], []],
    ['a row inside a merge, shrinking it', table(4, 1, [{ r: 0, c: 0, rowSpan: 3, colSpan: 1 }]), range(1, 0, 1, 0), [['00'], ['20'], ['30']],
      [{ r: 0, c: 0, rowSpan: 2, colSpan: 1 }]],
    ['a row above a merge, moving it up', table(4, 2, [{ r: 2, c: 0, rowSpan: 2, colSpan: 2 }]), range(0, 0, 0, 0), [['10', '11'], ['20', '21'], ['30', '31']],
      [{ r: 1, c: 0, rowSpan: 2, colSpan: 2 }]],
    ['the top row of a two-row merge, dropping it', table(3, 1, [{ r: 1, c: 0, rowSpan: 2, colSpan: 1 }]), range(1, 0, 1, 0), [['00'], ['20']], []],
  ])('deletes %s', (_what, t, r, expectedTexts, merges) => {
    const next = deleteRows(t, r);
    expect(texts(next)).toEqual(expectedTexts);
    expect(next.merges).toEqual(merges);
  });
});

describe('columns', () => {
  it('adds a column with a share of 1 / old count, then scales all back to 1', () => {
    const t = { ...table(1, 2), colFractions: [0.75, 0.25] };
    const next = addColumn(t, range(0, 0, 0, 0));
    expect(texts(next)).toEqual([['00', '', '01']]);
    // 0.75, 0.5, 0.25 scaled by 1.5
    expect(close(next.colFractions)).toEqual(close([0.5, 1 / 3, 1 / 6]));
  });

  it('deletes the range columns, rescaling the rest and shrinking merges', () => {
    const t = { ...table(2, 3, [{ r: 0, c: 0, rowSpan: 2, colSpan: 3 }]), colFractions: [0.5, 0.25, 0.25] };
    const next = deleteColumns(t, range(0, 1, 1, 1));
    expect(texts(next)).toEqual([['00', '02'], ['10', '12']]);
    expect(close(next.colFractions)).toEqual(close([2 / 3, 1 / 3]));
    expect(next.merges).toEqual([{ r: 0, c: 0, rowSpan: 2, colSpan: 2 }]);
    expect(deleteColumns(table(2, 1), null).cols).toBe(1);
  });
});

describe('merging', () => {
  it('removes merges the range touches and makes the range one merge', () => {
    const t = table(5, 5, [{ r: 0, c: 0, rowSpan: 2, colSpan: 1 }, { r: 2, c: 2, rowSpan: 2, colSpan: 2 }, { r: 4, c: 0, rowSpan: 1, colSpan: 2 }]);
    const next = mergeRange(t, range(2, 2, 1, 1));
    expect(next.merges).toEqual([{ r: 0, c: 0, rowSpan: 2, colSpan: 1 }, { r: 4, c: 0, rowSpan: 1, colSpan: 2 }, { r: 1, c: 1, rowSpan: 2, colSpan: 2 }]);
    expect(mergeRange(t, range(1, 1, 1, 1))).toBe(t);
  });

  it('unmerges the merge holding the cell', () => {
    const t = table(3, 3, [{ r: 0, c: 0, rowSpan: 2, colSpan: 2 }]);
    expect(unmergeAt(t, 1, 1).merges).toEqual([]);
    expect(unmergeAt(t, 2, 2)).toBe(t);
  });

  it('draws a merge as one spanning cell and hides the cells it covers', () => {
    const layout = cellLayout(table(2, 3, [{ r: 0, c: 1, rowSpan: 2, colSpan: 2 }]));
    expect(layout.map((row) => row.map((l) => (l.hidden ? '-' : `${l.rowSpan}x${l.colSpan}`)))).toEqual([['1x1', '2x2', '-'], ['1x1', '-', '-']]);
  });
});

describe('cells', () => {
  it('copies a range as tab-separated lines, flattening tabs and breaks', () => {
    const t = table(2, 3);
    t.cells[0]![1] = { text: 'a\tb\nc' };
    expect(rangeToTsv(t, range(1, 2, 0, 1))).toBe('a b c\t02\n11\t12');
  });

  it.each([
    ['from the range top-left, clipped to the table', 1, 1, 'x\ty\tz\nu\tv\nw\tlost\n', [['00', '01', '02'], ['10', 'x', 'y'], ['20', 'u', 'v']]],
    ['Windows line ends', 0, 0, 'a\r\nb', [['a', '01', '02'], ['b', '11', '12'], ['20', '21', '22']]],
    ['one empty value', 0, 2, '', [['00', '01', ''], ['10', '11', '12'], ['20', '21', '22']]],
  ])('pastes %s', (_what, r, c, tsv, expected) => {
    expect(texts(pasteTsv(table(3, 3), r, c, tsv))).toEqual(expected);
  });

  it('empties texts and colours a range, keeping the rest', () => {
    const t = setRangeColour(clearRangeText(table(2, 2), range(0, 0, 0, 1)), range(0, 1, 1, 1), 'bg', '#ff0000');
    expect(texts(t)).toEqual([['', ''], ['10', '11']]);
    expect(t.cells.map((row) => row.map((c) => c.bg ?? null))).toEqual([[null, '#ff0000'], [null, '#ff0000']]);
  });
});

describe('column widths', () => {
  it.each([
    ['moves the border to the pointer, the next column taking the rest', [0.25, 0.25, 0.5], 0, 0.4, [0.4, 0.1, 0.5]],
    ['keeps each at least 0.04', [0.25, 0.25, 0.5], 0, 0.9, [0.46, 0.04, 0.5]],
    ['never below 0.04 on the left', [0.25, 0.25, 0.5], 1, 0.1, [0.25, 0.04, 0.71]],
    ['the last column trades with the previous one', [0.5, 0.5], 1, 0.7, [0.8, 0.2]],
  ])('%s', (_what, fractions, col, at, expected) => {
    expect(close(resizeColumn(fractions, col, at))).toEqual(close(expected));
  });
});
