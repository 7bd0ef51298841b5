// The formula language: tokens and grammar. A formula that does not parse is
// a syntax error ("#ERR") as a whole; unknown names fail only when evaluated.
import { columnIndex } from '../cellAddress';

export type BinaryOp = '=' | '<>' | '<' | '>' | '<=' | '>=' | '&' | '+' | '-' | '*' | '/' | '^';

// References are parameters of the parsed formula: a node names the
// position of its reference among the formula's references, and the cells
// come from the formula's own list of coordinates. Formulas that differ only
// in their cells (=A1*2 down a column) so share one parsed and compiled form.

export interface CellRefNode {
  k: 'ref';
  /** Sheet name as written, or null for the formula's own sheet. */
  sheet: string | null;
  /** Index of the reference: its row and column are params[2i] and params[2i + 1]. */
  ref: number;
}

export type Node =
  | { k: 'num'; v: number }
  | { k: 'str'; v: string }
  | { k: 'bool'; v: boolean }
  | CellRefNode
  /** The block between two references, whichever corners they name; the sheet is the first's. */
  | { k: 'range'; sheet: string | null; a: number; b: number }
  | { k: 'name'; name: string }
  | { k: 'call'; name: string; args: Node[] }
  | { k: 'neg'; a: Node }
  | { k: 'pct'; a: Node }
  | { k: 'bin'; op: BinaryOp; a: Node; b: Node };

/** Thrown for any syntax error; the whole formula becomes "#ERR". */
export class SyntaxError_ {
  constructor(readonly reason: string) {}
}

export type Token =
  | { t: 'op'; v: string }
  | { t: 'num'; v: number }
  | { t: 'str'; v: string }
  | { t: 'ref'; sheet: string | null; ref: number }
  | { t: 'ident'; v: string }
  /** Letters and digits directly followed by "(" (LOG10). */
  | { t: 'fname'; v: string };

function isLetter(c: number): boolean {
  return (c >= 65 && c <= 90) || (c >= 97 && c <= 122);
}
function isDigit(c: number): boolean {
  return c >= 48 && c <= 57;
}
function isWordChar(c: number): boolean {
  return isLetter(c) || c === 95;
}

function fail(reason: string): never {
  throw new SyntaxError_(reason);
}

export interface Tokens {
  tokens: Token[];
  /** Row and column (0-based) of each reference, in order. */
  params: number[];
}

function pushRef(out: Tokens, sheet: string | null, letters: string, digits: string): void {
  out.tokens.push({ t: 'ref', sheet, ref: out.params.length / 2 });
  out.params.push(Number(digits) - 1, columnIndex(letters));
}

/** Column letters and row digits at `i`, after a "!". */
function readQualifiedCell(src: string, i: number, sheet: string, out: Tokens): number {
  let j = i;
  while (j < src.length && isLetter(src.charCodeAt(j))) j++;
  const letters = src.slice(i, j);
  const k = j;
  while (j < src.length && isDigit(src.charCodeAt(j))) j++;
  if (letters === '' || j === k) fail('expected a cell after "!"');
  pushRef(out, sheet, letters, src.slice(k, j));
  return j;
}

export function tokenize(src: string): Tokens {
  const result: Tokens = { tokens: [], params: [] };
  const out = result.tokens;
  let i = 0;
  while (i < src.length) {
    const c = src.charCodeAt(i);
    const ch = src[i]!;
    if (ch === ' ' || ch === '\t' || ch === '\r' || ch === '\n') {
      i++;
      continue;
    }
    if ('(),:+-*/^&%='.includes(ch)) {
      out.push({ t: 'op', v: ch });
      i++;
      continue;
    }
    if (ch === '<') {
      const next = src[i + 1];
      if (next === '=' || next === '>') {
        out.push({ t: 'op', v: '<' + next });
        i += 2;
      } else {
        out.push({ t: 'op', v: '<' });
        i++;
      }
      continue;
    }
    if (ch === '>') {
      if (src[i + 1] === '=') {
        out.push({ t: 'op', v: '>=' });
        i += 2;
      } else {
        out.push({ t: 'op', v: '>' });
        i++;
      }
      continue;
    }
    if (ch === '#' && src.startsWith('#REF!', i)) {
      // What a reference becomes when its cells are deleted.
      out.push({ t: 'ident', v: '#REF!' });
      i += 5;
      continue;
    }
    if (ch === '"') {
      let text = '';
      let j = i + 1;
      for (;;) {
        if (j >= src.length) fail('unterminated string');
        if (src[j] === '"') {
          if (src[j + 1] === '"') {
            text += '"';
            j += 2;
            continue;
          }
          break;
        }
        text += src[j];
        j++;
      }
      out.push({ t: 'str', v: text });
      i = j + 1;
      continue;
    }
    if (isDigit(c) || ch === '.') {
      let j = i;
      while (j < src.length && (isDigit(src.charCodeAt(j)) || src[j] === '.')) j++;
      if (src[j] === 'e' || src[j] === 'E') {
        let k = j + 1;
        if (src[k] === '+' || src[k] === '-') k++;
        if (k < src.length && isDigit(src.charCodeAt(k))) {
          while (k < src.length && isDigit(src.charCodeAt(k))) k++;
          j = k;
        }
      }
      const v = Number(src.slice(i, j));
      if (!Number.isFinite(v)) fail('bad number');
      out.push({ t: 'num', v });
      i = j;
      continue;
    }
    if (ch === "'") {
      const end = src.indexOf("'", i + 1);
      if (end < 0) fail('unterminated sheet name');
      if (src[end + 1] !== '!') fail('expected "!" after a quoted sheet name');
      i = readQualifiedCell(src, end + 2, src.slice(i + 1, end), result);
      continue;
    }
    if (isWordChar(c)) {
      let j = i;
      while (j < src.length && isWordChar(src.charCodeAt(j))) j++;
      const word = src.slice(i, j);
      let k = j;
      while (k < src.length && isDigit(src.charCodeAt(k))) k++;
      if (src[k] === '!') {
        i = readQualifiedCell(src, k + 1, src.slice(i, k), result);
        continue;
      }
      if (k > j) {
        if (src[k] === '(') {
          out.push({ t: 'fname', v: src.slice(i, k) });
          i = k;
          continue;
        }
        if (!word.includes('_')) {
          pushRef(result, null, word, src.slice(j, k));
          i = k;
          continue;
        }
      }
      out.push({ t: 'ident', v: word });
      i = j;
      continue;
    }
    fail(`unexpected character ${ch}`);
  }
  return result;
}

