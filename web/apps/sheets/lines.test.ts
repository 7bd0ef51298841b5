import { describe, expect, it } from 'vitest';
import { deleteLine, insertLine, moveLine } from './lines';
import type { Sheet, Workbook } from './workbook';

function book(sheet: Partial<Sheet>, other: Partial<Sheet> = {}): Workbook {
  return {
    activeId: 'a',
    sheets: [
      { id: 'a', name: 'Data', rows: 10, cols: 5, cells: {}, ...sheet },
      { id: 'b', name: 'Other', rows: 10, cols: 5, cells: {}, ...other },
    ],
  };
}

describe('inserting and deleting lines', () => {
  it('moves cells and rewrites formulas on every sheet', () => {
    const wb = book({ cells: { A1: { raw: '1' }, A2: { raw: '2' }, A3: { raw: '=A1+A2' } } }, { cells: { B1: { raw: '=Data!A2*2' } } });
    const ins = insertLine(wb, 'a', 'row', 1);
    expect(ins.sheets[0]!.cells).toEqual({ A1: { raw: '1' }, A3: { raw: '2' }, A4: { raw: '=A1+A3' } });
    expect(ins.sheets[0]!.rows).toBe(11);
    expect(ins.sheets[1]!.cells.B1!.raw).toBe('=Data!A3*2');
    const del = deleteLine(wb, 'a', 'row', 1);
    expect(del.sheets[0]!.cells).toEqual({ A1: { raw: '1' }, A2: { raw: '=A1+#REF!' } });
    expect(del.sheets[1]!.cells.B1!.raw).toBe('=#REF!*2');
  });

  it.each([
    ['deleting column B of a filter over A..C removes it', 'col', 1, undefined],
    ['deleting column D moves nothing of a filter over A..C', 'col', 3, { row: 0, minCol: 0, maxCol: 2, excluded: { '2': ['x'] } }],
    ['deleting column A moves it left', 'col', 0, undefined],
    ['deleting its header row removes it', 'row', 0, undefined],
    ['inserting a row above moves its header row', 'row', 0, { row: 1, minCol: 0, maxCol: 2, excluded: { '2': ['x'] } }],
    ['inserting a column at A moves its columns and keys', 'col', 0, { row: 0, minCol: 1, maxCol: 3, excluded: { '3': ['x'] } }],
  ] as const)('%s', (_name, axis, at, filter) => {
    const wb = book({ filter: { row: 0, minCol: 0, maxCol: 2, excluded: { '2': ['x'] } } });
    const next = _name.startsWith('inserting') ? insertLine(wb, 'a', axis, at) : deleteLine(wb, 'a', axis, at);
    expect(next.sheets[0]!.filter).toEqual(filter);
  });

  it('merges move with their ends and go when a line inside them is deleted', () => {
    const wb = book({ merges: ['B2:C3', 'A6:B6'] });
    expect(insertLine(wb, 'a', 'row', 0).sheets[0]!.merges).toEqual(['B3:C4', 'A7:B7']);
    expect(deleteLine(wb, 'a', 'row', 2).sheets[0]!.merges).toEqual(['A5:B5']);
  });

  it('never deletes the last line', () => {
    const wb = book({ rows: 1 });
    expect(deleteLine(wb, 'a', 'row', 0)).toBe(wb);
  });
});

describe('moving a line by its header', () => {
  const cells = {
    A1: { raw: '1' }, A2: { raw: '2' }, A3: { raw: '3' }, A4: { raw: '4' },
    B1: { raw: '=A3*10' }, B2: { raw: '=SUM(A1:A2)' }, B3: { raw: '=SUM(A1:A4)' }, B4: { raw: '=SUM(A2:A3)' },
  };
  it.each([
    // [what, from, to, the formulas of the moved sheet by their new key, the other sheet's formula]
    ['row 3 up before row 1: references follow their cells, a parted range stays', 2, 0,
      { B2: '=A1*10', B3: '=SUM(A2:A3)', B1: '=SUM(A1:A4)', B4: '=SUM(A2:A3)' }, '=Data!A1+Data!A4'],
    ['row 1 down after row 4: a range whose rows part keeps its text', 0, 4,
      { B4: '=A2*10', B1: '=SUM(A1:A2)', B2: '=SUM(A1:A4)', B3: '=SUM(A1:A2)' }, '=Data!A2+Data!A3'],
  ] as const)('%s', (_name, from, to, formulas, other) => {
    const wb = book({ cells }, { cells: { C1: { raw: '=Data!A3+Data!A4' } } });
    const next = moveLine(wb, 'a', 'row', from, to);
    const raw = Object.fromEntries(Object.entries(next.sheets[0]!.cells).filter(([, c]) => c.raw.startsWith('=')).map(([k, c]) => [k, c.raw]));
    expect(raw).toEqual(formulas);
    expect(next.sheets[1]!.cells.C1!.raw).toBe(other);
  });

  it.each([
    ['onto itself', 1, 1],
    ['just after itself', 1, 2],
    ['from beyond the sheet', 12, 0],
  ])('changes nothing when moved %s', (_name, from, to) => {
    const wb = book({ cells });
    expect(moveLine(wb, 'a', 'row', from, to)).toBe(wb);
  });

  it.each([
    ['a merge that stays adjacent moves; one that parts goes', 'col', 3, 0,
      { merges: ['B2:C2', 'D5:D6'], filter: { row: 0, minCol: 1, maxCol: 2 } },
      { merges: ['C2:D2', 'A5:A6'], filter: { row: 0, minCol: 2, maxCol: 3 } }],
    ['a filter whose columns part is removed', 'col', 1, 4,
      { filter: { row: 0, minCol: 0, maxCol: 2, excluded: { '2': ['x'] } } }, { filter: undefined }],
    ['the filter header row follows its row', 'row', 0, 3,
      { filter: { row: 0, minCol: 0, maxCol: 2 } }, { filter: { row: 2, minCol: 0, maxCol: 2 } }],
  ] as const)('%s', (_name, axis, from, to, sheet, expected) => {
    const next = moveLine(book(sheet as Partial<Sheet>), 'a', axis, from, to).sheets[0]!;
    for (const [k, v] of Object.entries(expected)) expect(next[k as keyof Sheet]).toEqual(v);
  });

  it('moves a pivot with its anchor and keeps the text of a source range whose rows part', () => {
    const pivot = { id: 'p', range: 'A1:B4', hasHeader: true, rowFields: [0], colFields: [], valueField: 1, agg: 'sum' as const, anchorRow: 6, anchorCol: 0 };
    const down = moveLine(book({ pivots: [pivot] }), 'a', 'row', 8, 0).sheets[0]!.pivots![0]!;
    expect([down.range, down.anchorRow]).toEqual(['A2:B5', 7]);
    const parted = moveLine(book({ pivots: [pivot] }), 'a', 'row', 1, 7).sheets[0]!.pivots![0]!;
    expect([parted.range, parted.anchorRow]).toEqual(['A1:B4', 5]);
  });
});
