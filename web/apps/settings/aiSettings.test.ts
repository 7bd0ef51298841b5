import { describe, expect, it } from 'vitest';
import { formatUsd, parseCap } from './aiSettings';

describe('AI amounts', () => {
  it.each([
    [0, '$0.0000'],
    [0.01234, '$0.0123'],
    [0.99999, '$1.0000'],
    [1, '$1.00'],
    [12.345, '$12.35'],
    [NaN, '$0.0000'],
  ])('%d reads %s', (n, text) => {
    expect(formatUsd(n)).toBe(text);
  });

  it.each<[string, unknown]>([
    ['', { ok: true, cap: null }],
    ['  ', { ok: true, cap: null }],
    ['25', { ok: true, cap: 25 }],
    ['7.5', { ok: true, cap: 7.5 }],
    ['0', { ok: true, cap: 0 }],
    ['-3', { ok: false, error: 'Enter a positive dollar amount, or leave blank for no cap.' }],
    ['ten', { ok: false, error: 'Enter a positive dollar amount, or leave blank for no cap.' }],
    ['1e3', { ok: false, error: 'Enter a positive dollar amount, or leave blank for no cap.' }],
    ['Infinity', { ok: false, error: 'Enter a positive dollar amount, or leave blank for no cap.' }],
  ])('the limit %j', (text, outcome) => {
    expect(parseCap(text)).toEqual(outcome);
  });
});
