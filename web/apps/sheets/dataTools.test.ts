import { describe, expect, it } from 'vitest';
import { compareKeys, currentRegion, filterValues, hasHeaderRow, hiddenRows, removeDuplicates, sortRange } from './dataTools';
import { recalculate } from './formula/engine';
import type { Sheet, Workbook } from './workbook';

function sheetOf(rows: string[][], extra: Partial<Sheet> = {}): Sheet {
  const cells: Sheet['cells'] = {};
  rows.forEach((line, r) => line.forEach((raw, c) => { if (raw !== '') cells[String.fromCharCode(65 + c) + (r + 1)] = { raw }; }));
  return { id: 's', name: 'Sheet1', rows: 20, cols: 10, cells, ...extra };
}
function display(sheet: Sheet) {
  const result = recalculate({ sheets: [sheet], activeId: sheet.id });
  return (r: number, c: number) => result.display(sheet.id, r, c);
}
function column(sheet: Sheet, col: string, n: number) {
  return Array.from({ length: n }, (_, i) => sheet.cells[`${col}${i + 1}`]?.raw ?? '');
}

describe('compareKeys', () => {
  it('orders numbers, then texts with numeric collation ignoring case and accents, then blanks', () => {
    expect(['b', '', '10', 'item10', 'A', 'item9', '2', 'é', 'e'].sort(compareKeys)).toEqual(['2', '10', 'A', 'b', 'é', 'e', 'item9', 'item10', '']);
  });
});

describe('currentRegion and header rule', () => {
  const sheet = sheetOf([
    ['Name', 'Score', '', 'x'],
    ['Ann', '3'],
    ['Bob', ''],
    ['', '', ''],
    ['z'],
  ]);
  it('grows while a neighbouring line holds something', () => {
    expect(currentRegion(sheet, 1, 0)).toEqual({ top: 0, left: 0, bottom: 2, right: 1 });
    expect(currentRegion(sheet, 4, 0)).toEqual({ top: 4, left: 0, bottom: 4, right: 0 });
  });
  it.each([
    [{ top: 0, left: 0, bottom: 2, right: 1 }, true],
    [{ top: 1, left: 0, bottom: 2, right: 1 }, false],
    [{ top: 0, left: 0, bottom: 0, right: 1 }, false],
  ])('%j has a header: %s', (range, expected) => {
    expect(hasHeaderRow(range, display(sheet))).toBe(expected);
  });
});

describe('sortRange', () => {
  it('keeps the header and moves whole rows with their formulas rewritten', () => {
    const sheet = sheetOf([['Name', 'Score', 'Double'], ['Cy', '9', '=B2*2'], ['Ann', '3', '=B3*2'], ['Bob', '', '=B4*2']]);
    const wb: Workbook = { sheets: [sheet], activeId: 's' };
    const r = sortRange(wb, sheet, { top: 0, left: 0, bottom: 3, right: 2 }, 1, false, display(sheet));
    if (!r.ok) throw new Error(r.message);
    const s = r.workbook.sheets[0]!;
    expect(column(s, 'A', 4)).toEqual(['Name', 'Ann', 'Cy', 'Bob']);
    expect(column(s, 'C', 4)).toEqual(['Double', '=B2*2', '=B3*2', '=B4*2']);
    expect(display(s)(2, 2)).toBe('18');
    expect(r.message).toBe('Sorted A→Z by column B.');
  });
  it('descending puts blanks first', () => {
    const sheet = sheetOf([['1'], [''], ['3']]);
    const r = sortRange({ sheets: [sheet], activeId: 's' }, sheet, { top: 0, left: 0, bottom: 2, right: 0 }, 0, true, display(sheet));
    if (!r.ok) throw new Error(r.message);
    expect(column(r.workbook.sheets[0]!, 'A', 3)).toEqual(['', '3', '1']);
  });
  it('a formula elsewhere follows the sorted cell', () => {
    const sheet = sheetOf([['2', '=A1'], ['1']]);
    const r = sortRange({ sheets: [sheet], activeId: 's' }, sheet, { top: 0, left: 0, bottom: 1, right: 0 }, 0, false, display(sheet));
    if (!r.ok) throw new Error(r.message);
    expect(r.workbook.sheets[0]!.cells.B1!.raw).toBe('=A2');
  });
  it('refuses fewer than two data rows', () => {
    const sheet = sheetOf([['Name'], ['x']]);
    expect(sortRange({ sheets: [sheet], activeId: 's' }, sheet, { top: 0, left: 0, bottom: 1, right: 0 }, 0, false, display(sheet))).toEqual({
      ok: false,
      message: 'Select a range with at least two rows to sort.',
    });
  });
});

describe('removeDuplicates', () => {
  it.each([
    [[['Name', 'N'], ['a', '1'], ['b', '1'], ['a', '1'], ['a', '1']], 'Removed 2 duplicate rows.', ['Name', 'a', 'b', '', '']],
    [[['1', 'x'], ['1', 'x']], 'Removed 1 duplicate row.', ['1', '', '', '', '']],
    [[['a'], ['b']], 'No duplicate rows found in the selected range.', null],
  ])('%j', (rows, message, after) => {
    const sheet = sheetOf(rows);
    const range = { top: 0, left: 0, bottom: rows.length - 1, right: rows[0]!.length - 1 };
    const r = removeDuplicates({ sheets: [sheet], activeId: 's' }, sheet, range, display(sheet));
    expect(r.message).toBe(message);
    if (after) expect(r.ok && column(r.workbook.sheets[0]!, 'A', 5)).toEqual(after);
  });
});

describe('filter', () => {
  const sheet = sheetOf([['Region', 'N'], ['North', '1'], ['South', '2'], ['', '3'], ['North', '4']], {
    filter: { row: 0, minCol: 0, maxCol: 1, excluded: { '0': ['North'], '5': ['x'] } },
  });
  it('lists distinct values sorted, blanks last', () => {
    expect(filterValues(sheet, 0, display(sheet))).toEqual(['North', 'South', '']);
  });
  it('hides rows whose text is excluded in a filtered column', () => {
    expect([...hiddenRows(sheet, display(sheet))]).toEqual([1, 4]);
  });
});
