import { describe, expect, it } from 'vitest';
import {
  actionForKey,
  clearLabel,
  formatNumber,
  highlightedOperator,
  INITIAL_STATE,
  reduce,
  type CalculatorAction,
  type CalculatorState,
} from './calculator';

/** Presses keys as a user types them on the keyboard ("7/0=" etc.). */
function press(keys: string[], from: CalculatorState = INITIAL_STATE): CalculatorState {
  return keys.reduce((state, key) => {
    const action: CalculatorAction | null =
      key === '±' ? { type: 'negate' } : key === 'AC' ? { type: 'clear' } : actionForKey(key);
    if (!action) throw new Error(`no action for ${key}`);
    return reduce(state, action);
  }, from);
}

const typed = (text: string) => [...text];

describe('formatting computed values', () => {
  it.each([
    [0.1 + 0.2, '0.3'],
    [1 / 3, '0.33333333333'],
    [2 / 3, '0.66666666667'],
    [1e15, '1e+15'],
    [1.5e20, '1.5e+20'],
    [-1.5e20, '-1.5e+20'],
    [1e-8, '1e-8'],
    [1.23456789e-9, '1.234568e-9'],
    [999999999999999, '1000000000000000'],
    [1.2345678901e-7, '0.00000012345678901'],
    [-0.000123, '-0.000123'],
    [123456.789, '123456.789'],
    [1e14, '100000000000000'],
    [-0, '0'],
    [0, '0'],
    [Number.POSITIVE_INFINITY, 'Error'],
    [Number.NaN, 'Error'],
  ])('%s shows as %s', (value, shown) => {
    expect(formatNumber(value)).toBe(shown);
  });
});

describe('key sequences', () => {
  it.each<[string, string[], string]>([
    ['adds', typed('2+3='), '5'],
    ['repeats the last step on every "="', typed('2+3==='), '11'],
    ['lets a second operator replace the first', typed('2+*3='), '6'],
    ['computes the pending step when the next operator comes', typed('2+3*4='), '20'],
    ['"=" without a new number uses the display as the right operand', typed('4*='), '16'],
    ['divides by zero into the error state', typed('7/0='), 'Error'],
    ['stays in the error state for digits and operators', [...typed('7/0='), '5', '+', '3', '='], 'Error'],
    ['leaves the error state on clear only', [...typed('7/0='), 'Escape', '4'], '4'],
    ['an operator that divides by zero errs at once', typed('7/0+'), 'Error'],
    ['keeps the first 12 digits', typed('1234567890123'), '123456789012'],
    ['counts digits without sign, point and leading zeros', typed('0.000123456789012'), '0.000123456789012'],
    ['shows one third to 11 significant digits', typed('1/3='), '0.33333333333'],
    ['shows 10^15 in exponent form', typed('100000000*10000000='), '1e+15'],
    ['shows one hundred-millionth in exponent form', typed('1/100000000='), '1e-8'],
    ['adds a point once', typed('1.2.3'), '1.23'],
    ['starts "0." after an operator', typed('5+.5='), '5.5'],
    ['accepts "," as the point', typed('1,5+1='), '2.5'],
    ['replaces a lone zero', typed('007'), '7'],
    ['starts a new number after "="', typed('2+3=4'), '4'],
    ['takes percent of the display', typed('50%'), '0.5'],
    ['removes the last typed character', typed('123') .concat('Backspace'), '12'],
    ['backspace of the only digit leaves 0', ['5', 'Backspace'], '0'],
    ['backspace of a negative one-digit number leaves 0', ['5', '±', 'Backspace'], '0'],
    ['backspace does nothing after an operator', [...typed('12+'), 'Backspace'], '12'],
    ['backspace does nothing after "="', [...typed('2+3='), 'Backspace'], '5'],
    ['negates', ['5', '±'], '-5'],
    ['negates back', ['5', '±', '±'], '5'],
    ['does not negate 0', ['±'], '0'],
    ['clear during typing keeps the pending operation', [...typed('2+9'), 'Escape', '3', '='], '5'],
    ['second clear resets everything', [...typed('2+9'), 'Escape', 'Escape', '3', '='], '3'],
    ['0.1 + 0.2 is 0.3', typed('0.1+0.2='), '0.3'],
    ['an operator after "=" continues from the result', typed('2+3=*2='), '10'],
    ['an operator forgets the repeated step', [...typed('2+3=*'), '='], '25'],
  ])('%s', (_name, keys, shown) => {
    expect(press(keys).display).toBe(shown);
  });

  it('repeated "=" shows 5, then 8, then 11', () => {
    const shown: string[] = [];
    let state = press(typed('2+3'));
    for (let i = 0; i < 3; i++) {
      state = reduce(state, { type: 'equals' });
      shown.push(state.display);
    }
    expect(shown).toEqual(['5', '8', '11']);
  });
});

describe('keypad labels', () => {
  it.each<[string, string[], 'C' | 'AC']>([
    ['at start', [], 'AC'],
    ['while typing', ['4'], 'C'],
    ['after an operator', typed('4+'), 'AC'],
    ['after the entry was cleared', ['4', 'Escape'], 'AC'],
    ['in the error state', typed('1/0='), 'AC'],
  ])('clear reads %s: %s', (_when, keys, label) => {
    expect(clearLabel(press(keys))).toBe(label);
  });

  it.each<[string[], string | null]>([
    [typed('4+'), '+'],
    [typed('4+*'), '*'],
    [typed('4+5'), null],
    [typed('4+5='), null],
    [[], null],
  ])('after %j the highlighted operator is %s', (keys, op) => {
    expect(highlightedOperator(press(keys))).toBe(op);
  });
});

describe('keyboard', () => {
  it.each([
    ['7', { type: 'digit', digit: '7' }],
    ['Enter', { type: 'equals' }],
    ['=', { type: 'equals' }],
    ['c', { type: 'clear' }],
    ['C', { type: 'clear' }],
    ['Escape', { type: 'clear' }],
    ['%', { type: 'percent' }],
    ['/', { type: 'operator', op: '/' }],
    ['a', null],
    ['F5', null],
    ['x', null],
  ])('%s', (key, action) => {
    expect(actionForKey(key)).toEqual(action);
  });
});
