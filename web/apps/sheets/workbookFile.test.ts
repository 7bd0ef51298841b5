import { describe, expect, it } from 'vitest';
import { readDraft, UNTITLED } from './draft';
import { checkSheetName, nextSheetName, sheetReferenceName } from './sheetNames';
import { completeFileName, csvExportName, sanitizeWorkbook, serializeWorkbook } from './workbookFile';
import type { Sheet, Workbook } from './workbook';

function onlySheet(value: unknown): Sheet {
  const wb = sanitizeWorkbook(value);
  expect(wb.sheets).toHaveLength(1);
  return wb.sheets[0]!;
}

describe('reading a workbook', () => {
  it.each<[string, unknown]>([
    ['null', null],
    ['a number', 42],
    ['a string', 'sheets'],
    ['an array', [1, 2]],
    ['an object of another shape', { title: 'Budget' }],
    ['an empty sheet list', { sheets: [] }],
    ['sheets that is not a list', { sheets: { a: 1 } }],
  ])('gives a new workbook for %s', (_what, value) => {
    const sheet = onlySheet(value);
    expect(sheet).toMatchObject({ name: 'Sheet1', cols: 26, rows: 50, cells: {} });
    expect(sheet.id).toMatch(/^s[0-9a-z]+-\d+$/);
  });

  it('reads an object with cells as one sheet', () => {
    const sheet = onlySheet({ cells: { a1: { raw: '5' } } });
    expect(sheet).toMatchObject({ name: 'Sheet1', cols: 26, rows: 50, cells: { A1: { raw: '5' } } });
  });

  it('reads sheets with default names and picks the active one', () => {
    const wb = sanitizeWorkbook({ sheets: [{ id: 'a', name: ' ' }, 7, { id: 'c', name: 'Data' }], activeId: 'c' });
    expect(wb.sheets.map((s) => s.name)).toEqual(['Sheet1', 'Sheet2', 'Data']);
    expect(wb.activeId).toBe('c');
    expect(sanitizeWorkbook({ sheets: [{ id: 'a' }], activeId: 'zzz' }).activeId).toBe('a');
  });

  it('gives a sheet whose id repeats an earlier one a new id', () => {
    const wb = sanitizeWorkbook({ sheets: [{ id: 'a' }, { id: 'a' }], activeId: 'a' });
    expect(wb.sheets[0]!.id).toBe('a');
    expect(wb.sheets[1]!.id).not.toBe('a');
  });

  it.each<[unknown, unknown, number, number]>([
    [1000, 0, 256, 50],
    [-3, 5000, 26, 4096],
    ['30', null, 26, 50],
    [30.7, 0.5, 30, 1],
  ])('bounds cols %j and rows %j to %i × %i', (cols, rows, wantCols, wantRows) => {
    expect(onlySheet({ cols, rows })).toMatchObject({ cols: wantCols, rows: wantRows });
  });

  it('reads cells field by field, dropping what is not valid', () => {
    const sheet = onlySheet({
      cols: 3,
      cells: {
        A1: { raw: '' },
        A2: { raw: '', bold: false },
        A3: { raw: '', bold: true },
        b1: { raw: 'x', italic: 'yes', align: 'middle', valign: 'middle', format: 'general', fontSize: 12.4, decimals: 11 },
        B2: {
          raw: 7, underline: true, strike: true, wrap: true, align: 'right', valign: 'top', format: 'currency', fontSize: 20.6,
          decimals: 2.4, thousands: false, link: ' https://example.com/x ', bg: '#abc', color: '#11223344',
          borders: { top: true, left: 1, bottom: true },
        },
        B3: { raw: 'y', link: 'javascript:alert(1)', bg: 'red', borders: { top: false } },
        A0: { raw: 'no row 0' },
        '1A': { raw: 'bad key' },
        C9: 'not an object',
        Z99: { raw: 'beyond the size, kept' },
      },
    });
    expect(sheet.cells).toEqual({
      A3: { raw: '', bold: true },
      B1: { raw: 'x' },
      B2: {
        raw: '', underline: true, strike: true, wrap: true, align: 'right', valign: 'top', format: 'currency', fontSize: 21,
        decimals: 2, thousands: false, link: 'https://example.com/x', bg: '#abc', color: '#11223344', borders: { top: true, bottom: true },
      },
      B3: { raw: 'y' },
      Z99: { raw: 'beyond the size, kept' },
    });
  });

  it('reads merges in order, normalised, without overlaps or single cells', () => {
    const sheet = onlySheet({
      cols: 5, rows: 5, cells: {},
      merges: ['A1:B2', 'B2:C3', 'E5:D4', 'C3:C3', 'A4:A9', 'A1:B2:C3', 7, 'A3:B3'],
    });
    expect(sheet.merges).toEqual(['A1:B2', 'D4:E5', 'A3:B3']);
    expect(onlySheet({ cells: {}, merges: ['A1:A1'] }).merges).toBeUndefined();
  });

  it('reads the filter within the sheet', () => {
    expect(onlySheet({ cols: 5, rows: 10, filter: { row: 2.4, minCol: 7, maxCol: -1, excluded: { 0: ['a', 3, 'b'], 1: [], 9: ['x'], x: ['y'], 2: 'z' } } }).filter)
      .toEqual({ row: 2, minCol: 0, maxCol: 4, excluded: { 0: ['a', 'b'] } });
    expect(onlySheet({ rows: 10, filter: { row: 10, minCol: 0, maxCol: 1 } }).filter).toBeUndefined();
    expect(onlySheet({ cols: 5, filter: { row: 0, minCol: 6, maxCol: 9 } }).filter).toBeUndefined();
  });

  it('reads floating objects by type', () => {
    const objects = onlySheet({
      cells: {},
      objects: [
        { type: 'text', x: -5, y: 10, w: 10, h: 30000 },
        { type: 'image', id: 'img-1', src: 'data:image/png;base64,AAAA' },
        { type: 'image', src: 'https://example.com/a.png' },
        { type: 'chart', range: ' A1:B5 ', chartType: 'pie', hasHeader: 0, title: 'x'.repeat(300) },
        { type: 'chart', range: 'A1:B2:C3' },
        { type: 'video' },
      ],
    }).objects!;
    expect(objects).toHaveLength(3);
    expect(objects[0]).toMatchObject({ type: 'text', x: 0, y: 10, w: 24, h: 20000, text: '', fontSize: 14, align: 'left', color: '#1f2937' });
    expect(objects[0]!.id).toMatch(/^obj-/);
    expect(objects[1]).toMatchObject({ id: 'img-1', type: 'image' });
    expect(objects[2]).toMatchObject({ type: 'chart', range: 'A1:B5', chartType: 'pie', hasHeader: true, w: 360, h: 240 });
    expect((objects[2] as { title: string }).title).toHaveLength(200);
  });

  it('reads pivot tables within their bounds', () => {
    const pivots = onlySheet({
      cells: {},
      pivots: [
        {
          range: 'A1:C20', rowFields: [0, 1.5, 2000, 2], colFields: 'x', valueField: 2, agg: 'median', anchorRow: 3, anchorCol: -1,
          values: [{ field: 1, agg: 'max' }, { field: -1 }], labelFilters: { 0: { op: 'contains', text: 'a' }, 1: { op: 'like', text: 'b' } },
          rowValueFilter: { op: 'between', n1: 1, n2: 5 }, colValueFilter: { op: 'gt' }, out: { rows: 3, cols: 0 }, rowSortByValue: true,
        },
        { range: 'nowhere' },
      ],
    }).pivots!;
    expect(pivots).toHaveLength(1);
    expect(pivots[0]).toMatchObject({
      range: 'A1:C20', hasHeader: true, rowFields: [0, 2], colFields: [], valueField: 2, agg: 'sum', anchorRow: 3, anchorCol: 0,
      values: [{ field: 1, agg: 'max' }], labelFilters: { 0: { op: 'contains', text: 'a' } }, rowValueFilter: { op: 'between', n1: 1, n2: 5 },
      rowSortByValue: true,
    });
    expect(pivots[0]!.out).toBeUndefined();
    expect(pivots[0]!.colValueFilter).toBeUndefined();
  });

  it('writes what it reads back unchanged', () => {
    const wb: Workbook = sanitizeWorkbook({
      sheets: [{ id: 's1', name: 'One', color: '#f00', cols: 4, rows: 9, cells: { A1: { raw: '=B1*2', format: 'percent', decimals: 1 } }, merges: ['B2:C3'] }],
      activeId: 's1',
    });
    const text = serializeWorkbook(wb);
    expect(text).toBe(JSON.stringify(JSON.parse(text), null, 2));
    expect(Object.keys(JSON.parse(text))).toEqual(['sheets', 'activeId']);
    expect(sanitizeWorkbook(JSON.parse(text))).toEqual(wb);
    expect(text).not.toContain('filter');
  });
});

