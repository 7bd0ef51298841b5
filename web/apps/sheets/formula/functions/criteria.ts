// Criteria of COUNTIF and its relatives. No wildcards: text compares whole.
import { readDecimal } from '../../numberText';
import { compareValues, type Value } from '../values';

export type Matcher = (v: Value) => boolean;

const OPERATORS = ['<=', '>=', '<>', '<', '>', '='] as const;

export function criterion(c: Value): Matcher {
  if (typeof c === 'number' || typeof c === 'boolean') return (v) => compareValues(v, c) === 0;
  const text = c ?? '';
  let op: (typeof OPERATORS)[number] = '=';
  let rest = text;
  for (const o of OPERATORS) {
    if (text.startsWith(o)) {
      op = o;
      rest = text.slice(o.length);
      break;
    }
  }
  const n = rest.trim() === '' ? null : readDecimal(rest);
  const operand: Value = n ?? rest;
  switch (op) {
    case '=':
      return (v) => compareValues(v, operand) === 0;
    case '<>':
      return (v) => compareValues(v, operand) !== 0;
    case '<':
      return (v) => compareValues(v, operand) < 0;
    case '<=':
      return (v) => compareValues(v, operand) <= 0;
    case '>':
      return (v) => compareValues(v, operand) > 0;
    case '>=':
      return (v) => compareValues(v, operand) >= 0;
  }
}
