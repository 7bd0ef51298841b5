// Browser entry of the grid benchmark: the Sheets grid mounted alone on a
// 26 × 4,096 sheet, typing into it and scrolling it from the top to the end.
import { createElement } from 'react';
import { createRoot } from 'react-dom/client';
import { cellKey } from '../../web/apps/sheets/cellAddress';
import { FormulaEngine } from '../../web/apps/sheets/formula/engine';
import { SheetGrid } from '../../web/apps/sheets/SheetGrid';
import { useSheetsStore } from '../../web/apps/sheets/sheetsStore';
import type { Workbook } from '../../web/apps/sheets/workbook';
import { BENCH_WORKBOOKS, toWorkbook } from './workbooks';

const nextFrame = () => new Promise<number>((r) => requestAnimationFrame((t) => r(t)));
/** After the next paint: a frame, then a task. */
const painted = () => new Promise<void>((r) => requestAnimationFrame(() => setTimeout(r, 0)));
/**
 * Past the store's draft of the document, written once changes pause
 * (400 ms): it serialises the whole workbook, which is no part of typing or
 * scrolling and would otherwise land in the middle of a later measurement.
 */
const draftWritten = () => new Promise<void>((r) => setTimeout(r, 1000));

function workbookOf(kind: 'mixed' | 'empty'): Workbook {
  const mixed = toWorkbook(BENCH_WORKBOOKS.find((b) => b.key === 'mixed')!.build());
  if (kind === 'mixed') return mixed;
  return { ...mixed, sheets: mixed.sheets.map((s) => ({ ...s, cells: {} })) };
}

export async function mount(kind: 'mixed' | 'empty'): Promise<void> {
  const host = document.createElement('div');
  host.style.cssText = 'position:fixed;inset:0;display:flex;flex-direction:row';
  host.className = 'ow-sheets';
  document.body.appendChild(host);
  const workbook = workbookOf(kind);
  useSheetsStore.getState().commit(workbook);
  createRoot(host).render(createElement(SheetGrid));
  await painted();
  await draftWritten();
}

function percentile(values: number[], p: number): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)]!;
}

export interface Figures {
  /** The mean: less bound to whole frames than the median, for telling close trees apart. */
  mean: number;
  median: number;
  p95: number;
  max: number;
  n: number;
}

function figures(values: number[]): Figures {
  return { mean: values.reduce((a, b) => a + b, 0) / values.length, median: percentile(values, 50), p95: percentile(values, 95), max: Math.max(...values), n: values.length };
}

/** Enter on the cell editor to the painted frame that shows the dependent cell, beside the recalculation alone. */
export async function typing(runs: number): Promise<{ keystroke: Figures; recalc: Figures }> {
  const store = useSheetsStore.getState;
  const grid = document.querySelector('[data-testid="sheets-grid"]') as HTMLElement;
  const row = 100;
  const key = (el: Element, k: string) => el.dispatchEvent(new KeyboardEvent('keydown', { key: k, bubbles: true, cancelable: true }));
  const keystroke: number[] = [];
  for (let i = 0; i < runs; i++) {
    const value = String(10 + (i % 50));
    store().select({ row, col: 0 });
    grid.focus();
    await painted();
    key(grid, value[0]!);
    await painted();
    const editor = document.querySelector('[data-testid="sheets-cell-editor"]') as HTMLInputElement;
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!.call(editor, value);
    editor.dispatchEvent(new Event('input', { bubbles: true }));
    const t0 = performance.now();
    key(editor, 'Enter');
    // =IF(A101>2048,A101*2,A101-0) beside it shows the new value.
    const dependent = () => document.querySelector(`[data-cell="${cellKey(row, 1)}"]`)?.textContent;
    while (dependent() !== value) await nextFrame();
    await painted();
    keystroke.push(performance.now() - t0);
    await draftWritten();
  }
  // The engine alone on the same change, warm as the store's is.
  const engine = new FormulaEngine();
  let workbook = store().workbook;
  engine.recalculate(workbook);
  const recalc: number[] = [];
  for (let i = 0; i < runs; i++) {
    const sheet = workbook.sheets[0]!;
    workbook = { ...workbook, sheets: [{ ...sheet, cells: { ...sheet.cells, [cellKey(row, 0)]: { raw: String(70 + (i % 50)) } } }, ...workbook.sheets.slice(1)] };
    const t0 = performance.now();
    engine.recalculate(workbook).display(sheet.id, row, 1);
    recalc.push(performance.now() - t0);
  }
  return { keystroke: figures(keystroke), recalc: figures(recalc) };
}

/** One frame of the scroll: when it began (ms since the scroll's start), how long it took, and where the grid stood. */
export interface ScrollFrame {
  index: number;
  at: number;
  ms: number;
  scrollTop: number;
}

export interface ScrollFigures extends Figures {
  /** Every frame's time in order. */
  all: number[];
  /** The longest frames, longest first, to tell a one-off (the first frame, a collection) from the drawing itself. */
  longest: ScrollFrame[];
  /** Long animation frames the page reported during the scroll (Chromium's long-animation-frame entries). */
  long: { at: number; ms: number; renderStart: number; styleAndLayoutStart: number; script: number }[];
}

/** Frame times while the grid scrolls from the top to the last row, `step` pixels a frame. */
export async function scroll(step: number): Promise<ScrollFigures> {
  const grid = document.querySelector('[data-testid="sheets-grid"]') as HTMLElement;
  grid.scrollTop = 0;
  await painted();
  // The end is read once, before the measured frames: reading the grid's
  // geometry inside a frame would force its layout there, ahead of the
  // frame's own.
  const end = grid.scrollHeight - grid.clientHeight;
  const long: PerformanceEntry[] = [];
  const observer = typeof PerformanceObserver !== 'undefined' && PerformanceObserver.supportedEntryTypes.includes('long-animation-frame')
    ? new PerformanceObserver((list) => long.push(...list.getEntries()))
    : null;
  observer?.observe({ type: 'long-animation-frame', buffered: false });
  const frames: ScrollFrame[] = [];
  let last = await nextFrame();
  const start = last;
  for (let top = step; top < end + step; top += step) {
    const scrollTop = Math.min(top, end);
    grid.scrollTop = scrollTop;
    const t = await nextFrame();
    frames.push({ index: frames.length, at: last - start, ms: t - last, scrollTop });
    last = t;
  }
  await painted();
  observer?.disconnect();
  const longest = [...frames].sort((a, b) => b.ms - a.ms).slice(0, 5);
  type Loaf = PerformanceEntry & { renderStart: number; styleAndLayoutStart: number; scripts: { duration: number }[] };
  return {
    ...figures(frames.map((f) => f.ms)),
    all: frames.map((f) => f.ms),
    longest,
    long: (long as Loaf[]).map((e) => ({
      at: e.startTime - start,
      ms: e.duration,
      renderStart: e.renderStart ? e.renderStart - e.startTime : 0,
      styleAndLayoutStart: e.styleAndLayoutStart ? e.styleAndLayoutStart - e.startTime : 0,
      script: e.scripts.reduce((n, s) => n + s.duration, 0),
    })),
  };
}
