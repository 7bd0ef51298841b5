import { describe, expect, it } from 'vitest';
import { chartData, drawChart, PRINT_PALETTE, readChartNumber, svgMarkup, valueAxis } from './chart';

const table = (rows: string[][]) => (r: number, c: number) => rows[r]?.[c] ?? '';

describe('readChartNumber', () => {
  it.each([
    ['$1,234.50', 1234.5],
    ['(12)', -12],
    ['45 %', 45],
    ['-', null],
    ['', null],
    ['abc', null],
    ['1e3', 1000],
  ])('%s', (text, n) => expect(readChartNumber(text)).toBe(n));
});

describe('chartData', () => {
  it('one column with a header: categories 1, 2, 3 and one series named by the header', () => {
    expect(chartData('A1:A4', true, table([['Sales'], ['3'], ['5'], ['2']]))).toEqual({
      ok: true,
      data: { categories: ['1', '2', '3'], series: [{ label: 'Sales', values: [3, 5, 2] }] },
    });
  });
  it('first column as categories, blank headers named by letter, texts count 0', () => {
    expect(chartData('B2:D3', true, table([[], ['', 'x', 'Y', ' '], ['', 'a', '1', 'n/a']]))).toEqual({
      ok: true,
      data: { categories: ['a'], series: [{ label: 'Y', values: [1] }, { label: 'D', values: [0] }] },
    });
  });
  it.each([
    ['A1:B2:C3', true, 'Invalid range'],
    ['nonsense', false, 'Invalid range'],
    ['A1:B1', true, 'No data to chart'],
  ])('%s → %s', (range, header, message) => {
    expect(chartData(range, header, table([]))).toEqual({ ok: false, message });
  });
});

describe('valueAxis', () => {
  it.each([
    ['bar of 3 and 7', [3, 7], true, [0, 2, 4, 6, 8]],
    ['line of 3 and 7', [3, 7], false, [3, 4, 5, 6, 7]],
    ['nothing', [], true, [-1, -0.5, 0, 0.5, 1]],
    ['negatives', [-12, 30], true, [-20, -10, 0, 10, 20, 30]],
    ['small decimals', [0.1, 0.3], false, [0.1, 0.15, 0.2, 0.25, 0.3]],
  ])('%s', (_name, values, zero, ticks) => {
    expect(valueAxis(values, zero).ticks).toEqual(ticks);
  });
});

describe('drawChart', () => {
  const chart = { chartType: 'pie' as const, range: 'A1:B3', hasHeader: false, title: '<b>T</b>' };
  it('a pie of no positive values says so', () => {
    const nodes = drawChart(chart, 360, 240, chartData('A1:B2', false, table([['a', '0'], ['b', '-3']])), PRINT_PALETTE);
    expect(nodes.filter((n) => n.tag === 'text').map((n) => n.text)).toEqual(['<b>T</b>', 'No positive values']);
  });
  it('markup escapes every text', () => {
    const nodes = drawChart({ ...chart, chartType: 'bar' }, 360, 240, chartData('A1:B2', false, table([['<img src=x>', '1'], ['&', '2']])), PRINT_PALETTE);
    const svg = svgMarkup(nodes, 360, 240);
    expect(svg).toContain('&lt;b&gt;T&lt;/b&gt;');
    expect(svg).toContain('&lt;img src=x&gt;');
    expect(svg).not.toContain('<img');
  });
});
