import { describe, expect, it } from 'vitest';
import { fixed, shortForm } from './numberText';
import {
  automaticFormat, changeFormat, commitEntry, defaultAlign, displayPlain, formatNumber, readNumber, typedValue,
} from './valueFormats';
import type { Cell, CellFormat } from './workbook';

describe('reading text as a number', () => {
  it.each<[string, CellFormat, number | null]>([
    ['', 'date', 0],
    ['  ', 'text', 0],
    ['12.5%', 'percent', 0.125],
    ['1,250 %', 'percent', 12.5],
    ['50abc', 'percent', 0.5],
    ['%', 'percent', null],
    ['$1,200.50', 'currency', 1200.5],
    ['€ -3', 'currency', -3],
    ['£1 000', 'number', 1000],
    ['12kg', 'integer', 12],
    ['kg12', 'decimal', null],
    ['TRUE', 'boolean', 1],
    ['false', 'boolean', 0],
    ['0.0', 'boolean', 0],
    ['-2', 'boolean', 1],
    ['yes', 'boolean', null],
    ['2024-02-29', 'date', 45351],
    ['2024-2-9', 'date', 45331],
    ['2/9/2024', 'date', 45331],
    ['2024-02-30', 'date', null],
    ['2023-02-29', 'date', null],
    ['13/1/2024', 'date', null],
    ['12:30', 'time', 0.5208333333333334],
    ['9:05:30', 'time', (9 * 3600 + 5 * 60 + 30) / 86400],
    ['24:00', 'time', null],
    ['9:5', 'time', null],
    ['12:60', 'time', null],
    ['2024-01-01 12:00', 'datetime', 45292.5],
    ['2024-01-01T06:00:00', 'datetime', 45292.25],
    ['1/2/2024 00:00', 'datetime', 45293],
    ['2024-01-01  12:00', 'datetime', null],
    ['5', 'text', null],
    [' 1e3 ', 'general', 1000],
    ['1,234.5', 'general', null],
    ['.5', 'general', 0.5],
    ['5.', 'general', 5],
    ['Infinity', 'general', null],
  ])('%j as %s reads %s', (text, format, expected) => {
    expect(readNumber(text, format)).toBe(expected);
  });
});

describe('writing a number for a format', () => {
  it.each<[number, CellFormat, number | undefined, boolean | undefined, string]>([
    [1234.5, 'general', undefined, undefined, '1234.5'],
    [1 / 3, 'general', undefined, undefined, '0.3333333333'],
    [0.1 + 0.2, 'general', undefined, undefined, '0.3'],
    [1e21, 'general', undefined, undefined, '1000000000000000000000'],
    [1.5e-7, 'general', undefined, undefined, '0.00000015'],
    [1e-11, 'general', undefined, undefined, '0'],
    [-0, 'general', undefined, undefined, '0'],
    [1234.5, 'general', 2, true, '1,234.50'],
    [1234.5, 'text', undefined, true, '1,234.5'],
    [1234567.25, 'number', undefined, undefined, '1,234,567.25'],
    [1234567.25, 'number', undefined, false, '1234567.25'],
    [2.5, 'integer', undefined, undefined, '3'],
    [-2.5, 'integer', undefined, undefined, '-3'],
    [1234.567, 'integer', 1, undefined, '1,234.6'],
    [1.005, 'decimal', undefined, undefined, '1.01'],
    [-0.001, 'decimal', undefined, undefined, '0.00'],
    [1234.5, 'currency', undefined, undefined, '$1,234.50'],
    [-1234.5, 'currency', 0, undefined, '-$1,235'],
    [0.125, 'percent', undefined, undefined, '12.5%'],
    [12.345, 'percent', 1, true, '1,234.5%'],
    [45351, 'date', undefined, undefined, '2024-02-29'],
    [45351.99, 'date', undefined, undefined, '2024-02-29'],
    [0.5208333333333334, 'time', undefined, undefined, '12:30'],
    [0.99999, 'time', undefined, undefined, '00:00'],
    [45292.9999, 'datetime', undefined, undefined, '2024-01-02 00:00'],
    [45292.25, 'datetime', undefined, undefined, '2024-01-01 06:00'],
    [0, 'boolean', undefined, undefined, 'FALSE'],
    [-3, 'boolean', undefined, undefined, 'TRUE'],
    [Number.NaN, 'general', undefined, undefined, ''],
    [Number.POSITIVE_INFINITY, 'currency', undefined, undefined, ''],
  ])('%s as %s (decimals %s, thousands %s) is %j', (n, format, decimals, thousands, expected) => {
    expect(formatNumber(n, format, decimals, thousands)).toBe(expected);
  });

  it.each([
    [2.675, 2, '2.68'],
    [0.5, 0, '1'],
    [9.995, 2, '10.00'],
    [-9.995, 2, '-10.00'],
    [123456789.12345679, 4, '123456789.1235'],
    [1e-7, 3, '0.000'],
    [5e-324, 2, '0.00'],
  ])('fixed(%s, %s) is %s', (n, places, expected) => {
    expect(fixed(n, places)).toBe(expected);
  });

  it('writes whole numbers in the short form in full', () => {
    expect(shortForm(-(2 ** 70))).toBe('-1180591620717411303424');
  });
});

