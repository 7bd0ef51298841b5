// Charts: their data read from display texts, the value axis, and the drawing
// as a tree of vector elements. The tree is turned into React elements on
// screen and into escaped markup for printing; texts stay texts either way.
import { columnLetters, parseRangeText } from './cellAddress';
import type { ChartObject } from './workbook';

export interface ChartData {
  categories: string[];
  series: { label: string; values: number[] }[];
}

/**
 * Numbers as charts and pivots read them: parentheses make a negative, a
 * trailing "%" is dropped without dividing, anything but digits, e, ".",
 * "+" and "-" is removed.
 */
export function readChartNumber(text: string): number | null {
  let t = text.trim();
  let negative = false;
  if (/^\(.*\)$/.test(t)) {
    negative = true;
    t = t.slice(1, -1);
  }
  t = t.replace(/%\s*$/, '').replace(/[^0-9eE.+-]/g, '');
  if (t === '' || t === '-' || t === '+' || t === '.') return null;
  const n = Number(t);
  if (!Number.isFinite(n)) return null;
  return negative ? -n : n;
}

export type ChartRead = { ok: true; data: ChartData } | { ok: false; message: string };

export function chartData(range: string, hasHeader: boolean, display: (row: number, col: number) => string): ChartRead {
  const r = /^[A-Za-z]+[0-9]+(:[A-Za-z]+[0-9]+)?$/.test(range.trim()) ? parseRangeText(range.trim()) : null;
  if (!r) return { ok: false, message: 'Invalid range' };
  const first = r.top + (hasHeader ? 1 : 0);
  if (first > r.bottom) return { ok: false, message: 'No data to chart' };
  const label = (c: number) => {
    const text = hasHeader ? display(r.top, c).trim() : '';
    return text !== '' ? text : columnLetters(c);
  };
  const rows: number[] = [];
  for (let row = first; row <= r.bottom; row++) rows.push(row);
  const value = (row: number, c: number) => readChartNumber(display(row, c)) ?? 0;
  let data: ChartData;
  if (r.right > r.left) {
    data = {
      categories: rows.map((row) => display(row, r.left)),
      series: [],
    };
    for (let c = r.left + 1; c <= r.right; c++) data.series.push({ label: label(c), values: rows.map((row) => value(row, c)) });
  } else {
    data = { categories: rows.map((_, i) => String(i + 1)), series: [{ label: label(r.left), values: rows.map((row) => value(row, r.left)) }] };
  }
  if (data.categories.length === 0 || data.series.length === 0) return { ok: false, message: 'No data to chart' };
  return { ok: true, data };
}

function niceNumber(x: number, round: boolean): number {
  const exp = Math.floor(Math.log10(x));
  const f = x / 10 ** exp;
  let nf: number;
  if (round) nf = f < 1.5 ? 1 : f < 3 ? 2 : f < 7 ? 5 : 10;
  else nf = f <= 1 ? 1 : f <= 2 ? 2 : f <= 5 ? 5 : 10;
  return nf * 10 ** exp;
}

export interface Axis {
  min: number;
  max: number;
  ticks: number[];
}

/** The value axis over all values; bar and area charts include 0. */
export function valueAxis(values: number[], includeZero: boolean): Axis {
  let min = values.length ? Math.min(...values) : 0;
  let max = values.length ? Math.max(...values) : 0;
  if (includeZero) {
    min = Math.min(min, 0);
    max = Math.max(max, 0);
  }
  if (min === max) {
    min -= 1;
    max += 1;
  }
  const span = niceNumber(max - min, false);
  const step = niceNumber(span / 4, true);
  const lo = Math.floor(min / step) * step;
  const hi = Math.ceil(max / step) * step;
  const ticks: number[] = [];
  for (let v = lo; v <= hi + step / 2; v += step) ticks.push(Math.round(v * 1e10) / 1e10);
  return { min: ticks[0]!, max: ticks[ticks.length - 1]!, ticks };
}

export interface ChartPalette {
  series: readonly string[];
  axis: string;
  grid: string;
  title: string;
  label: string;
  muted: string;
}

