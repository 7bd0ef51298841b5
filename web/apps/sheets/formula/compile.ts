// Turns a parsed formula into closures once, so that evaluating it again
// walks no tree and looks up no function names.
import { AGGREGATE } from './functions/aggregate';
import { DATETIME } from './functions/datetime';
import { LOGIC } from './functions/logic';
import { LOOKUP } from './functions/lookup';
import { MATH, power } from './functions/math';
import { modeAt, type FnSpec, type Thunk } from './functions/spec';
import { TEXT_FUNCTIONS } from './functions/text';
import { SyntaxError_, parseTokens, shapeOf, tokenize, type BinaryOp, type Node } from './parser';
import type { Evaluator, ListArg, RangeView, Scalar, SheetRt } from './runtime';
import { ERR, capText, compareValues, toNumber, toText, type FormulaError, type Value } from './values';

export const FUNCTIONS: Readonly<Record<string, FnSpec>> = {
  ...AGGREGATE,
  ...MATH,
  ...LOGIC,
  ...TEXT_FUNCTIONS,
  ...LOOKUP,
  ...DATETIME,
};

type RangeFn = (ev: Evaluator, sh: SheetRt) => RangeView;
type ArgFn = (ev: Evaluator, sh: SheetRt) => ListArg;

function raise(e: FormulaError): Scalar {
  return () => {
    throw e;
  };
}

/** The sheet a reference names: the formula's own, or one looked up by name. */
function sheetOf(name: string | null): (ev: Evaluator, sh: SheetRt) => SheetRt {
  if (name === null) return (_ev, sh) => sh;
  const lower = name.toLowerCase();
  return (ev) => ev.sheetNamed(lower);
}

function compileRange(node: Extract<Node, { k: 'range' | 'ref' }>): RangeFn {
  const target = sheetOf(node.sheet);
  if (node.k === 'ref') {
    const i = 2 * node.ref;
    return (ev, sh) => {
      const p = ev.params;
      return ev.range(target(ev, sh), p[i]!, p[i + 1]!, p[i]!, p[i + 1]!);
    };
  }
  const a = 2 * node.a;
  const b = 2 * node.b;
  return (ev, sh) => {
    const p = ev.params;
    const ra = p[a]!;
    const ca = p[a + 1]!;
    const rb = p[b]!;
    const cb = p[b + 1]!;
    return ev.range(target(ev, sh), Math.min(ra, rb), Math.min(ca, cb), Math.max(ra, rb), Math.max(ca, cb));
  };
}

function compileBinary(op: BinaryOp, a: Scalar, b: Scalar): Scalar {
  switch (op) {
    case '+':
      return (ev, sh) => {
        const l = a(ev, sh);
        const r = b(ev, sh);
        return toNumber(l) + toNumber(r);
      };
    case '-':
      return (ev, sh) => {
        const l = a(ev, sh);
        const r = b(ev, sh);
        return toNumber(l) - toNumber(r);
      };
    case '*':
      return (ev, sh) => {
        const l = a(ev, sh);
        const r = b(ev, sh);
        return toNumber(l) * toNumber(r);
      };
    case '/':
      return (ev, sh) => {
        const l = a(ev, sh);
        const r = b(ev, sh);
        const n = toNumber(l);
        const d = toNumber(r);
        if (d === 0) throw ERR.div0;
        return n / d;
      };
    case '^':
      return (ev, sh) => {
        const l = a(ev, sh);
        const r = b(ev, sh);
        return power(toNumber(l), toNumber(r));
      };
    case '&':
      return (ev, sh) => {
        const l = a(ev, sh);
        const r = b(ev, sh);
        return capText(toText(l) + toText(r));
      };
    case '=':
      return (ev, sh) => compareValues(a(ev, sh), b(ev, sh)) === 0;
    case '<>':
      return (ev, sh) => compareValues(a(ev, sh), b(ev, sh)) !== 0;
    case '<':
      return (ev, sh) => compareValues(a(ev, sh), b(ev, sh)) < 0;
    case '<=':
      return (ev, sh) => compareValues(a(ev, sh), b(ev, sh)) <= 0;
    case '>':
      return (ev, sh) => compareValues(a(ev, sh), b(ev, sh)) > 0;
    case '>=':
      return (ev, sh) => compareValues(a(ev, sh), b(ev, sh)) >= 0;
  }
}

