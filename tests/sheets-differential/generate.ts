// Seeded generator of workbooks in the part of the formula language where
// our engine and LibreOffice Calc agree by design, with our results. Each
// formula is written twice: in our syntax, and in the syntax LibreOffice's
// API takes (";" between arguments, "$Sheet.A1" for other sheets).
import { writeFileSync } from 'node:fs';
import { cellKey } from '../../web/apps/sheets/cellAddress';
import { FormulaEngine } from '../../web/apps/sheets/formula/engine';
import { seededRandom } from '../../web/apps/sheets/formula/testing';
import type { Cell, Sheet, Workbook } from '../../web/apps/sheets/workbook';

type Kind = 'num' | 'text' | 'bool';

/** An expression in both dialects. */
interface Expr {
  ours: string;
  lo: string;
}

const WORDS = ['apple', 'Banana', 'cherry', 'date', 'Elder', 'fig', 'grape', 'hazel', 'Iris', 'juniper', 'kiwi', 'lemon'];

// Data laid out the same in every case: Main!A1:E8 numbers, Main!F1:F8
// texts, Main!G1:G8 date serials, Main!A10:E10 ascending keys over
// Main!A11:E11 values (for HLOOKUP); Data!A1:A12 ascending keys, Data!B
// numbers, Data!C texts. Formulas fill Main!H1 down.

class Gen {
  private readonly r: () => number;
  /** Earlier formula cells by kind, usable as references. */
  readonly formulaCells: Record<Kind, string[]> = { num: [], text: [], bool: [] };

  constructor(seed: number) {
    this.r = seededRandom(seed);
  }

  int(lo: number, hi: number): number {
    return lo + Math.floor(this.r() * (hi - lo + 1));
  }
  pick<T>(xs: readonly T[]): T {
    return xs[Math.floor(this.r() * xs.length)]!;
  }
  chance(p: number): boolean {
    return this.r() < p;
  }

  both(text: string): Expr {
    return { ours: text, lo: text };
  }

  call(name: string, args: Expr[], loName = name): Expr {
    return { ours: `${name}(${args.map((a) => a.ours).join(',')})`, lo: `${loName}(${args.map((a) => a.lo).join(';')})` };
  }

  /** A decimal literal with up to three decimals. */
  numLiteral(): Expr {
    const v = this.chance(0.5) ? this.int(-20, 40) : Number((this.int(-2000, 4000) / this.pick([10, 100, 1000])).toFixed(3));
    return v < 0 ? { ours: `(${v})`, lo: `(${v})` } : this.both(String(v));
  }

  textLiteral(): Expr {
    const w = this.pick(WORDS);
    return this.both(`"${w}"`);
  }

  numCell(): Expr {
    const which = this.int(0, 9);
    if (which < 6) return this.both(cellKey(this.int(0, 7), this.int(0, 4)));
    if (which < 8) {
      const row = this.int(1, 12);
      return { ours: `Data!B${row}`, lo: `$Data.B${row}` };
    }
    const earlier = this.formulaCells.num;
    return earlier.length > 0 ? this.both(this.pick(earlier)) : this.both(cellKey(this.int(0, 7), this.int(0, 4)));
  }

  textCell(): Expr {
    if (this.chance(0.2) && this.formulaCells.text.length > 0) return this.both(this.pick(this.formulaCells.text));
    if (this.chance(0.3)) {
      const row = this.int(1, 12);
      return { ours: `Data!C${row}`, lo: `$Data.C${row}` };
    }
    return this.both(`F${this.int(1, 8)}`);
  }

  /** A block of the numeric data, h × w, or a column of Data!B. */
  numRange(h?: number, w?: number): Expr {
    if (h === undefined && this.chance(0.25)) {
      const a = this.int(1, 6);
      const b = this.int(a + 1, 12);
      return { ours: `Data!B${a}:B${b}`, lo: `$Data.B${a}:B${b}` };
    }
    const height = h ?? this.int(1, 8);
    const width = w ?? this.int(1, 5);
    const top = this.int(0, 8 - height);
    const left = this.int(0, 5 - width);
    return this.both(`${cellKey(top, left)}:${cellKey(top + height - 1, left + width - 1)}`);
  }

