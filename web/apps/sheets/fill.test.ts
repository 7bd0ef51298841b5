import { describe, expect, it } from 'vitest';
import { fillLine } from './fill';
import type { Cell } from './workbook';

const c = (raw: string, extra: Partial<Cell> = {}): Cell => ({ raw, ...extra });

describe('fillLine in series mode', () => {
  it.each([
    ['numbers step by the last difference', ['1', '3'], 3, ['5', '7', '9']],
    ['one number steps by 1', ['7'], 2, ['8', '9']],
    ['decimals', ['0.1', '0.2'], 2, ['0.3', '0.4']],
    ['months', ['Jan'], 2, ['Feb', 'Mar']],
    ['months wrap and keep the step', ['October', 'December'], 2, ['February', 'April']],
    ['weekdays in upper case', ['MONDAY'], 1, ['TUESDAY']],
    ['weekday abbreviations in lower case', ['sat'], 2, ['sun', 'mon']],
    ['prefix and padded digits', ['item09'], 2, ['item10', 'item11']],
    ['prefix stepping by two', ['R1', 'R3'], 1, ['R5']],
    ['other text is copied', ['a', 'b'], 3, ['a', 'b', 'a']],
  ])('%s', (_name, sources, count, expected) => {
    expect(fillLine(sources.map((s) => c(s)), count, 'series', [1, 0]).map((x) => x?.raw)).toEqual(expected);
  });

  it('dates step by days in the last one\'s format', () => {
    const out = fillLine([c('2024-02-28', { format: 'date' }), c('2024-02-29', { format: 'date' })], 2, 'series', [1, 0]);
    expect(out).toEqual([c('2024-03-01', { format: 'date' }), c('2024-03-02', { format: 'date' })]);
  });

  it('generated cells take the formatting of the source at the same place in the cycle', () => {
    const out = fillLine([c('1', { bold: true }), c('2', { italic: true, link: 'https://x.test' })], 2, 'series', [1, 0]);
    expect(out).toEqual([c('3', { bold: true }), c('4', { italic: true })]);
  });
});

describe('fillLine copying', () => {
  it.each([
    ['a formula moves one row per cell down', [c('=A1')], 2, [1, 0], ['=A2', '=A3']],
    ['a formula moves right', [c('=A1*2')], 1, [0, 1], ['=B1*2']],
    ['a cycle of two moves by two', [c('=A1'), c('x')], 3, [1, 0], ['=A3', 'x', '=A5']],
    ['any formula makes the whole line a copy', [c('1'), c('=B1')], 2, [1, 0], ['1', '=B3']],
  ] as const)('%s', (_name, sources, count, step, expected) => {
    expect(fillLine([...sources], count, 'series', [...step]).map((x) => x?.raw)).toEqual(expected);
  });

  it('copy mode repeats numbers and empties', () => {
    expect(fillLine([c('1'), undefined, c('3')], 4, 'copy', [1, 0])).toEqual([c('1'), null, c('3'), c('1')]);
  });
});