function compileCall(name: string, args: Node[]): Scalar {
  const spec = FUNCTIONS[name];
  if (spec === undefined) return raise(ERR.name);
  if (args.length < spec.min) return raise(spec.tooFew ?? ERR.na);
  const used = args.slice(0, Math.min(args.length, spec.max));
  if (spec.lazy) {
    const fns = used.map(compileScalar);
    const fn = spec.fn;
    return (ev, sh) => fn(fns.map((f): Thunk => () => f(ev, sh)), ev);
  }
  const fns: ArgFn[] = used.map((node, i) => {
    if (modeAt(spec, i) !== 'v' && (node.k === 'range' || node.k === 'ref')) return compileRange(node);
    return compileScalar(node);
  });
  const fn = spec.fn;
  switch (fns.length) {
    case 0:
      return (ev) => fn([], ev);
    case 1: {
      const f0 = fns[0]!;
      return (ev, sh) => fn([f0(ev, sh)], ev);
    }
    case 2: {
      const [f0, f1] = fns as [ArgFn, ArgFn];
      return (ev, sh) => {
        const x = f0(ev, sh);
        return fn([x, f1(ev, sh)], ev);
      };
    }
    default:
      return (ev, sh) => {
        const values: ListArg[] = new Array(fns.length);
        for (let i = 0; i < fns.length; i++) values[i] = fns[i]!(ev, sh);
        return fn(values, ev);
      };
  }
}

function compileScalar(node: Node): Scalar {
  switch (node.k) {
    case 'num':
    case 'str':
    case 'bool': {
      const v: Value = node.v;
      return () => v;
    }
    case 'ref': {
      const i = 2 * node.ref;
      if (node.sheet === null) return (ev, sh) => ev.readCell(sh, ev.params[i]!, ev.params[i + 1]!);
      const target = sheetOf(node.sheet);
      return (ev, sh) => ev.readCell(target(ev, sh), ev.params[i]!, ev.params[i + 1]!);
    }
    case 'range': {
      const target = sheetOf(node.sheet);
      return (ev, sh) => {
        target(ev, sh);
        throw ERR.value;
      };
    }
    case 'name':
      return raise(node.name === '#REF!' ? ERR.ref : ERR.name);
    case 'neg': {
      const a = compileScalar(node.a);
      return (ev, sh) => -toNumber(a(ev, sh));
    }
    case 'pct': {
      const a = compileScalar(node.a);
      return (ev, sh) => toNumber(a(ev, sh)) / 100;
    }
    case 'bin':
      return compileBinary(node.op, compileScalar(node.a), compileScalar(node.b));
    case 'call':
      return compileCall(node.name, node.args);
  }
}

const SYNTAX_ERROR = raise(ERR.syntax);

/** A formula ready to evaluate: its shared compiled form and its own cells. */
export interface Prepared {
  fn: Scalar;
  /** Row and column of each reference, in the order they are written. */
  params: number[];
}

/**
 * Compiled forms of formulas by shape, so that a column of formulas that
 * differ only in their cells is parsed and compiled once.
 */
export class FormulaCompiler {
  private shapes = new Map<string, Scalar>();

  /** Prepares formula text (starting with "="); a syntax error evaluates to "#ERR". */
  prepare(raw: string): Prepared {
    let tokens;
    try {
      tokens = tokenize(raw.slice(1));
    } catch (e) {
      if (e instanceof SyntaxError_) return { fn: SYNTAX_ERROR, params: [] };
      throw e;
    }
    const shape = shapeOf(tokens.tokens);
    let fn = this.shapes.get(shape);
    if (fn === undefined) {
      try {
        fn = compileScalar(parseTokens(tokens.tokens));
      } catch (e) {
        // A formula nested deeper than the parser's stack is a syntax error too.
        if (!(e instanceof SyntaxError_ || e instanceof RangeError)) throw e;
        fn = SYNTAX_ERROR;
      }
      this.shapes.set(shape, fn);
    }
    return { fn, params: tokens.params };
  }

  get size(): number {
    return this.shapes.size;
  }

  /** Forgets every compiled form (the next formulas compile again). */
  clear(): void {
    this.shapes = new Map();
  }
}
