import { describe, expect, it } from 'vitest';
import { cellKey } from '../cellAddress';
import type { Cell, Workbook } from '../workbook';
import { FormulaEngine } from './engine';
import { displays, displaysOf, seededRandom, show, workbookOf, type CellSpec } from './testing';

describe('recalculation', () => {
  it.each([
    ['=1/0', '#DIV/0'],
    ['=SQRT(-1)', '#NUM!'],
    ['=FOO(1)', '#NAME?'],
    ['=A1+', '#ERR'],
    ['=$A$1', '#ERR'],
    ['=', '#ERR'],
    ['=A1', '0'],
    ['=ISBLANK(A1)', 'TRUE'],
    ['=LEN(A1)', '0'],
    ['=A1:A3', '#VALUE!'],
    ['="a"&1/3', 'a0.3333333333'],
    ['=EXP(1000)', '#NUM!'],
    ['=ISERROR(EXP(1000))', 'FALSE'],
    ['="x"&EXP(1000)', '#NUM!'],
    ['=IFERROR(1/0,"caught")', 'caught'],
    ['=IFERROR(FOO(1),"caught")', 'caught'],
    ['=IFERROR(Nowhere!A1,"caught")', 'caught'],
    ['=IF(TRUE,1,1/0)', '1'],
  ])('%s shows %s', (formula, expected) => {
    expect(show(formula)).toBe(expected);
  });

  it('shows a blank result as 0 in the cell format, and results in the cell format', () => {
    const out = displays({
      A1: { raw: '=B1', format: 'date' },
      A2: { raw: '=0.256', format: 'percent', decimals: 1 },
      A3: { raw: '=1234.5', format: 'currency' },
      A4: { raw: '=1', format: 'boolean' },
      A5: { raw: '=1234567', format: 'text' },
    });
    expect(out).toEqual({ A1: '1899-12-30', A2: '25.6%', A3: '$1,234.50', A4: 'TRUE', A5: '1234567' });
  });

  it('resolves sheet names in any case, quoted or bare, and ignores a sheet on the end of a range', () => {
    const out = displaysOf(workbookOf({
      Main: {
        A1: "='Data 2'!A1*2",
        A2: '=data_1!B2',
        A3: '=SUM(Data_1!A1:Other!B2)',
        A4: '=Missing!A1',
        A5: "=SUM('Data 2'!A1:A2)",
      },
      Data_1: { A1: '1', B2: '5' },
      'Data 2': { A1: '21', A2: '=Main!A2' },
    }));
    expect(out.Main).toEqual({ A1: '42', A2: '5', A3: '6', A4: '#ERR', A5: '26' });
  });

  it('reads typed values of plain cells by their format', () => {
    expect(show('=A1+A2+A3', { A1: { raw: '50', format: 'percent' }, A2: { raw: '2024-01-02', format: 'date' }, A3: 'true' }))
      .toBe('45294.5');
    expect(show('=ISTEXT(A1)', { A1: '1,234.5' })).toBe('TRUE');
    expect(show('=ISNUMBER(A1)', { A1: { raw: '007', format: 'text' } })).toBe('FALSE');
  });
});

describe('cycles', () => {
  it('marks every cell of a cycle and everything depending on one', () => {
    expect(displays({ A1: '=B1', B1: '=A1', C1: '=A1+1', D1: '=IFERROR(A1,0)', E1: '=E1', F1: '=SUM(F1:F2)', F2: '1' }))
      .toEqual({ A1: '#CIRC', B1: '#CIRC', C1: '#CIRC', D1: '0', E1: '#CIRC', F1: '#CIRC', F2: '1' });
  });

  it('lets IFERROR around a cyclic reference give the fallback of the cell that closes the cycle', () => {
    // Whichever cell is evaluated first, the cycle closes inside A1's IFERROR,
    // A1 keeps 5 and B1 reads it.
    expect(displays({ A1: '=IFERROR(B1,5)', B1: '=A1' })).toEqual({ A1: '5', B1: '5' });
    expect(displays({ B1: '=A1', A1: '=IFERROR(B1,5)' })).toEqual({ B1: '5', A1: '5' });
    // With a fallback on both sides, the cell evaluated second closes the
    // cycle, so the stored order decides.
    expect(displays({ A1: '=IFERROR(B1,5)', B1: '=IFERROR(A1,7)' })).toEqual({ A1: '7', B1: '7' });
    expect(displays({ B1: '=IFERROR(A1,7)', A1: '=IFERROR(B1,5)' })).toEqual({ B1: '5', A1: '5' });
  });

  it('runs across sheets', () => {
    const out = displaysOf(workbookOf({ One: { A1: '=Two!A1' }, Two: { A1: '=One!A1', B1: '=ISERROR(A1)' } }));
    expect(out).toEqual({ One: { A1: '#CIRC' }, Two: { A1: '#CIRC', B1: 'TRUE' } });
  });
});

/** A column of n cells each referring to the next (down) or the previous (up). */
function chain(n: number, direction: 'down' | 'up', head = '1'): Record<string, CellSpec> {
  const cells: Record<string, CellSpec> = {};
  for (let i = 1; i <= n; i++) {
    const end = direction === 'down' ? i === n : i === 1;
    cells[`A${i}`] = end ? head : `=A${direction === 'down' ? i + 1 : i - 1}+1`;
  }
  return cells;
}