describe('file names', () => {
  it.each([
    ['Budget', 'Budget.owsheet'],
    ['Budget.JSON', 'Budget.JSON'],
    ['data.Csv', 'data.Csv'],
    ['a.owsheet', 'a.owsheet'],
    ['notes.txt', 'notes.txt.owsheet'],
  ])('%s is saved as %s', (name, expected) => {
    expect(completeFileName(name)).toBe(expected);
  });

  it.each([
    ['Budget.owsheet', 'Budget.csv'],
    ['Q1.json', 'Q1.csv'],
    ['x.csv', 'x.csv'],
    ['.owsheet', 'Sheet.csv'],
    ['plan.v2', 'plan.v2.csv'],
  ])('%s exports as %s', (name, expected) => {
    expect(csvExportName(name)).toBe(expected);
  });
});

describe('the draft', () => {
  const sheet = { id: 'd1', name: 'Kept', cols: 26, rows: 50, cells: { A1: { raw: '1' } } };

  it.each<[string, unknown, string, string | null, string]>([
    ['missing', null, UNTITLED, null, 'Sheet1'],
    ['of the current shape', { workbook: { sheets: [sheet], activeId: 'd1' }, filename: 'a.owsheet', sourcePath: '/w/a.owsheet' }, 'a.owsheet', '/w/a.owsheet', 'Kept'],
    ['with a name but no source', { workbook: { sheets: [sheet] }, filename: 'a.owsheet', sourcePath: 7 }, UNTITLED, null, 'Kept'],
    ['with an empty name', { workbook: { sheets: [sheet] }, filename: '', sourcePath: '/w/a.owsheet' }, UNTITLED, '/w/a.owsheet', 'Kept'],
    ['of an older shape', { model: { sheets: [sheet] } }, UNTITLED, null, 'Kept'],
    ['that is a bare workbook', { sheets: [sheet], activeId: 'd1' }, UNTITLED, null, 'Kept'],
  ])('reads a draft %s', (_what, stored, filename, sourcePath, firstName) => {
    const draft = readDraft(stored);
    expect(draft.filename).toBe(filename);
    expect(draft.sourcePath).toBe(sourcePath);
    expect(draft.workbook.sheets[0]!.name).toBe(firstName);
  });
});

describe('sheet names', () => {
  const wb: Workbook = sanitizeWorkbook({ sheets: [{ id: 'a', name: 'Sheet1' }, { id: 'b', name: 'sheet3' }] });

  it('numbers new sheets past the names in use', () => {
    expect(nextSheetName(wb)).toBe('Sheet4');
    expect(nextSheetName(sanitizeWorkbook({ sheets: [{ id: 'a', name: 'X' }] }))).toBe('Sheet2');
  });

  it.each([
    ['Q1!', { ok: true, name: 'Q1' }],
    ['!!', { ok: false, message: null }],
    ['SHEET3', { ok: false, message: 'A sheet named "SHEET3" already exists.' }],
    ['Sheet1', { ok: true, name: 'Sheet1' }],
  ])('renaming sheet a to %j gives %j', (typed, expected) => {
    expect(checkSheetName(wb, typed, 'a')).toEqual(expected);
  });

  it.each([
    ['Sales', 'Sales'],
    ['Q1', 'Q1'],
    ['Q1x', "'Q1x'"],
    ['Sales 2024', "'Sales 2024'"],
    ['my_data', "'my_data'"],
  ])('writes %s in a formula as %s', (name, written) => {
    expect(sheetReferenceName(name)).toBe(written);
  });
});