describe('entering text', () => {
  it.each<[string, CellFormat | undefined, Cell | null]>([
    ['12.5%', undefined, { raw: '12.5', format: 'percent' }],
    ['-1,250 %', undefined, { raw: '-1250', format: 'percent' }],
    ['$1,200', undefined, { raw: '1200', format: 'currency' }],
    ['€ -5.5', undefined, { raw: '-5.5', format: 'currency' }],
    ['2024-3-4', undefined, { raw: '2024-03-04', format: 'date' }],
    ['2024-02-30', undefined, { raw: '2024-02-30' }],
    ['3/4/2024', undefined, { raw: '3/4/2024' }],
    ['3/4/2024', 'date', { raw: '2024-03-04', format: 'date' }],
    ['12:30:15', undefined, { raw: '12:30', format: 'time' }],
    ['25:00', undefined, { raw: '25:00' }],
    ['2024-1-2 7:05:09', undefined, { raw: '2024-01-02 07:05', format: 'datetime' }],
    ['2024-13-2 7:05', undefined, { raw: '2024-13-2 7:05', format: 'datetime' }],
    ['true', undefined, { raw: 'TRUE', format: 'boolean' }],
    ['1,234.5', undefined, { raw: '1,234.5' }],
    ['  hello  ', undefined, { raw: 'hello' }],
    ['$1,200', 'number', { raw: '1200', format: 'number' }],
    ['  x  ', 'text', { raw: 'x', format: 'text' }],
    ['=A1 + 1', 'date', { raw: '=A1 + 1', format: 'date' }],
    ['', undefined, null],
    ['   ', undefined, null],
    ['https://example.com/a', undefined, { raw: 'https://example.com/a', link: 'https://example.com/a' }],
  ])('%j into a %s cell stores %j', (text, format, expected) => {
    const cell: Cell | undefined = format === undefined ? undefined : { raw: '', ...(format === 'general' ? {} : { format }) } as Cell;
    expect(commitEntry(cell, text)).toEqual(expected);
  });

  it('keeps a formatted cell when its text is cleared', () => {
    expect(commitEntry({ raw: '5', bold: true }, '')).toEqual({ raw: '', bold: true });
  });

  it.each<[string, CellFormat]>([
    ['-.5%', 'percent'],
    ['$ 3', 'currency'],
    ['$  3', 'general'],
    ['2024-01-01T10:00:00', 'datetime'],
    ['2024-1-1', 'date'],
    ['9:30', 'time'],
    ['FALSE', 'boolean'],
    ['1,2', 'general'],
    ['1.2.3%', 'general'],
  ])('%s gets the automatic format %s', (text, format) => {
    expect(automaticFormat(text)).toBe(format);
  });
});

describe('changing the format of a cell', () => {
  it.each<[Cell, CellFormat, Cell]>([
    [{ raw: '0.125' }, 'percent', { raw: '12.5', format: 'percent' }],
    [{ raw: '12.5', format: 'percent' }, 'number', { raw: '0.125', format: 'number' }],
    [{ raw: '12.5', format: 'percent' }, 'general', { raw: '0.125' }],
    [{ raw: '45292.5' }, 'datetime', { raw: '2024-01-01 12:00', format: 'datetime' }],
    [{ raw: '2024-01-01', format: 'date' }, 'number', { raw: '45292', format: 'number' }],
    [{ raw: '0.5' }, 'time', { raw: '12:00', format: 'time' }],
    [{ raw: '2' }, 'boolean', { raw: 'TRUE', format: 'boolean' }],
    [{ raw: 'abc' }, 'number', { raw: 'abc', format: 'number' }],
    [{ raw: '=A1', bold: true }, 'currency', { raw: '=A1', bold: true, format: 'currency' }],
    [{ raw: '5', format: 'text' }, 'number', { raw: '5', format: 'number' }],
  ])('%j to %s gives %j', (cell, format, expected) => {
    expect(changeFormat(cell, format)).toEqual(expected);
  });
});

describe('plain cells', () => {
  it.each<[Cell, string, ReturnType<typeof typedValue>]>([
    [{ raw: '' }, '', null],
    [{ raw: '  ' }, '', null],
    [{ raw: ' 42 ' }, ' 42 ', 42],
    [{ raw: 'True' }, 'True', true],
    [{ raw: '1,234' }, '1,234', '1,234'],
    [{ raw: '1234.5', thousands: true }, '1,234.5', 1234.5],
    [{ raw: '1234.5', decimals: 0 }, '1235', 1234.5],
    [{ raw: 'abc', decimals: 2 }, 'abc', 'abc'],
    [{ raw: '007', format: 'text' }, '007', '007'],
    [{ raw: '12.5', format: 'percent' }, '12.5%', 0.125],
    [{ raw: '1200', format: 'currency' }, '$1,200.00', 1200],
    [{ raw: 'n/a', format: 'currency' }, 'n/a', 'n/a'],
    [{ raw: '2024-01-01', format: 'date' }, '2024-01-01', 45292],
    [{ raw: '1/2/2024', format: 'date' }, '2024-01-02', 45293],
    [{ raw: 'soon', format: 'date' }, 'soon', 'soon'],
    [{ raw: '6:00', format: 'time' }, '06:00', 0.25],
    [{ raw: 'yes', format: 'boolean' }, 'yes', 'yes'],
    [{ raw: '0', format: 'boolean' }, 'FALSE', false],
  ])('%j shows %j and is %j to formulas', (cell, shown, typed) => {
    expect(displayPlain(cell)).toBe(shown);
    expect(typedValue(cell)).toBe(typed);
  });

  it.each<[Cell | undefined, string, string]>([
    [undefined, '12', 'right'],
    [undefined, '1,234.5', 'right'],
    [undefined, 'abc', 'left'],
    [undefined, 'TRUE', 'left'],
    [{ raw: 'x', format: 'date' }, 'x', 'right'],
    [{ raw: '1', format: 'boolean' }, 'TRUE', 'center'],
    [{ raw: '1', format: 'text' }, '1', 'left'],
  ])('a %j cell showing %j aligns %s', (cell, shown, align) => {
    expect(defaultAlign(cell, shown)).toBe(align);
  });
});
