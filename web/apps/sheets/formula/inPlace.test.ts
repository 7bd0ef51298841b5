import { describe, expect, it } from 'vitest';
import { writeCellInPlace, type Cell, type Workbook } from '../workbook';
import { FormulaEngine, recalculate } from './engine';
import { workbookOf } from './testing';

/** Every display text of a workbook in stored order, as a list of [sheet, key, text]. */
function shown(engine: FormulaEngine | null, workbook: Workbook): string[][] {
  const result = engine ? engine.recalculate(workbook) : recalculate(workbook);
  return [...result.displays].flatMap(([id, m]) => [...m].map(([k, t]) => [id, k, t]));
}

type Step = [sheet: string, key: string, cell: Cell | string | null];

// A warm engine catching up with cells written in place must show exactly
// what a fresh engine shows: the same texts in the same stored order (which
// is the evaluation order, and decides what a cycle shows).
describe('cells written in place', () => {
  it.each<[string, Step[]]>([
    ['a plain value feeding formulas', [['S', 'A1', '5']]],
    ['a new formula, then it is removed', [['S', 'C1', '=A1*10'], ['S', 'C1', null]]],
    ['a formula becomes plain and back', [['S', 'B1', '7'], ['S', 'B1', '=A1+100']]],
    ['a key removed and stored again goes last', [['S', 'A1', null], ['S', 'A1', '3']]],
    ['a new formula column inside a summed block', [['S', 'A3', '=A1+A2'], ['S', 'A2', '4']]],
    ['a cycle: its members show #CIRC in stored order', [['S', 'A2', '=B1'], ['S', 'A1', '=A2']]],
    ['a cell another sheet reads', [['T', 'A1', '40']]],
    ['a key that names no cell', [['S', 'a1', '9'], ['S', 'a1', null]]],
    ['formatting without a new value', [['S', 'A1', { raw: '2', format: 'percent' }]]],
  ])('%s', (_name, steps) => {
    const workbook = workbookOf({
      S: { A1: '1', A2: '2', B1: '=A1+A2', B2: '=SUM(A1:A9)', D1: '=T!A1+1' },
      T: { A1: '10', B1: '=S!B1*2' },
    });
    const engine = new FormulaEngine();
    engine.recalculate(workbook);
    let current = workbook;
    for (const [name, key, spec] of steps) {
      const sheet = current.sheets.find((s) => s.name === name)!;
      writeCellInPlace(sheet.cells, key, typeof spec === 'string' ? { raw: spec } : spec);
      current = { ...current, sheets: current.sheets.map((s) => (s === sheet ? { ...s } : s)) };
      expect(shown(engine, current)).toEqual(shown(null, current));
    }
  });

  it('rebuilds when the writes a warm engine missed are no longer logged', () => {
    const workbook = workbookOf({ S: { A1: '0', B1: '=A1*2' } });
    const engine = new FormulaEngine();
    engine.recalculate(workbook);
    const cells = workbook.sheets[0]!.cells;
    for (let i = 1; i <= 5000; i++) writeCellInPlace(cells, 'A1', { raw: String(i) });
    writeCellInPlace(cells, 'C1', { raw: '=B1+1' });
    expect(engine.recalculate(workbook).display(workbook.sheets[0]!.id, 0, 2)).toBe('10001');
  });
});
