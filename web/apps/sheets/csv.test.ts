import { describe, expect, it } from 'vitest';
import { parseCsv, readCsvSheet, sheetToCsv } from './csv';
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

  it('makes a cell of every non-empty field and sizes the sheet to fit', async () => {
    const wide = Array.from({ length: 30 }, (_, i) => String(i)).join(',');
    const { content, cut } = await readCsvSheet(`a,,=1+1\n${wide}`);
    expect(content.cells.A1).toEqual({ raw: 'a' });
    expect(content.cells.B1).toBeUndefined();
    expect(content.cells.C1).toEqual({ raw: '=1+1' });
    expect(content.cells.AD2).toEqual({ raw: '29' });
    expect([content.cols, content.rows, cut]).toEqual([30, 50, false]);
    expect((await readCsvSheet('x\n'.repeat(60))).content).toMatchObject({ cols: 26, rows: 60 });
  });

  it('reads no further than a sheet holds, and says it cut', async () => {
    const tall = await readCsvSheet('r\n'.repeat(5000));
    expect([tall.content.rows, tall.cut, tall.content.cells.A4096, tall.content.cells.A4097]).toEqual([4096, true, { raw: 'r' }, undefined]);
    const exact = await readCsvSheet('r\n'.repeat(4096));
    expect([exact.content.rows, exact.cut]).toEqual([4096, false]);
    const wide = await readCsvSheet(Array.from({ length: 300 }, () => 'w').join(','));
    expect([wide.content.cols, wide.cut, wide.content.cells.IV1, wide.content.cells.IW1]).toEqual([256, true, { raw: 'w' }, undefined]);
  });

  it('reads in slices with progress, and stops when cancelled', async () => {
    const text = 'a,"b\nc",d\n'.repeat(3000);
    const seen: number[] = [];
    const { content } = await readCsvSheet(text, { sliceMs: 0, onProgress: (f) => seen.push(f) });
    expect(content.cells.B3000).toEqual({ raw: 'b\nc' });
    expect(seen.length).toBeGreaterThan(2);
    expect(seen.at(-1)).toBe(1);
    expect(seen).toEqual([...seen].sort((x, y) => x - y));

    const abort = new AbortController();
    const reading = readCsvSheet(text, { sliceMs: 0, signal: abort.signal, onProgress: () => abort.abort() });
    await expect(reading).rejects.toMatchObject({ name: 'AbortError' });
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
