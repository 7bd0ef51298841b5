import { describe, expect, it } from 'vitest';
import { deleteLine, insertLine } from './lines';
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