  /** A date serial; with `maxDay`, always a DATE whose day is at most that. */
  dateSerial(maxDay?: number): Expr {
    if (maxDay === undefined && this.chance(0.6)) return this.both(`G${this.int(1, 8)}`);
    return this.call('DATE', [this.both(String(this.int(1950, 2080))), this.both(String(this.int(1, 12))), this.both(String(this.int(1, maxDay ?? 28)))]);
  }

  num(depth: number): Expr {
    if (depth <= 0 || this.chance(0.2)) return this.chance(0.5) ? this.numCell() : this.numLiteral();
    const d = depth - 1;
    const choice = this.int(0, 47);
    const n = (): Expr => this.num(d);
    const abs = (e: Expr): Expr => this.call('ABS', [e]);
    const lit = (lo: number, hi: number): Expr => this.both(String(this.int(lo, hi)));
    switch (choice) {
      case 0: case 1: case 2: {
        const op = this.pick(['+', '-', '*']);
        const a = n();
        const b = n();
        return { ours: `(${a.ours}${op}${b.ours})`, lo: `(${a.lo}${op}${b.lo})` };
      }
      case 3: {
        const a = n();
        const b = n();
        return { ours: `(${a.ours}/${b.ours})`, lo: `(${a.lo}/${b.lo})` };
      }
      case 4: {
        const a = this.both(String(this.int(1, 9)));
        const b = lit(0, 4);
        return { ours: `${a.ours}^${b.ours}`, lo: `${a.lo}^${b.lo}` };
      }
      case 5: {
        const a = n();
        return { ours: `-(${a.ours})`, lo: `-(${a.lo})` };
      }
      case 6: return this.call(this.pick(['SUM', 'AVERAGE', 'MIN', 'MAX', 'COUNT', 'MEDIAN']), [this.numRange()]);
      case 7: return this.call(this.pick(['SUM', 'MIN', 'MAX']), [this.numRange(), n()]);
      case 8: return this.call('PRODUCT', [this.numRange(2, 2)]);
      case 9: return this.call(this.pick(['STDEV', 'VAR', 'STDEVP', 'VARP']), [this.numRange()]);
      case 10: {
        const h = this.int(1, 4);
        const w = this.int(1, 2);
        return this.call('SUMPRODUCT', [this.numRange(h, w), this.numRange(h, w)]);
      }
      case 11: {
        const h = this.int(2, 8);
        return this.call(this.pick(['LARGE', 'SMALL']), [this.numRange(h, 1), lit(1, h)]);
      }
      case 12: {
        const row = this.int(1, 8);
        return this.call('RANK', [this.both(`C${row}`), this.both('C1:C8'), ...(this.chance(0.5) ? [lit(0, 1)] : [])]);
      }
      case 13: return this.call('COUNTIF', [this.numRange(), this.criterion()]);
      case 14: {
        const h = this.int(1, 8);
        return this.call(this.pick(['SUMIF', 'AVERAGEIF']), [this.numRange(h, 1), this.criterion(), this.numRange(h, 1)]);
      }
      case 15: {
        const h = this.int(1, 8);
        return this.call('COUNTIFS', [this.numRange(h, 1), this.criterion(), this.numRange(h, 1), this.criterion()]);
      }
      case 16: {
        const h = this.int(1, 8);
        return this.call('SUMIFS', [this.numRange(h, 1), this.numRange(h, 1), this.criterion(), this.numRange(h, 1), this.criterion()]);
      }
      case 17: return this.call('ROUND', [abs(n()), ...(this.chance(0.7) ? [lit(-1, 3)] : [])]);
      case 18: return this.call(this.pick(['ROUNDUP', 'ROUNDDOWN', 'TRUNC']), [n(), ...(this.chance(0.7) ? [lit(-1, 3)] : [])]);
      case 19: return this.call(this.pick(['INT', 'ABS', 'SIGN']), [n()]);
      case 20: return this.call('SQRT', [abs(n())]);
      case 21: return this.call('MOD', [this.call('INT', [n()]), this.both(String(this.pick([-7, -3, 2, 3, 5, 10])))]);
      case 22: return this.call(this.pick(['CEILING', 'FLOOR']), [abs(n()), this.both(this.pick(['1', '0.5', '5', '0.25']))]);
      case 23: return this.call('MROUND', [abs(n()), this.both(this.pick(['2', '0.5', '5', '3']))]);
      case 24: return this.call('EXP', [this.call('MOD', [n(), this.both('5')])]);
      case 25: {
        const x = abs(n());
        return this.call(this.pick(['LN', 'LOG10']), [{ ours: `${x.ours}+1`, lo: `${x.lo}+1` }]);
      }
      case 26: {
        const x = abs(n());
        return this.call('LOG', [{ ours: `${x.ours}+1`, lo: `${x.lo}+1` }, this.both(this.pick(['2', '3', '10']))]);
      }
      case 27: return this.call('POWER', [lit(1, 6), lit(-2, 3)]);
      case 28: return this.call('LEN', [this.text(d)]);
      // Data texts only: CODE of an empty text is "#VALUE!" here and 0 in Calc.
      case 29: return this.call('CODE', [this.both(`F${this.int(1, 8)}`)]);
      case 30: return this.call('FIND', [this.both(`"${this.pick(['a', 'e', 'r', 'an'])}"`), this.textCell()]);
      case 31: return this.call('SEARCH', [this.both(`"${this.pick(['A', 'E', 'R', 'AN'])}"`), this.textCell()]);
      case 32: return this.call('VALUE', [this.both(`"${this.int(-500, 500)}"`)]);
      case 33: return this.call('MATCH', [this.numLiteral(), { ours: 'Data!A1:A12', lo: '$Data.A1:A12' }, ...(this.chance(0.5) ? [this.both('1')] : [])]);
      case 34: return this.call('MATCH', [lit(1, 12), { ours: 'Data!A1:A12', lo: '$Data.A1:A12' }, this.both('0')]);
      case 35: return this.call('VLOOKUP', [this.numLiteral(), { ours: 'Data!A1:B12', lo: '$Data.A1:B12' }, lit(1, 2), this.both(this.pick(['TRUE', 'FALSE']))]);
      case 36: return this.call('HLOOKUP', [this.numLiteral(), this.both('A10:E11'), lit(1, 2)]);
      case 37: return this.call('INDEX', [this.both('A1:E8'), lit(1, 8), lit(1, 5)]);
      case 38: return this.call('CHOOSE', [lit(1, 3), n(), n(), n()]);
      case 39: return this.call('IF', [this.bool(d), n(), n()]);
      case 40: return this.call('IFERROR', [this.div(d), n()]);
      case 41: return this.call(this.pick(['YEAR', 'MONTH', 'DAY']), [this.dateSerial()]);
      case 42: return this.call('WEEKDAY', [this.dateSerial(), lit(1, 3)]);
      // Days up to 28 only: past a month's end EDATE rolls over where Calc stops at the end.
      case 43: return this.call(this.pick(['EDATE', 'EOMONTH']), [this.dateSerial(28), lit(-30, 30)]);
      case 44: {
        const a = this.dateSerial();
        const b = this.dateSerial();
        return this.call('DATEDIF', [this.call('MIN', [a, b]), this.call('MAX', [a, b]), this.both(this.pick(['"D"', '"M"', '"Y"']))]);
      }
      case 45: {
        // Times of day that are exact binary fractions, so that no engine's
        // rounding of 9:59:59.9999 comes into it.
        const t = this.pick(['0.25', '0.5', '0.75', '0.375', '0.625', '0.0625']);
        const day = this.dateSerial();
        return this.call(this.pick(['HOUR', 'MINUTE', 'SECOND']), [{ ours: `${day.ours}+${t}`, lo: `${day.lo}+${t}` }]);
      }
      case 46: return this.call('IFS', [this.bool(d), n(), this.both('TRUE'), n()], 'IFS');
      default: return this.call('PI', []);
    }
  }

