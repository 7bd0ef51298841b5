import { describe, expect, it } from 'vitest';
import { parseCsv, sheetContentFromCsv, sheetToCsv } from './csv';
import { recalculate } from './formula/engine';
import type { Sheet } from './workbook';

describe('reading CSV', () => {
  it.each<[string, string[][]]>([
    ['', []],
    ['a', [['a']]],
    ['a,b\r\nc,d', [['a', 'b'], ['c', 'd']]],
    ['a\rb\nc\r\n', [['a'], ['b'], ['c']]],
    ['"x, ""y"" z",w', [['x, "y" z', 'w']]],
    ['"two\r\nlines",3', [['two\r\nlines', '3']]],
    ['a,', [['a', '']]],
    [',', [['', '']]],
    ['a\n\nb', [['a'], [''], ['b']]],
    ['a"b,c', [['a"b', 'c']]],
    ['"open', [['open']]],
  ])('%j reads as %j', (text, records) => {
    expect(parseCsv(text)).toEqual(records);
  });

  it('makes a cell of every non-empty field and sizes the sheet to fit', () => {
    const wide = Array.from({ length: 30 }, (_, i) => String(i)).join(',');
    const content = sheetContentFromCsv(`a,,=1+1\n${wide}`);
    expect(content.cells.A1).toEqual({ raw: 'a' });
    expect(content.cells.B1).toBeUndefined();
    expect(content.cells.C1).toEqual({ raw: '=1+1' });
    expect(content.cells.AD2).toEqual({ raw: '29' });
    expect([content.cols, content.rows]).toEqual([30, 50]);
    expect(sheetContentFromCsv('x\n'.repeat(60))).toMatchObject({ cols: 26, rows: 60 });
  });
});

describe('writing CSV', () => {
  function csvOf(cells: Sheet['cells']): string {
    const sheet: Sheet = { id: 's', name: 'S', cols: 26, rows: 50, cells };
    const result = recalculate({ sheets: [sheet], activeId: 's' });
    return sheetToCsv(sheet, (r, c) => result.display('s', r, c));
  }

  it('writes display texts of the used block, quoting where needed', () => {
    expect(csvOf({
      A1: { raw: 'name' }, B1: { raw: 'say "hi", twice' },
      A2: { raw: '=B2*200' }, B2: { raw: '50', format: 'percent', decimals: 1 },
      C3: { raw: 'multi\nline' },
    })).toBe('name,"say ""hi"", twice",\r\n100,50.0%,\r\n,,"multi\nline"');
  });

  it('counts formatted empty cells in the block', () => {
    expect(csvOf({ C3: { raw: '', bold: true } })).toBe(',,\r\n,,\r\n,,');
  });

  it('writes nothing for an empty sheet', () => {
    expect(csvOf({})).toBe('');
  });
});
