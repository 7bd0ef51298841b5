import { describe, expect, it } from 'vitest';
import { deleteLines, insertLines, mapReferences, moveReferences, scanReferences, sortedLines } from './references';
import { recalculate } from './formula/engine';
import type { Workbook } from './workbook';

describe('scanReferences', () => {
  it.each([
    ['=A1+B2', ['A1', 'B2']],
    ['="A1"&B2', ['B2']],
    ["='Sales 2024'!C3*2", ['C3']],
    ['=Q1!A1+LOG10(A2)', ['A1', 'A2']],
    ['=SUM(A1:B3)', ['A1', 'B3']],
    ['=1E5+E5', ['E5']],
    ['=#REF!+A1', ['A1']],
  ])('%s', (formula, refs) => {
    expect(scanReferences(formula).map((s) => formula.slice(s.cellStart, s.end))).toEqual(refs);
  });
});

describe('moveReferences', () => {
  it.each([
    ['=A1', 1, 0, '=A2'],
    ['=A1+B1', 0, 2, '=C1+D1'],
    ['=SUM(A1:A3)*Sheet2!B2', 2, 1, '=SUM(B3:B5)*Sheet2!C4'],
    ["='My Sheet'!A2", 1, 0, "='My Sheet'!A3"],
    ['="A1"&A1', 1, 0, '="A1"&A2'],
    ['=A2+B1', -1, 0, '=A1+B1'],
    ['=A1', 0, -1, '=A1'],
  ])('%s moved by %i, %i', (formula, dr, dc, expected) => {
    expect(moveReferences(formula, dr, dc)).toBe(expected);
  });
});

describe('mapReferences', () => {
  it.each([
    ['insert row 2 shifts later rows', '=A1+A2+A3', insertLines('row', 1), '=A1+A3+A4'],
    ['insert row inside a range grows it', '=SUM(A1:A5)', insertLines('row', 2), '=SUM(A1:A6)'],
    ['insert column B', '=A1+B1+C1', insertLines('col', 1), '=A1+C1+D1'],
    ['delete row 2: a reference into it is #REF!', '=A1+A2+A3', deleteLines('row', 1), '=A1+#REF!+A2'],
    ['delete a row inside a range shrinks it', '=SUM(A1:A5)', deleteLines('row', 2), '=SUM(A1:A4)'],
    ['delete the first row of a range', '=SUM(A2:A4)', deleteLines('row', 1), '=SUM(A2:A3)'],
    ['delete the only row of a range', '=SUM(B3:C3)', deleteLines('row', 2), '=SUM(#REF!)'],
    ['delete column B', '=A1+B1+C1', deleteLines('col', 1), '=A1+#REF!+B1'],
    ['other sheets are untouched', '=Other!A3+A3', deleteLines('row', 0), '=Other!A3+A2'],
    ['qualified references to this sheet move', '=sheet1!A3', insertLines('row', 0), '=sheet1!A4'],
    ['sort moves single references in its columns', '=A2+A3+C2', sortedLines(1, [2, 1], { from: 0, to: 1 }), '=A3+A2+C2'],
    ['sort leaves ranges', '=SUM(A2:A3)', sortedLines(1, [2, 1], { from: 0, to: 1 }), '=SUM(A2:A3)'],
  ])('%s', (_name, formula, lines, expected) => {
    expect(mapReferences(formula, 'Sheet1', 'Sheet1', lines)).toBe(expected);
  });

  it('a #REF! left by a deletion evaluates to #REF!', () => {
    const wb: Workbook = { activeId: 's', sheets: [{ id: 's', name: 'Sheet1', rows: 5, cols: 5, cells: { A1: { raw: '=1+#REF!' }, A2: { raw: '=SUM(#REF!)' } } }] };
    const r = recalculate(wb);
    expect([r.display('s', 0, 0), r.display('s', 1, 0)]).toEqual(['#REF!', '#REF!']);
  });
});