/**
 * A text that is equal for two token lists exactly when they are equal but
 * for the cells their references name.
 */
export function shapeOf(tokens: readonly Token[]): string {
  let key = '';
  for (const t of tokens) {
    switch (t.t) {
      case 'op':
        key += t.v;
        break;
      case 'num':
        key += '#' + String(t.v);
        break;
      case 'str':
        key += JSON.stringify(t.v);
        break;
      case 'ref':
        key += t.sheet === null ? '@' : '@' + JSON.stringify(t.sheet);
        break;
      case 'ident':
        key += 'i' + t.v;
        break;
      case 'fname':
        key += 'f' + t.v;
        break;
    }
    key += '\u0001';
  }
  return key;
}

const COMPARISON = new Set(['=', '<>', '<', '>', '<=', '>=']);

class Parser {
  private pos = 0;
  constructor(private readonly tokens: Token[]) {}

  private peekOp(): string | null {
    const t = this.tokens[this.pos];
    return t !== undefined && t.t === 'op' ? t.v : null;
  }

  private expectOp(v: string): void {
    if (this.peekOp() !== v) fail(`expected ${v}`);
    this.pos++;
  }

  parseFormula(): Node {
    const node = this.comparison();
    if (this.pos < this.tokens.length) fail('unexpected tokens after the expression');
    return node;
  }

  private comparison(): Node {
    let a = this.concat();
    for (let op = this.peekOp(); op !== null && COMPARISON.has(op); op = this.peekOp()) {
      this.pos++;
      a = { k: 'bin', op: op as BinaryOp, a, b: this.concat() };
    }
    return a;
  }

  private concat(): Node {
    let a = this.additive();
    while (this.peekOp() === '&') {
      this.pos++;
      a = { k: 'bin', op: '&', a, b: this.additive() };
    }
    return a;
  }

  private additive(): Node {
    let a = this.multiplicative();
    for (let op = this.peekOp(); op === '+' || op === '-'; op = this.peekOp()) {
      this.pos++;
      a = { k: 'bin', op, a, b: this.multiplicative() };
    }
    return a;
  }

  private multiplicative(): Node {
    let a = this.power();
    for (let op = this.peekOp(); op === '*' || op === '/'; op = this.peekOp()) {
      this.pos++;
      a = { k: 'bin', op, a, b: this.power() };
    }
    return a;
  }

  private power(): Node {
    let a = this.unary();
    while (this.peekOp() === '^') {
      this.pos++;
      a = { k: 'bin', op: '^', a, b: this.unary() };
    }
    return a;
  }

  private unary(): Node {
    const op = this.peekOp();
    if (op === '-') {
      this.pos++;
      return { k: 'neg', a: this.unary() };
    }
    if (op === '+') {
      this.pos++;
      return this.unary();
    }
    let a = this.primary();
    while (this.peekOp() === '%') {
      this.pos++;
      a = { k: 'pct', a };
    }
    return a;
  }

  private args(): Node[] {
    this.expectOp('(');
    const args: Node[] = [];
    if (this.peekOp() === ')') {
      this.pos++;
      return args;
    }
    for (;;) {
      args.push(this.comparison());
      const op = this.peekOp();
      this.pos++;
      if (op === ')') return args;
      if (op !== ',') fail('expected "," or ")"');
    }
  }

  private primary(): Node {
    const t = this.tokens[this.pos];
    if (t === undefined) fail('missing operand');
    switch (t.t) {
      case 'num':
        this.pos++;
        return { k: 'num', v: t.v };
      case 'str':
        this.pos++;
        return { k: 'str', v: t.v };
      case 'ref': {
        this.pos++;
        if (this.peekOp() !== ':') return { k: 'ref', sheet: t.sheet, ref: t.ref };
        this.pos++;
        const end = this.tokens[this.pos];
        if (end === undefined || end.t !== 'ref') fail('expected a reference after ":"');
        this.pos++;
        return { k: 'range', sheet: t.sheet, a: t.ref, b: end.ref };
      }
      case 'fname':
        this.pos++;
        return { k: 'call', name: t.v.toUpperCase(), args: this.args() };
      case 'ident': {
        this.pos++;
        if (this.peekOp() === '(') return { k: 'call', name: t.v.toUpperCase(), args: this.args() };
        const upper = t.v.toUpperCase();
        if (upper === 'TRUE') return { k: 'bool', v: true };
        if (upper === 'FALSE') return { k: 'bool', v: false };
        return { k: 'name', name: t.v };
      }
      case 'op':
        if (t.v === '(') {
          this.pos++;
          const inner = this.comparison();
          this.expectOp(')');
          return inner;
        }
        fail('missing operand');
    }
  }
}

/** Parses tokens into an expression. Throws SyntaxError_ on any syntax error. */
export function parseTokens(tokens: Token[]): Node {
  return new Parser(tokens).parseFormula();
}
