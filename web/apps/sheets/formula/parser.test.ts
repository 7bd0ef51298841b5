import { describe, expect, it } from 'vitest';
import { shapeOf, tokenize } from './parser';
import { show } from './testing';

describe('formula language', () => {
  it.each([
    // precedence and associativity
    ['=2^3^2', '64'],
    ['=-2^2', '4'],
    ['=2^-1', '0.5'],
    ['=-50%', '-0.5'],
    ['=50%%', '0.005'],
    ['=1+2*3', '7'],
    ['=(1+2)*3', '9'],
    ['=10-2-3', '5'],
    ['=12/2/3', '2'],
    ['=1--1', '2'],
    ['=+-+1', '-1'],
    ['="a"&1+2', 'a3'],
    ['=1+2&"b"', '3b'],
    ['=1&2=12', 'FALSE'],
    ['=1&2="12"', 'TRUE'],
    ['=1<2<3', 'FALSE'],
    // comparison by kind
    ['=1<"a"', 'TRUE'],
    ['=TRUE>2', 'TRUE'],
    ['="a"<TRUE', 'TRUE'],
    ['="ABC"="abc"', 'TRUE'],
    ['="a"<"B"', 'TRUE'],
    ['=FALSE<TRUE', 'TRUE'],
    ['=A1=0', 'TRUE'],
    ['=A1=""', 'TRUE'],
    ['=A1=FALSE', 'TRUE'],
    ['=0.1+0.2=0.3', 'FALSE'],
    ['=1<>1', 'FALSE'],
    ['=2>=2', 'TRUE'],
    // tokens
    ['= 1 +\t2\n', '3'],
    ['=1.5e2', '150'],
    ['=1E-2', '0.01'],
    ['=.5', '0.5'],
    ['="say ""hi"""', 'say "hi"'],
    ['=""', ''],
    ['=true', 'TRUE'],
    ['=a1+1', '1'],
    ['=LOG10(100)', '2'],
    ['=log10(100)', '2'],
    // errors
    ['=1.2.3', '#ERR'],
    ['=1e999', '#ERR'],
    ['="abc', '#ERR'],
    ['=1+', '#ERR'],
    ['=(1', '#ERR'],
    ['=1)', '#ERR'],
    ['=SUM(1,,2)', '#ERR'],
    ['=SUM(1,)', '#ERR'],
    ['=1 2', '#ERR'],
    ['=A1:', '#ERR'],
    ['=A1:5', '#ERR'],
    ['=$A$1', '#ERR'],
    ['=1;2', '#ERR'],
    ['={1}', '#ERR'],
    ['=#N/A', '#ERR'],
    ['=Sheet1!', '#ERR'],
    ["='Sheet1'A1", '#ERR'],
    ["='Sheet1", '#ERR'],
    ['=A_1', '#ERR'],
    ['=foo', '#NAME?'],
    ['=foo_bar', '#NAME?'],
    ['=IF(TRUE,1,foo)', '1'],
    ['=' + '('.repeat(20000) + '1' + ')'.repeat(20000), '#ERR'],
  ])('%s shows %s', (formula, expected) => {
    expect(show(formula)).toBe(expected);
  });

  it('reads references and ranges on the formula sheet and on named sheets', () => {
    const cells = { A1: '1', B2: '5', C3: '7', A01: '9' };
    expect(show('=SUM(C3:A1)', cells)).toBe('13');
    expect(show('=B2*Sheet1!C3', cells)).toBe('35');
    expect(show("='Sheet1'!B2", cells)).toBe('5');
    expect(show('=SHEET1!b2', cells)).toBe('5');
    expect(show('=A01', { A1: '4' })).toBe('4');
    expect(show('=A0')).toBe('#REF!');
  });

  it('gives formulas that differ only in their cells one shape', () => {
    const shape = (text: string): string => shapeOf(tokenize(text).tokens);
    expect(shape('A1*2+SUM(B1:B9)')).toBe(shape('A7*2+SUM(C3:C4)'));
    expect(tokenize('A7*2+SUM(C3:C4)').params).toEqual([6, 0, 2, 2, 3, 2]);
    expect(shape('A1*2')).not.toBe(shape('A1*3'));
    expect(shape('A1*2')).not.toBe(shape('Sheet2!A1*2'));
    expect(shape('LOG10(2)')).not.toBe(shape('LOG11(2)'));
    expect(shape('"A1"')).not.toBe(shape('A1'));
    expect(shape('"a","b"')).not.toBe(shape('"a,""b"'));
  });
});