export const PRINT_PALETTE: ChartPalette = {
  series: ['#2563eb', '#f59e0b', '#16a34a', '#dc2626', '#7c3aed', '#0891b2'],
  axis: '#6b7280',
  grid: '#e5e7eb',
  title: '#1f2937',
  label: '#374151',
  muted: '#6b7280',
};

/** The palette on screen: the theme's variables, so both themes are followed. */
export const SCREEN_PALETTE: ChartPalette = {
  series: [1, 2, 3, 4, 5, 6].map((i) => `var(--sheets-chart-${i})`),
  axis: 'var(--sheets-chart-axis)',
  grid: 'var(--sheets-chart-grid)',
  title: 'var(--sheets-chart-title)',
  label: 'var(--sheets-chart-label)',
  muted: 'var(--sheets-chart-muted)',
};

export interface SvgNode {
  tag: 'line' | 'rect' | 'polyline' | 'polygon' | 'path' | 'text';
  attrs: Record<string, string | number>;
  text?: string;
}

function fmt(n: number): string {
  return String(Math.round(n * 100) / 100);
}

function tickLabel(v: number): string {
  return String(Math.round(v * 1e10) / 1e10);
}

/** The chart's drawing in a w × h box. */
export function drawChart(
  chart: Pick<ChartObject, 'chartType' | 'title' | 'range' | 'hasHeader'>,
  w: number,
  h: number,
  read: ChartRead,
  p: ChartPalette,
): SvgNode[] {
  const nodes: SvgNode[] = [];
  const text = (x: number, y: number, t: string, attrs: Record<string, string | number>) => nodes.push({ tag: 'text', attrs: { x: fmt(x), y: fmt(y), ...attrs }, text: t });
  const title = chart.title?.trim() ?? '';
  if (title) text(w / 2, 15, title, { 'text-anchor': 'middle', 'font-size': 13, 'font-weight': 600, fill: p.title });
  const top = title ? 22 : 6;
  const message = (m: string) => {
    text(w / 2, h / 2, m, { 'text-anchor': 'middle', 'font-size': 12, fill: p.muted });
    return nodes;
  };
  if (!read.ok) return message(read.message);
  const { categories, series } = read.data;

  if (chart.chartType === 'pie') {
    const values = series[0]!.values;
    const total = values.reduce((s, v) => (v > 0 ? s + v : s), 0);
    if (total <= 0) return message('No positive values');
    const legendW = Math.min(120, 0.35 * w);
    const restW = w - legendW;
    const plotH = h - top;
    const cx = restW / 2;
    const cy = top + plotH / 2;
    const radius = Math.max(8, Math.min(restW, plotH) / 2 - 8);
    let angle = 0;
    values.forEach((v, i) => {
      if (v <= 0) return;
      const share = (v / total) * Math.PI * 2;
      const colour = p.series[i % 6]!;
      if (share >= Math.PI * 2 - 1e-9) {
        nodes.push({ tag: 'path', attrs: { d: `M${fmt(cx)} ${fmt(cy - radius)}A${fmt(radius)} ${fmt(radius)} 0 1 1 ${fmt(cx - 0.01)} ${fmt(cy - radius)}Z`, fill: colour } });
      } else {
        const x1 = cx + radius * Math.sin(angle);
        const y1 = cy - radius * Math.cos(angle);
        const x2 = cx + radius * Math.sin(angle + share);
        const y2 = cy - radius * Math.cos(angle + share);
        nodes.push({
          tag: 'path',
          attrs: { d: `M${fmt(cx)} ${fmt(cy)}L${fmt(x1)} ${fmt(y1)}A${fmt(radius)} ${fmt(radius)} 0 ${share > Math.PI ? 1 : 0} 1 ${fmt(x2)} ${fmt(y2)}Z`, fill: colour },
        });
      }
      angle += share;
    });
    categories.forEach((c, i) => {
      const y = top + 12 + i * 16;
      nodes.push({ tag: 'rect', attrs: { x: fmt(restW + 8), y: fmt(y - 9), width: 10, height: 10, fill: p.series[i % 6]! } });
      text(restW + 22, y, c, { 'font-size': 10, fill: p.label });
    });
    return nodes;
  }

  const legend = series.length > 1 ? 18 : 0;
  const left = 44;
  const right = w - 12;
  const plotTop = top + legend;
  const bottom = h - 26;
  const plotW = Math.max(1, right - left);
  const plotH = Math.max(1, bottom - plotTop);
  const axis = valueAxis(series.flatMap((s) => s.values), chart.chartType !== 'line');
  const y = (v: number) => bottom - ((v - axis.min) / (axis.max - axis.min)) * plotH;
  for (const t of axis.ticks) {
    nodes.push({ tag: 'line', attrs: { x1: left, y1: fmt(y(t)), x2: fmt(right), y2: fmt(y(t)), stroke: p.grid, 'stroke-width': 1 } });
    text(left - 6, y(t) + 3, tickLabel(t), { 'text-anchor': 'end', 'font-size': 10, fill: p.label });
  }
  const zero = y(Math.min(Math.max(0, axis.min), axis.max));
  nodes.push({ tag: 'line', attrs: { x1: left, y1: fmt(plotTop), x2: left, y2: fmt(bottom), stroke: p.axis, 'stroke-width': 1 } });
  nodes.push({ tag: 'line', attrs: { x1: left, y1: fmt(zero), x2: fmt(right), y2: fmt(zero), stroke: p.axis, 'stroke-width': 1 } });
  const band = plotW / categories.length;
  const every = Math.ceil(categories.length / Math.max(1, Math.floor(plotW / 44)));
  categories.forEach((c, i) => {
    if (i % every === 0) text(left + band * (i + 0.5), bottom + 14, c, { 'text-anchor': 'middle', 'font-size': 10, fill: p.label });
  });
  if (chart.chartType === 'bar') {
    const group = band * 0.7;
    const share = group / series.length;
    series.forEach((s, k) => {
      s.values.forEach((v, i) => {
        const x = left + band * i + (band - group) / 2 + share * k;
        const y0 = y(v);
        nodes.push({
          tag: 'rect',
          attrs: { x: fmt(x), y: fmt(Math.min(y0, zero)), width: fmt(Math.max(1, share - 1)), height: fmt(Math.abs(zero - y0)), fill: p.series[k % 6]! },
        });
      });
    });
  } else {
    series.forEach((s, k) => {
      const points = s.values.map((v, i) => `${fmt(left + band * (i + 0.5))},${fmt(y(v))}`);
      if (chart.chartType === 'area') {
        const first = fmt(left + band * 0.5);
        const last = fmt(left + band * (s.values.length - 0.5));
        nodes.push({ tag: 'polygon', attrs: { points: `${first},${fmt(zero)} ${points.join(' ')} ${last},${fmt(zero)}`, fill: p.series[k % 6]!, 'fill-opacity': 0.25 } });
      }
      nodes.push({ tag: 'polyline', attrs: { points: points.join(' '), fill: 'none', stroke: p.series[k % 6]!, 'stroke-width': 2 } });
    });
  }
  if (legend) {
    let x = left;
    const ly = top + 12;
    series.forEach((s, k) => {
      nodes.push({ tag: 'rect', attrs: { x: fmt(x), y: fmt(ly - 8), width: 10, height: 10, fill: p.series[k % 6]! } });
      text(x + 14, ly + 1, s.label, { 'font-size': 10, fill: p.label });
      x += s.label.length * 6 + 22;
    });
  }
  return nodes;
}

function escapeXml(text: string): string {
  return text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;').replace(/'/g, '&#39;');
}

/** The drawing as standalone SVG markup (printing), every value escaped. */
export function svgMarkup(nodes: SvgNode[], w: number, h: number): string {
  const body = nodes
    .map((n) => {
      const attrs = Object.entries(n.attrs)
        .map(([k, v]) => ` ${k}="${escapeXml(String(v))}"`)
        .join('');
      return n.text !== undefined ? `<${n.tag}${attrs}>${escapeXml(n.text)}</${n.tag}>` : `<${n.tag}${attrs}/>`;
    })
    .join('');
  return `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 ${w} ${h}" width="${w}" height="${h}" font-family="system-ui, sans-serif">${body}</svg>`;
}