  /** A division that may fail, for IFERROR. */
  div(depth: number): Expr {
    const a = this.num(depth);
    const b = this.chance(0.5) ? this.both('0') : this.num(depth);
    return { ours: `${a.ours}/${b.ours}`, lo: `${a.lo}/${b.lo}` };
  }

  criterion(): Expr {
    const v = this.int(-10, 40);
    if (this.chance(0.3)) return this.both(String(v));
    return this.both(`"${this.pick(['>', '<', '>=', '<=', '<>', '='])}${v}"`);
  }

  text(depth: number): Expr {
    if (depth <= 0 || this.chance(0.25)) return this.chance(0.6) ? this.textCell() : this.textLiteral();
    const d = depth - 1;
    const t = (): Expr => this.text(d);
    const lit = (lo: number, hi: number): Expr => this.both(String(this.int(lo, hi)));
    switch (this.int(0, 17)) {
      case 0: {
        const a = t();
        const b = t();
        return { ours: `(${a.ours}&${b.ours})`, lo: `(${a.lo}&${b.lo})` };
      }
      case 1: {
        const a = t();
        const b = this.call('INT', [this.num(d)]);
        return { ours: `(${a.ours}&${b.ours})`, lo: `(${a.lo}&${b.lo})` };
      }
      case 2: return this.call('CONCAT', [t(), t(), ...(this.chance(0.5) ? [this.both(`F${this.int(1, 4)}:F${this.int(5, 8)}`)] : [])]);
      case 3: return this.call(this.pick(['LEFT', 'RIGHT']), [t(), ...(this.chance(0.8) ? [lit(1, 6)] : [])]);
      case 4: return this.call('MID', [t(), lit(1, 4), lit(0, 5)]);
      case 5: return this.call('TRIM', [this.both(`"  ${this.pick(WORDS)}   ${this.pick(WORDS)} "`)]);
      case 6: return this.call(this.pick(['UPPER', 'LOWER', 'PROPER']), [t()]);
      case 7: return this.call('REPT', [t(), lit(0, 3)]);
      case 8: return this.call('SUBSTITUTE', [t(), this.both(`"${this.pick(['a', 'e', 'an'])}"`), this.both('"_"'), ...(this.chance(0.5) ? [lit(1, 2)] : [])]);
      case 9: return this.call('REPLACE', [t(), lit(1, 4), lit(0, 3), this.textLiteral()]);
      case 10: return this.call('TEXT', [this.num(d), this.both(`"${this.pick(['0', '0.00', '#,##0.00', '0%', '0.0%', '#,##0'])}"`)]);
      case 11: return this.call('TEXT', [this.dateSerial(), this.both(`"${this.pick(['yyyy-mm-dd', 'dd/mm/yyyy', 'yyyy'])}"`)]);
      case 12: return this.call('CHAR', [lit(65, 90)]);
      case 13: return this.call('IF', [this.bool(d), t(), t()]);
      case 14: return this.call('TEXTJOIN', [this.both('"-"'), this.both('TRUE'), this.both(`F${this.int(1, 4)}:F${this.int(5, 8)}`)]);
      case 15: return this.call('VLOOKUP', [lit(1, 12), { ours: 'Data!A1:C12', lo: '$Data.A1:C12' }, this.both('3'), this.both('FALSE')]);
      case 16: return this.call('INDEX', [this.both('F1:F8'), lit(1, 8)]);
      default: return this.call('CHOOSE', [lit(1, 2), t(), t()]);
    }
  }

