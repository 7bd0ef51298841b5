// The workbook as the evaluator sees it during one recalculation: a slot per
// stored cell, reachable by column and row, and range views over them.
import type { Cell } from '../workbook';
import type { FormulaError, Value } from './values';

/** A compiled formula: evaluates to one value in the context of its sheet. */
export type Scalar = (ev: Evaluator, sh: SheetRt) => Value;

/** Memo states of a slot within one recalculation. */
export const PENDING = 0;
export const HAS_VALUE = 1;
export const HAS_ERROR = 2;
export type SlotState = typeof PENDING | typeof HAS_VALUE | typeof HAS_ERROR;

/**
 * One stored cell. A slot outlives a recalculation while its cell object
 * stays the same (cells are never changed in place), keeping the compiled
 * formula or the typed value; its memo is reset each time.
 */
export class Slot {
  state: SlotState;
  value: Value;
  error: FormulaError | null = null;
  /** Its formula is being evaluated (the cycle check). */
  busy = false;
  /** Display text, filled in when first asked for. */
  shown: string | null = null;
  constructor(
    public sheet: SheetRt,
    readonly key: string,
    readonly row: number,
    readonly col: number,
    readonly cell: Cell,
    /** Null for a plain cell, whose value is fixed. */
    readonly formula: Scalar | null,
    /** The cells the formula's references name (see the parser). */
    readonly params: readonly number[],
    typed: Value,
  ) {
    this.state = formula === null ? HAS_VALUE : PENDING;
    this.value = typed;
  }

  /** Forgets the last recalculation's result of a formula cell. */
  reset(): void {
    this.state = PENDING;
    this.value = null;
    this.error = null;
    this.shown = null;
  }
}

type Column = (Slot | undefined)[];

/** Columns this wide and more are kept in a map so that arrays stay dense. */
const NEAR_COLUMNS = 1024;

export class SheetRt {
  private readonly near: (Column | undefined)[] = [];
  private readonly far = new Map<number, Column>();
  /** Per column, the sorted rows that hold formulas. */
  private readonly formulaRows = new Map<number, number[]>();
  /** Every slot in the order the cells are stored (the evaluation order). */
  readonly order: Slot[] = [];
  readonly formulas: Slot[] = [];
  /** The in-place writes of `cells` that the slots reflect. */
  version = 0;

  constructor(
    readonly id: string,
    public index: number,
    readonly name: string,
    /** The sheet's `cells` object this was built from. */
    readonly cells: Readonly<Record<string, Cell>>,
  ) {}

  column(col: number): Column | undefined {
    return col < NEAR_COLUMNS && col >= 0 ? this.near[col] : this.far.get(col);
  }

  slot(row: number, col: number): Slot | undefined {
    const c = this.column(col);
    return c === undefined ? undefined : c[row];
  }

  /** Adds a slot in stored order; a slot without a position is only evaluated and shown. */
  add(slot: Slot): void {
    this.order.push(slot);
    if (slot.formula !== null) this.formulas.push(slot);
    if (slot.row >= 0) this.put(slot.row, slot.col, slot);
  }

  private put(row: number, col: number, slot: Slot, sorted = false): void {
    let c = this.column(col);
    if (c === undefined) {
      c = [];
      if (col < NEAR_COLUMNS && col >= 0) this.near[col] = c;
      else this.far.set(col, c);
    }
    c[row] = slot;
    if (slot.formula !== null) {
      const rows = this.formulaRows.get(col);
      if (rows === undefined) this.formulaRows.set(col, [row]);
      else if (sorted) rows.splice(lowerBound(rows, row), 0, row);
      else rows.push(row);
    }
  }

  /** Call once after the last put. */
  seal(): void {
    for (const rows of this.formulaRows.values()) rows.sort((a, b) => a - b);
  }

  /** The slot stored under a key (the one at its position, or a positionless one). */
  slotOfKey(key: string, row: number, col: number): Slot | undefined {
    if (row >= 0) {
      const s = this.slot(row, col);
      return s !== undefined && s.key === key ? s : undefined;
    }
    return this.order.find((s) => s.key === key);
  }

  /**
   * After sealing: a cell written in place. A new key goes last, as in the
   * record; a replaced one keeps its place; `next` null removes the key.
   * Call `relist` once after a batch of these.
   */
  rewrite(old: Slot | undefined, next: Slot | null): void {
    if (old !== undefined) {
      if (old.row >= 0) this.unput(old);
      const i = this.order.indexOf(old);
      if (next === null) this.order.splice(i, 1);
      else this.order[i] = next;
    } else if (next !== null) {
      this.order.push(next);
    }
    if (next !== null && next.row >= 0) {
      this.put(next.row, next.col, next, true);
    }
  }

  /** Lists the formula slots again in stored order. */
  relist(): void {
    this.formulas.length = 0;
    for (const s of this.order) if (s.formula !== null) this.formulas.push(s);
  }

