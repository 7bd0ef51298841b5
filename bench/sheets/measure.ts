// Times our full recalculation and our recalculation after one edit beside
// HyperFormula's build from arrays and its one-cell edit, on the same
// workbooks in the same run. Used by the Node and the Chromium entries.
import { HyperFormula } from 'hyperformula';
import { cellKey } from '../../web/apps/sheets/cellAddress';
import { FormulaEngine } from '../../web/apps/sheets/formula/engine';
import { BENCH_WORKBOOKS, edited, toHyperFormulaSheets, toWorkbook, type BenchWorkbook } from './workbooks';

export interface Row {
  workbook: string;
  formulas: number;
  /** Median milliseconds. */
  oursFull: number;
  hfBuild: number;
  oursEdit: number;
  hfEdit: number;
  /** A result both engines computed, to show they did the same work. */
  check: string;
}

function median(xs: number[]): number {
  const s = [...xs].sort((a, b) => a - b);
  const m = s.length >> 1;
  return s.length % 2 ? s[m]! : (s[m - 1]! + s[m]!) / 2;
}

/**
 * Runs `f` at least `min` times and for at least `budgetMs`, at most `max`
 * times, after one warm-up run; something slower than 2 s a run is run twice.
 */
function sample(f: () => void, min = 5, max = 25, budgetMs = 1500): number {
  const warm = performance.now();
  f();
  if (performance.now() - warm > 2000) min = 2;
  const times: number[] = [];
  const start = performance.now();
  while (times.length < max && (times.length < min || performance.now() - start < budgetMs)) {
    const t = performance.now();
    f();
    times.push(performance.now() - t);
  }
  return median(times);
}

const HF_CONFIG = { licenseKey: 'gpl-v3' } as const;

function probe(b: BenchWorkbook): { sheet: string; row: number; col: number } {
  const [sheet, grid] = Object.entries(b.sheets)[0]!;
  if (b.name.startsWith('chain down')) return { sheet, row: 0, col: 0 };
  if (b.name.startsWith('26')) return { sheet, row: grid.length - 1, col: 3 };
  if (b.name.startsWith('error')) return { sheet, row: grid.length - 1, col: 0 };
  const lastRow = grid.length - 1;
  return { sheet, row: lastRow, col: grid[lastRow]!.length - 1 };
}

function measureOne(b: BenchWorkbook): Row {
  const wb = toWorkbook(b);
  const wbEdited = edited(wb, b);
  const hfSheets = toHyperFormulaSheets(b);

  const oursFull = sample(() => {
    new FormulaEngine().recalculate(wb);
  });

  const engine = new FormulaEngine();
  engine.recalculate(wb);
  let flip = false;
  const oursEdit = sample(() => {
    flip = !flip;
    engine.recalculate(flip ? wbEdited : wb);
  });

  const hfBuild = sample(() => {
    HyperFormula.buildFromSheets(hfSheets, HF_CONFIG).destroy();
  });

  const hf = HyperFormula.buildFromSheets(hfSheets, HF_CONFIG);
  const sheetId = hf.getSheetId(b.edit.sheet)!;
  const original = hfSheets[b.edit.sheet]![b.edit.row]![b.edit.col] ?? null;
  const replacement = /^-?\d+$/.test(b.edit.text) ? Number(b.edit.text) : b.edit.text;
  let hfFlip = false;
  const hfEdit = sample(() => {
    hfFlip = !hfFlip;
    hf.setCellContents({ sheet: sheetId, row: b.edit.row, col: b.edit.col }, [[hfFlip ? replacement : original]]);
  }, 25, 200);

  if (hfFlip) hf.setCellContents({ sheet: sheetId, row: b.edit.row, col: b.edit.col }, [[original]]);
  const p = probe(b);
  const sheet = wb.sheets.find((s) => s.name === p.sheet)!;
  const ours = new FormulaEngine().recalculate(wb).display(sheet.id, p.row, p.col);
  const key = cellKey(p.row, p.col);
  const theirs = hf.getCellValue({ sheet: hf.getSheetId(p.sheet)!, row: p.row, col: p.col });
  hf.destroy();
  const theirsText = typeof theirs === 'object' && theirs !== null && 'value' in theirs ? String(theirs.value) : String(theirs);
  return { workbook: b.name, formulas: b.formulas, oursFull, hfBuild, oursEdit, hfEdit, check: `${key}: ${ours} / ${theirsText}` };
}

export function runAll(only?: string): Row[] {
  return BENCH_WORKBOOKS.filter((w) => only === undefined || w.key === only).map((w) => measureOne(w.build()));
}

function ratio(a: number, b: number): string {
  const r = a / b;
  return `${r >= 10 ? r.toFixed(0) : r >= 1 ? r.toFixed(1) : r.toPrecision(2)}×`;
}

function fmt(ms: number): string {
  return ms >= 100 ? ms.toFixed(0) : ms >= 10 ? ms.toFixed(1) : ms.toFixed(2);
}

export function table(rows: Row[]): string {
  const lines = [
    '| workbook | formulas | ours: full recalc ms | HyperFormula: build ms | ratio | ours: recalc after one edit ms | HyperFormula: one-cell edit ms | ratio | check (ours / HF) |',
    '|---|---|---|---|---|---|---|---|---|',
  ];
  for (const r of rows) {
    lines.push(
      `| ${r.workbook} | ${r.formulas.toLocaleString('en')} | ${fmt(r.oursFull)} | ${fmt(r.hfBuild)} | ${ratio(r.oursFull, r.hfBuild)} | ${fmt(r.oursEdit)} | ${fmt(r.hfEdit)} | ${ratio(r.oursEdit, r.hfEdit)} | ${r.check} |`,
    );
  }
  return lines.join('\n');
}
