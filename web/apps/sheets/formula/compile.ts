// Turns a parsed formula into closures once, so that evaluating it again
// walks no tree and looks up no function names.
import { AGGREGATE } from './functions/aggregate';
import { DATETIME } from './functions/datetime';
import { LOGIC } from './functions/logic';
import { LOOKUP } from './functions/lookup';
import { MATH, power } from './functions/math';
import { modeAt, type FnSpec, type Thunk } from './functions/spec';
import { TEXT_FUNCTIONS } from './functions/text';
import { SyntaxError_, parseExpression, type BinaryOp, type Node } from './parser';
import type { Evaluator, ListArg, RangeView, Scalar, SheetRt } from './runtime';
import { ERR, compareValues, toNumber, toText, type FormulaError, type Value } from './values';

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
  const [r0, c0, r1, c1] = node.k === 'ref' ? [node.row, node.col, node.row, node.col] : [node.r0, node.c0, node.r1, node.c1];
  if (node.sheet === null) return (ev, sh) => ev.range(sh, r0, c0, r1, c1);
  return (ev, sh) => ev.range(target(ev, sh), r0, c0, r1, c1);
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
        return toText(l) + toText(r);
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
    return (ev, sh) => fn(fns.map((f): Thunk => () => f(ev, sh)));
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
      const { row, col } = node;
      if (node.sheet === null) return (ev, sh) => ev.readCell(sh, row, col);
      const target = sheetOf(node.sheet);
      return (ev, sh) => ev.readCell(target(ev, sh), row, col);
    }
    case 'range': {
      const target = sheetOf(node.sheet);
      return (ev, sh) => {
        target(ev, sh);
        throw ERR.value;
      };
    }
    case 'name':
      return raise(ERR.name);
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

/** Compiles formula text (starting with "="); a syntax error compiles to "#ERR". */
export function compileFormula(raw: string): Scalar {
  try {
    return compileScalar(parseExpression(raw.slice(1)));
  } catch (e) {
    // A formula nested deeper than the parser's stack is a syntax error too.
    if (e instanceof SyntaxError_ || e instanceof RangeError) return raise(ERR.syntax);
    throw e;
  }
}
