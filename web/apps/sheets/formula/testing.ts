// Small workbooks for the engine's tests.
import type { Cell, Sheet, Workbook } from '../workbook';
import { FormulaEngine, type EngineOptions } from './engine';

export type CellSpec = string | Cell;

export function sheetOf(name: string, cells: Record<string, CellSpec>): Sheet {
  const out: Record<string, Cell> = {};
  for (const [key, spec] of Object.entries(cells)) out[key] = typeof spec === 'string' ? { raw: spec } : spec;
  return { id: `id-${name}`, name, cols: 26, rows: 50, cells: out };
}

export function workbookOf(sheets: Record<string, Record<string, CellSpec>>): Workbook {
  const list = Object.entries(sheets).map(([name, cells]) => sheetOf(name, cells));
  return { sheets: list, activeId: list[0]!.id };
}

/** Display texts of every sheet, by sheet name then key. */
export function displaysOf(workbook: Workbook, options: EngineOptions = {}): Record<string, Record<string, string>> {
  const result = new FormulaEngine(options).recalculate(workbook);
  const out: Record<string, Record<string, string>> = {};
  for (const sheet of workbook.sheets) out[sheet.name] = Object.fromEntries(result.displays.get(sheet.id)!);
  return out;
}

/** Display texts of a one-sheet workbook. */
export function displays(cells: Record<string, CellSpec>, options: EngineOptions = {}): Record<string, string> {
  return displaysOf(workbookOf({ Sheet1: cells }), options).Sheet1!;
}

/** What one formula shows, evaluated in Z99 next to the given cells. */
export function show(formula: string, cells: Record<string, CellSpec> = {}): string {
  return displays({ ...cells, Z99: formula }).Z99!;
}

/** A seeded random source (mulberry32): the same numbers for the same seed. */
export function seededRandom(seed: number): () => number {
  let s = seed >>> 0;
  return () => {
    s = (s + 0x6d2b79f5) >>> 0;
    let t = s;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}