  bool(depth: number): Expr {
    const d = Math.max(0, depth - 1);
    switch (this.int(0, 9)) {
      case 0: case 1: case 2: {
        const op = this.pick(['<', '>', '<=', '>=']);
        const a = this.num(d);
        const b = this.num(d);
        return { ours: `(${a.ours}${op}${b.ours})`, lo: `(${a.lo}${op}${b.lo})` };
      }
      case 3: {
        const op = this.pick(['=', '<>']);
        const a = this.call('INT', [this.num(d)]);
        const b = this.call('INT', [this.num(d)]);
        return { ours: `(${a.ours}${op}${b.ours})`, lo: `(${a.lo}${op}${b.lo})` };
      }
      case 4: {
        const a = this.text(d);
        const b = this.text(d);
        return { ours: `(${a.ours}=${b.ours})`, lo: `(${a.lo}=${b.lo})` };
      }
      case 5: return this.call('EXACT', [this.text(d), this.text(d)]);
      case 6: return this.call(this.pick(['AND', 'OR', 'XOR']), [this.bool(d), this.bool(d)]);
      case 7: return this.call('NOT', [this.bool(d)]);
      case 8: return this.call(this.pick(['ISNUMBER', 'ISTEXT', 'ISBLANK']), [this.both(this.pick(['A1', 'F2', 'H40', 'Z9']))]);
      default: return this.call('ISERROR', [this.div(d)]);
    }
  }
}

