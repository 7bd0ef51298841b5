import { describe, expect, it } from 'vitest';
import { parseTsv, pasteArea, pasteGrid, rangeTsv } from './clipboard';
import type { Sheet } from './workbook';

const sel = (top: number, left: number, bottom: number, right: number) => ({ top, left, bottom, right });

describe('clipboard text', () => {
  it.each([
    ['a\tb\nc\td', [['a', 'b'], ['c', 'd']]],
    ['a\r\nb\rc\r\n', [['a'], ['b'], ['c']]],
    ['x\t\ty\n\n', [['x', '', 'y'], ['']]],
  ])('%j', (text, grid) => {
    expect(parseTsv(text)).toEqual(grid);
  });

  it('writes display texts as tab-separated lines joined by LF', () => {
    expect(rangeTsv(sel(0, 0, 1, 1), (r, c) => `${r}${c}`)).toBe('00\t01\n10\t11');
  });
});

describe('pasteArea', () => {
  it.each([
    ['a 1 × 2 clip onto a 2 × 4 selection fills all eight', sel(0, 0, 1, 3), 1, 2, sel(0, 0, 1, 3)],
    ['onto a 2 × 3 selection only the clip', sel(0, 0, 1, 2), 1, 2, sel(0, 0, 0, 1)],
    ['onto one cell the clip', sel(4, 2, 4, 2), 3, 2, sel(4, 2, 6, 3)],
    ['a smaller selection takes the clip', sel(0, 0, 0, 0), 2, 2, sel(0, 0, 1, 1)],
  ])('%s', (_name, selection, h, w, expected) => {
    expect(pasteArea(selection, h, w)).toEqual(expected);
  });
});

describe('pasteGrid', () => {
  const sheet: Sheet = { id: 's', name: 'S', rows: 2, cols: 2, cells: { A1: { raw: 'old', bold: true }, B1: { raw: 'keep' } } };
  it('repeats the clip, deletes on empty fields and grows the sheet', () => {
    const next = pasteGrid(sheet, sel(0, 0, 3, 0), [['x'], ['']], (t) => (t === '' ? null : { raw: t }));
    expect(next.cells).toEqual({ A1: { raw: 'x' }, A3: { raw: 'x' }, B1: { raw: 'keep' } });
    expect(next.rows).toBe(4);
  });
});