// Long runs of evaluation: generous limits for a busy machine.
describe('deep chains', { timeout: 30_000 }, () => {
  it.each(['down', 'up'] as const)('evaluates a 4,096-cell chain %s without exhausting the stack', (direction) => {
    const out = displays(chain(4096, direction));
    expect(direction === 'down' ? out.A1 : out.A4096).toBe('4096');
  });

  it('marks a 512-cell cycle, far deeper than direct recursion goes, as #CIRC everywhere', () => {
    // A cycle of n cells costs n² evaluations: each cell runs round it once.
    const cells = chain(512, 'down', '=A1');
    const out = displays(cells);
    expect(new Set(Object.values(out))).toEqual(new Set(['#CIRC']));
  });

  it('evaluates a deep chain reached through ranges', () => {
    const cells: Record<string, CellSpec> = { B1: '=SUM(A1:A3000)' };
    for (let i = 1; i <= 3000; i++) cells[`A${i}`] = i === 3000 ? '1' : `=SUM(A${i + 1}:A${i + 1})+1`;
    expect(displays(cells).B1).toBe(String((3000 * 3001) / 2));
  });

  it('memoises errors that met no cycle, so a doubling chain over #DIV/0 finishes at once', () => {
    const cells: Record<string, CellSpec> = { A1: '=1/0' };
    for (let i = 2; i <= 40; i++) cells[`A${i}`] = `=A${i - 1}+A${i - 1}`;
    const started = performance.now();
    const out = displays(cells);
    expect(performance.now() - started).toBeLessThan(1000);
    expect(out.A40).toBe('#DIV/0');
  });
});

/**
 * Random small workbooks full of cycles, caught errors and lazy branches. The
 * engine with suspensions everywhere and error memos must give exactly what
 * plain recursion without error memos gives.
 */
describe('equivalence with plain recursion', { timeout: 60_000 }, () => {
  function randomWorkbook(rnd: () => number): Workbook {
    const pick = <T,>(xs: readonly T[]): T => xs[Math.floor(rnd() * xs.length)]!;
    const ref = (): string => `${pick(['A', 'B', 'C'])}${1 + Math.floor(rnd() * 4)}`;
    const expr = (depth: number): string => {
      if (depth <= 0) return pick([ref(), ref(), '1', '0', '"x"']);
      switch (Math.floor(rnd() * 9)) {
        case 0: return `IFERROR(${expr(depth - 1)},${expr(depth - 1)})`;
        case 1: return `IF(ISERROR(${expr(depth - 1)}),${expr(depth - 1)},${expr(depth - 1)})`;
        case 2: return `${expr(depth - 1)}+${expr(depth - 1)}`;
        case 3: return `SUM(${ref()}:${ref()})`;
        case 4: return `IFNA(${expr(depth - 1)},7)`;
        case 5: return `1/${expr(depth - 1)}`;
        case 6: return `CHOOSE(2,${expr(depth - 1)},${expr(depth - 1)})`;
        case 7: return `COUNTIF(${ref()}:${ref()},">0")`;
        default: return expr(depth - 1);
      }
    };
    const cells: Record<string, CellSpec> = {};
    const keys = ['A1', 'A2', 'A3', 'A4', 'B1', 'B2', 'B3', 'B4', 'C1', 'C2', 'C3', 'C4'];
    for (let i = keys.length - 1; i > 0; i--) {
      const j = Math.floor(rnd() * (i + 1));
      [keys[i], keys[j]] = [keys[j]!, keys[i]!];
    }
    for (const key of keys.slice(0, 4 + Math.floor(rnd() * 8))) cells[key] = `=${expr(2)}`;
    return workbookOf({ Sheet1: cells });
  }

  it('holds for 600 random workbooks at depth limits 1 to 3', () => {
    const rnd = seededRandom(17);
    for (let n = 0; n < 600; n++) {
      const wb = randomWorkbook(rnd);
      const reference = displaysOf(wb, { depthLimit: Number.POSITIVE_INFINITY, memoiseErrors: false });
      for (const depthLimit of [1, 2, 3, 64]) {
        expect(displaysOf(wb, { depthLimit }), JSON.stringify(wb.sheets[0]!.cells)).toEqual(reference);
      }
    }
  });
});

describe('formula cache across recalculations', () => {
  it('gives the results of a fresh recalculation after edits', () => {
    const engine = new FormulaEngine();
    const cells: Record<string, Cell> = {};
    for (let r = 0; r < 30; r++) {
      cells[cellKey(r, 0)] = { raw: String(r) };
      cells[cellKey(r, 1)] = { raw: `=A${r + 1}*2+SUM(A1:A${r + 1})` };
    }
    let wb: Workbook = workbookOf({ Sheet1: cells });
    engine.recalculate(wb);
    const sheet = wb.sheets[0]!;
    wb = { ...wb, sheets: [{ ...sheet, cells: { ...sheet.cells, A3: { raw: '100' }, B2: { raw: '=A3' } } }] };
    const again = engine.recalculate(wb).displays.get(sheet.id);
    const fresh = new FormulaEngine().recalculate(wb).displays.get(sheet.id);
    expect(again).toEqual(fresh);
    expect(again?.get('B2')).toBe('100');
  });
});