interface CheckedCell {
  key: string;
  ours: string;
  lo: string;
  kind: Kind;
  result:
    | { type: 'number'; value: number }
    | { type: 'text'; value: string }
    | { type: 'bool'; value: boolean }
    | { type: 'blank' }
    | { type: 'error'; code: string };
}

export interface DiffCase {
  seed: number;
  /** Plain data: sheet -> key -> number or text. */
  data: Record<string, Record<string, number | string>>;
  formulas: CheckedCell[];
}

function dataOf(g: Gen): Record<string, Record<string, number | string>> {
  const main: Record<string, number | string> = {};
  for (let r = 0; r < 8; r++) {
    for (let c = 0; c < 5; c++) {
      main[cellKey(r, c)] = g.chance(0.5) ? g.int(-20, 60) : Number((g.int(-2000, 6000) / 100).toFixed(2));
    }
    main[`F${r + 1}`] = g.pick(WORDS);
    main[`G${r + 1}`] = g.int(20000, 60000);
  }
  let key = 0;
  for (let c = 0; c < 5; c++) {
    key += g.int(1, 4);
    main[cellKey(9, c)] = key;
    main[cellKey(10, c)] = g.int(-50, 50);
  }
  const data: Record<string, number | string> = {};
  let k = 0;
  for (let r = 1; r <= 12; r++) {
    k += g.int(1, 3);
    data[`A${r}`] = k;
    data[`B${r}`] = g.int(-100, 100) / 4;
    data[`C${r}`] = g.pick(WORDS);
  }
  return { Main: main, Data: data };
}

export function generate(seed: number, formulasPerCase: number): DiffCase {
  const g = new Gen(seed);
  const data = dataOf(g);
  const formulas: CheckedCell[] = [];
  for (let i = 0; i < formulasPerCase; i++) {
    const kind: Kind = g.pick(['num', 'num', 'num', 'text', 'bool']);
    const e = kind === 'num' ? g.num(3) : kind === 'text' ? g.text(3) : g.bool(3);
    const key = `H${i + 1}`;
    formulas.push({ key, ours: `=${e.ours}`, lo: `=${e.lo}`, kind, result: { type: 'text', value: '' } });
    g.formulaCells[kind].push(key);
  }
  const sheets: Sheet[] = Object.entries(data).map(([name, values]) => {
    const cells: Record<string, Cell> = {};
    for (const [key, v] of Object.entries(values)) cells[key] = { raw: String(v) };
    if (name === 'Main') for (const f of formulas) cells[f.key] = { raw: f.ours };
    return { id: name, name, cols: 26, rows: 50, cells };
  });
  const wb: Workbook = { sheets, activeId: 'Main' };
  const result = new FormulaEngine().recalculate(wb);
  for (const f of formulas) {
    const row = Number(f.key.slice(1)) - 1;
    const shown = result.display('Main', row, 7);
    const value = result.value('Main', row, 7);
    if (typeof value === 'number') f.result = { type: 'number', value };
    else if (typeof value === 'boolean') f.result = { type: 'bool', value };
    else if (typeof value === 'string') f.result = { type: 'text', value };
    else if (shown === '0') f.result = { type: 'blank' };
    else f.result = { type: 'error', code: shown };
  }
  return { seed, data, formulas };
}

// Command line: node generate.mjs <out.json> <cases> <formulas per case> <first seed>
const [, , out, cases, perCase, firstSeed] = process.argv;
if (out !== undefined) {
  const list: DiffCase[] = [];
  for (let i = 0; i < Number(cases ?? 100); i++) list.push(generate(Number(firstSeed ?? 1) + i, Number(perCase ?? 30)));
  writeFileSync(out, JSON.stringify(list));
}