  private unput(slot: Slot): void {
    const c = this.column(slot.col);
    if (c !== undefined && c[slot.row] === slot) c[slot.row] = undefined;
    if (slot.formula === null) return;
    const rows = this.formulaRows.get(slot.col);
    if (rows === undefined) return;
    const i = lowerBound(rows, slot.row);
    if (rows[i] === slot.row) rows.splice(i, 1);
    if (rows.length === 0) this.formulaRows.delete(slot.col);
  }

  /** Formula cells of a block in row-major order. */
  formulaSlotsIn(r0: number, c0: number, r1: number, c1: number): Slot[] {
    const found: Slot[] = [];
    if (this.formulaRows.size === 0) return found;
    const perColumn: number[][] = [];
    const cols: number[] = [];
    const scanColumn = (col: number): void => {
      const rows = this.formulaRows.get(col);
      if (rows === undefined) return;
      let lo = lowerBound(rows, r0);
      const hi = lowerBound(rows, r1 + 1);
      if (lo >= hi) return;
      const slice: number[] = [];
      for (; lo < hi; lo++) slice.push(rows[lo]!);
      perColumn.push(slice);
      cols.push(col);
    };
    if (c1 - c0 < this.formulaRows.size) {
      for (let c = c0; c <= c1; c++) scanColumn(c);
    } else {
      const keys = [...this.formulaRows.keys()].filter((c) => c >= c0 && c <= c1).sort((a, b) => a - b);
      for (const c of keys) scanColumn(c);
    }
    if (perColumn.length === 1) {
      const col = cols[0]!;
      for (const r of perColumn[0]!) found.push(this.slot(r, col)!);
      return found;
    }
    const pairs: [number, number][] = [];
    perColumn.forEach((rows, i) => {
      for (const r of rows) pairs.push([r, cols[i]!]);
    });
    pairs.sort((a, b) => a[0] - b[0] || a[1] - b[1]);
    for (const [r, c] of pairs) found.push(this.slot(r, c)!);
    return found;
  }
}

function lowerBound(sorted: number[], x: number): number {
  let lo = 0;
  let hi = sorted.length;
  while (lo < hi) {
    const mid = (lo + hi) >>> 1;
    if (sorted[mid]! < x) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

/**
 * A block of cells whose formulas have all been evaluated successfully, read
 * row by row, left to right.
 */
export class RangeView {
  readonly width: number;
  readonly height: number;
  constructor(
    readonly sheet: SheetRt,
    readonly r0: number,
    readonly c0: number,
    readonly r1: number,
    readonly c1: number,
  ) {
    this.width = c1 - c0 + 1;
    this.height = r1 - r0 + 1;
  }

  get size(): number {
    return this.width * this.height;
  }

  /** Identifies the block within a recalculation. */
  get key(): string {
    return `${this.sheet.index}:${this.r0}:${this.c0}:${this.r1}:${this.c1}`;
  }

  /** Value at a 0-based row and column inside the block. */
  get(row: number, col: number): Value {
    const s = this.sheet.slot(this.r0 + row, this.c0 + col);
    return s === undefined ? null : s.value;
  }

  /** Value at a 0-based position in reading order. */
  at(i: number): Value {
    if (this.width === 1) return this.get(i, 0);
    const row = Math.floor(i / this.width);
    return this.get(row, i - row * this.width);
  }

  /** Every value in reading order. */
  values(): Value[] {
    const out: Value[] = new Array(this.size);
    let i = 0;
    for (let r = this.r0; r <= this.r1; r++) {
      for (let c = this.c0; c <= this.c1; c++) {
        const s = this.sheet.slot(r, c);
        out[i++] = s === undefined ? null : s.value;
      }
    }
    return out;
  }
}

/** What functions may ask of the evaluator. */
export interface EvalContext {
  /** Serial of today's local date, read once per recalculation. */
  today(): number;
  /** Serial of the local date and time now, read once per recalculation. */
  now(): number;
  /**
   * Results of pure functions over evaluated blocks, kept for the rest of the
   * recalculation (a block's values never change once evaluated). Emptied
   * whenever evaluation is rolled back.
   */
  readonly cache: Map<string, unknown>;
  /**
   * Evaluates an argument and gives back the error value it raises instead
   * of passing it on (for IFERROR and the IS functions).
   */
  attempt(thunk: () => Value): Value | FormulaError;
}

/** What compiled formulas ask of the evaluator. */
export interface Evaluator extends EvalContext {
  /** Cell coordinates of the formula being evaluated. */
  readonly params: readonly number[];
  /** The value of a cell, evaluating its formula on first use. */
  readCell(sh: SheetRt, row: number, col: number): Value;
  /** The sheet with this lower-cased name; "#ERR" when there is none. */
  sheetNamed(lower: string): SheetRt;
  /** A block whose formulas have all been evaluated, in reading order. */
  range(sh: SheetRt, r0: number, c0: number, r1: number, c1: number): RangeView;
}

/** An argument of a function that takes ranges: a block, or one value. */
export type ListArg = RangeView | Value;

export function isRange(a: ListArg): a is RangeView {
  return a instanceof RangeView;
}
