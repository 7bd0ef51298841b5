// The benchmark workbooks, each as our workbook model and as the arrays
// HyperFormula builds from, plus the one edit the per-edit figures make.
import type { Cell, Sheet, Workbook } from '../../web/apps/sheets/workbook';
import { cellKey } from '../../web/apps/sheets/cellAddress';

export type Grid = (string | number | null)[][];

export interface BenchWorkbook {
  name: string;
  /** Formula cells in the workbook. */
  formulas: number;
  /** Sheet name -> rows of cell texts (what a user typed) for both engines. */
  sheets: Record<string, Grid>;
  /** The edit: sheet, 0-based row and column, new text. */
  edit: { sheet: string; row: number; col: number; text: string };
}

function column(n: number, cell: (row: number) => string): Grid {
  return Array.from({ length: n }, (_, r) => [cell(r)]);
}

const N = 4096;

function chainDown(): BenchWorkbook {
  return {
    name: 'chain down (4,096)',
    formulas: N - 1,
    // A1 = A2 + 1 ... A4096 = 1: the first cell evaluated needs all the rest.
    sheets: { Sheet1: column(N, (r) => (r === N - 1 ? '1' : `=A${r + 2}+1`)) },
    edit: { sheet: 'Sheet1', row: N - 1, col: 0, text: '2' },
  };
}

function chainUp(): BenchWorkbook {
  return {
    name: 'chain up (4,096)',
    formulas: N - 1,
    sheets: { Sheet1: column(N, (r) => (r === 0 ? '1' : `=A${r}+1`)) },
    edit: { sheet: 'Sheet1', row: 0, col: 0, text: '2' },
  };
}

function runningTotals(): BenchWorkbook {
  return {
    name: 'running totals SUM(A1:Ai) (4,096)',
    formulas: N,
    sheets: { Sheet1: Array.from({ length: N }, (_, r) => [String((r * 7) % 13), `=SUM(A1:A${r + 1})`]) },
    edit: { sheet: 'Sheet1', row: 0, col: 0, text: '5' },
  };
}

function mixed(): BenchWorkbook {
  const data: Grid = Array.from({ length: 1000 }, (_, r) => [String(r + 1), String(((r + 1) * 37) % 101), String((r + 1) % 10)]);
  const kinds = [
    (r: number, k: number) => `=IF(A${r}>2048,A${r}*2,A${r}-${k})`,
    (r: number, k: number) => `=VLOOKUP(MOD(A${r}+${k},200)+1,Data!A1:B200,2,FALSE)`,
    (r: number, k: number) => `=SUMIF(Data!C1:C1000,MOD(A${r}+${k},10),Data!B1:B1000)`,
    (r: number, k: number) => `=TEXT(A${r}*${k + 1}.5,"0.00")`,
    (r: number, k: number) => `=DATE(2020+MOD(A${r},5),MOD(A${r}+${k},12)+1,1)`,
  ];
  const main: Grid = Array.from({ length: N }, (_, r) => {
    const row: (string | null)[] = [String(r + 1)];
    for (let c = 1; c < 26; c++) row.push(kinds[(c - 1) % 5]!(r + 1, Math.floor((c - 1) / 5)));
    return row;
  });
  return {
    name: '26 × 4,096 of IF, VLOOKUP, SUMIF, TEXT, DATE',
    formulas: N * 25,
    sheets: { Main: main, Data: data },
    edit: { sheet: 'Main', row: 100, col: 0, text: '7' },
  };
}

function errorChain(): BenchWorkbook {
  return {
    name: 'error chain (40 doublings over 1/0)',
    formulas: 40,
    sheets: { Sheet1: column(40, (r) => (r === 0 ? '=1/0' : `=A${r}+A${r}`)) },
    edit: { sheet: 'Sheet1', row: 0, col: 0, text: '=1/1' },
  };
}

/** The workbooks, each built when asked for (the large one takes memory). */
export const BENCH_WORKBOOKS: readonly { key: string; build: () => BenchWorkbook }[] = [
  { key: 'chain-down', build: chainDown },
  { key: 'chain-up', build: chainUp },
  { key: 'running-totals', build: runningTotals },
  { key: 'mixed', build: mixed },
  { key: 'error-chain', build: errorChain },
];

/** Our workbook model of the grids. */
export function toWorkbook(b: BenchWorkbook): Workbook {
  const sheets: Sheet[] = Object.entries(b.sheets).map(([name, grid], i) => {
    const cells: Record<string, Cell> = {};
    grid.forEach((row, r) =>
      row.forEach((text, c) => {
        if (text !== null && text !== '') cells[cellKey(r, c)] = { raw: String(text) };
      }),
    );
    return { id: `s${i}`, name, cols: 26, rows: Math.max(50, grid.length), cells };
  });
  return { sheets, activeId: sheets[0]!.id };
}

/** The workbook after the benchmark's edit. */
export function edited(workbook: Workbook, b: BenchWorkbook): Workbook {
  return {
    ...workbook,
    sheets: workbook.sheets.map((s) =>
      s.name !== b.edit.sheet ? s : { ...s, cells: { ...s.cells, [cellKey(b.edit.row, b.edit.col)]: { raw: b.edit.text } } },
    ),
  };
}

/** HyperFormula's input: numbers as numbers, formulas and texts as typed. */
export function toHyperFormulaSheets(b: BenchWorkbook): Record<string, (string | number | null)[][]> {
  const out: Record<string, (string | number | null)[][]> = {};
  for (const [name, grid] of Object.entries(b.sheets)) {
    out[name] = grid.map((row) => row.map((t) => (typeof t === 'string' && /^-?\d+(\.\d+)?$/.test(t) ? Number(t) : t)));
  }
  return out;
}
