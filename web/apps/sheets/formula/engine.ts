// Recalculation of a whole workbook: every stored cell's display text.
//
// Each formula is evaluated at most once per recalculation, on demand and in
// the order the cells are stored. A cell reached again while its own formula
// is being evaluated raises "#CIRC". Successful results are memoised, and so
// are errors whose evaluation met no cycle: re-evaluating those could only
// give the same error again. Errors that met a cycle are not memoised, so
// every cell of a cycle and everything depending on one shows "#CIRC".
//
// Deep reference chains must not exhaust the JavaScript stack. Evaluation
// recurses directly up to DEPTH_LIMIT nested cells; a fresh cell beyond that
// suspends the current run: the stack unwinds, the requested cell is
// evaluated as a run of its own (with the same cells marked in progress, so
// it sees exactly what it would have seen in place), and the suspended run is
// then started again and finds the result. A restart normally just finds the
// memoised results. Only when the suspended pass had met a cycle before the
// suspension, or the requested cell failed on a cycle, are the pass's memo
// writes rolled back and the result replayed from a log at the same point, so
// that results involving cycles are exactly those of plain recursion.
import { isCanonicalCellKey, parseCellKey } from '../cellAddress';
import { localNowSerial } from '../dates';
import { displayPlain, formatNumber, formatOf, typedValue } from '../valueFormats';
import { cellsVersion, cellWritesSince, type Cell, type CellWrite, type Sheet, type Workbook } from '../workbook';
import { FormulaCompiler } from './compile';
import { HAS_ERROR, HAS_VALUE, PENDING, RangeView, SheetRt, Slot, type Evaluator, type SlotState } from './runtime';
import { ERR, FormulaError, type Value } from './values';

/** Nested cell evaluations before a run suspends. */
const DEPTH_LIMIT = 64;

/**
 * Knobs for tests only: a tiny depth limit forces suspensions everywhere, and
 * an unlimited one without error memos is plain recursion as a reference.
 */
export interface EngineOptions {
  depthLimit?: number;
  memoiseErrors?: boolean;
}

/** Ranges beyond this many cells are "#ERR" (an invalid range). */
const MAX_RANGE_CELLS = 1 << 24;

class Suspend {
  constructor(
    readonly slot: Slot,
    /** The cells in progress in the suspended pass. */
    readonly path: Slot[],
  ) {}
}

interface Write {
  slot: Slot;
  state: SlotState;
  value: Value;
  error: FormulaError | null;
}

interface LogEntry {
  slot: Slot;
  writes: Write[];
  /** The requested cell's evaluation met a cycle. */
  circ: boolean;
  /** What it raised when it failed without being memoised. */
  error: unknown;
}

interface Run {
  slot: Slot;
  /** Cells held in progress for this run (the suspended pass's path). */
  held: Slot[];
  /** Undo height when the run began. */
  startUndo: number;
  /** Undo height and cycle counter when the current pass began. */
  passUndo: number;
  passCirc: number;
  log: LogEntry[];
  logPos: number;
  /** Set when a suspension asks for this run's pass to be rolled back. */
  rollbackPending: boolean;
}

class Recalculation implements Evaluator {
  private readonly byName = new Map<string, SheetRt>();
  private depth = 0;
  /** Counts cycle hits; a change during an evaluation means it met a cycle. */
  private circ = 0;
  private readonly undo: Slot[] = [];
  private run: Run | null = null;
  private clock: { today: number; now: number } | null = null;
  readonly cache = new Map<string, unknown>();
  params: readonly number[] = [];
  private readonly depthLimit: number;
  private readonly memoiseErrors: boolean;

  constructor(sheets: SheetRt[], options: EngineOptions) {
    this.depthLimit = options.depthLimit ?? DEPTH_LIMIT;
    this.memoiseErrors = options.memoiseErrors ?? true;
    for (const sh of sheets) {
      const lower = sh.name.toLowerCase();
      if (!this.byName.has(lower)) this.byName.set(lower, sh);
    }
  }

  today(): number {
    this.clock ??= localNowSerial(new Date());
    return this.clock.today;
  }

  now(): number {
    this.clock ??= localNowSerial(new Date());
    return this.clock.now;
  }

  sheetNamed(lower: string): SheetRt {
    const sh = this.byName.get(lower);
    if (sh === undefined) throw ERR.syntax;
    return sh;
  }

  readCell(sh: SheetRt, row: number, col: number): Value {
    // Row 0 (A0) is outside every sheet.
    if (row < 0 || col < 0) throw ERR.ref;
    const s = sh.slot(row, col);
    if (s === undefined) return null;
    if (s.state === HAS_VALUE) return s.value;
    if (s.state === HAS_ERROR) throw s.error;
    return this.evaluate(s);
  }

  range(sh: SheetRt, r0: number, c0: number, r1: number, c1: number): RangeView {
    if (r0 < 0 || c0 < 0) throw ERR.ref;
    if ((r1 - r0 + 1) * (c1 - c0 + 1) > MAX_RANGE_CELLS) throw ERR.syntax;
    for (const s of sh.formulaSlotsIn(r0, c0, r1, c1)) {
      if (s.state === HAS_VALUE) continue;
      if (s.state === HAS_ERROR) throw s.error;
      this.evaluate(s);
    }
    return new RangeView(sh, r0, c0, r1, c1);
  }

  // The cells being evaluated, outermost first: the path a suspension holds,
  // and what a catching function unwinds. Kept here rather than in handlers
  // on every level: an error then crosses nested cells in one throw.
  private readonly path: Slot[] = [];
  private readonly pathCirc: number[] = [];
  private readonly pathParams: (readonly number[])[] = [];

  private evaluate(s: Slot): Value {
    if (s.busy) {
      this.circ++;
      throw ERR.circ;
    }
    const level = this.depth;
    if (level >= this.depthLimit) return this.deep(s);
    this.path[level] = s;
    this.pathCirc[level] = this.circ;
    this.pathParams[level] = this.params;
    this.depth = level + 1;
    s.busy = true;
    this.params = s.params;
    const v = s.formula!(this, s.sheet);
    s.busy = false;
    this.depth = level;
    this.params = this.pathParams[level]!;
    s.state = HAS_VALUE;
    s.value = v;
    this.undo.push(s);
    return v;
  }

  /**
   * After a throw crossed the cells above `level`: they are no longer in
   * progress, and those that failed with an error value without meeting a
   * cycle keep it.
   */
  private unwind(level: number, e: unknown): void {
    const memo = e instanceof FormulaError && this.memoiseErrors;
    for (let i = this.depth - 1; i >= level; i--) {
      const s = this.path[i]!;
      s.busy = false;
      if (memo && this.circ === this.pathCirc[i]) {
        s.state = HAS_ERROR;
        s.error = e;
        this.undo.push(s);
      }
    }
    if (this.depth > level) this.params = this.pathParams[level]!;
    this.depth = level;
  }

  attempt(thunk: () => Value): Value | FormulaError {
    const level = this.depth;
    try {
      return thunk();
    } catch (e) {
      this.unwind(level, e);
      if (e instanceof FormulaError) return e;
      throw e;
    }
  }

  /** A fresh cell beyond the depth limit: replay its logged result, or suspend. */
  private deep(s: Slot): Value {
    const run = this.run!;
    if (run.logPos < run.log.length) {
      const entry = run.log[run.logPos++]!;
      if (entry.slot !== s) throw new Error('recalculation replay diverged');
      for (const w of entry.writes) {
        w.slot.state = w.state;
        w.slot.value = w.value;
        w.slot.error = w.error;
        this.undo.push(w.slot);
      }
      if (entry.circ) this.circ++;
      if (s.state === HAS_VALUE) return s.value;
      if (s.state === HAS_ERROR) throw s.error;
      throw entry.error;
    }
    throw new Suspend(s, this.path.slice(0, this.depth));
  }

  private rollback(height: number): void {
    this.cache.clear();
    for (let i = this.undo.length - 1; i >= height; i--) {
      const s = this.undo[i]!;
      s.state = PENDING;
      s.value = null;
      s.error = null;
    }
    this.undo.length = height;
  }

  private readonly runs: Run[] = [];
  private readonly rootRun: Run = {
    slot: null as unknown as Slot, held: [], startUndo: 0, passUndo: 0, passCirc: 0, log: [], logPos: 0, rollbackPending: false,
  };

  /**
   * Evaluates a cell from the top of a recalculation: what it raised, or
   * undefined when it has a value (then memoised in the slot).
   */
  evaluateTop(top: Slot): unknown {
    if (top.state === HAS_VALUE) return undefined;
    if (top.state === HAS_ERROR) return top.error;
    const root = this.rootRun;
    root.slot = top;
    root.startUndo = this.undo.length;
    root.log.length = 0;
    root.rollbackPending = false;
    const stack = this.runs;
    stack.length = 0;
    stack.push(root);
    for (;;) {
      const run = stack[stack.length - 1]!;
      this.run = run;
      run.logPos = 0;
      run.passUndo = this.undo.length;
      run.passCirc = this.circ;
      this.depth = 0;
      let failure: unknown = undefined;
      try {
        this.evaluate(run.slot);
      } catch (e) {
        this.unwind(0, e);
        if (e instanceof Suspend) {
          for (const p of e.path) p.busy = true;
          run.rollbackPending = this.circ !== run.passCirc;
          stack.push({
            slot: e.slot, held: e.path, startUndo: this.undo.length, passUndo: 0, passCirc: 0, log: [], logPos: 0, rollbackPending: false,
          });
          continue;
        }
        failure = e;
      }
      stack.pop();
      if (stack.length === 0) {
        this.run = null;
        this.undo.length = 0;
        return failure;
      }
      for (const p of run.held) p.busy = false;
      const parent = stack[stack.length - 1]!;
      if (parent.rollbackPending || run.slot.state === PENDING || parent.log.length > 0) {
        const writes = this.undo.slice(run.startUndo).map((slot): Write => ({
          slot, state: slot.state, value: slot.value, error: slot.error,
        }));
        parent.log.push({ slot: run.slot, writes, circ: this.circ !== run.passCirc, error: failure });
        this.rollback(parent.passUndo);
      }
      parent.rollbackPending = false;
    }
  }
}

/** What a formula cell shows for a value it evaluated to. */
export function displayValue(v: Value, cell: Cell): string {
  if (typeof v === 'string') return v;
  if (typeof v === 'boolean') return v ? 'TRUE' : 'FALSE';
  const n = v ?? 0;
  if (!Number.isFinite(n)) return '#NUM!';
  return formatNumber(n, formatOf(cell), cell.decimals, cell.thousands);
}

function errorText(e: unknown): string {
  return e instanceof FormulaError ? e.code : '#ERR';
}

function shownOf(slot: Slot): string {
  if (slot.shown !== null) return slot.shown;
  let text: string;
  if (slot.formula === null) text = displayPlain(slot.cell);
  else if (slot.state === HAS_VALUE) text = displayValue(slot.value, slot.cell);
  else text = errorText(slot.error);
  slot.shown = text;
  return text;
}

/**
 * The display texts of one recalculation, formatted when first asked for.
 * Valid until the engine that made it recalculates again.
 */
export class RecalcResult {
  constructor(private readonly sheets: ReadonlyMap<string, SheetRt>) {}

  /** Display text of the cell at a 0-based row and column; empty when none is stored. */
  display(sheetId: string, row: number, col: number): string {
    const slot = this.sheets.get(sheetId)?.slot(row, col);
    return slot === undefined ? '' : shownOf(slot);
  }

  /** The value a formula sees in a cell (blank when none is stored or it failed). */
  value(sheetId: string, row: number, col: number): Value {
    const slot = this.sheets.get(sheetId)?.slot(row, col);
    return slot !== undefined && slot.state === HAS_VALUE ? slot.value : null;
  }

  /** Display text of every stored cell, by sheet id then key as stored. */
  get displays(): Map<string, Map<string, string>> {
    const out = new Map<string, Map<string, string>>();
    for (const [id, sh] of this.sheets) out.set(id, new Map(sh.order.map((slot) => [slot.key, shownOf(slot)])));
    return out;
  }
}

/**
 * Recalculates workbooks, keeping what may outlive one recalculation: the
 * slots of cells that did not change (with their compiled formulas and typed
 * values) and compiled formulas by their text. Results are exactly those of a
 * fresh recalculation.
 */
export class FormulaEngine {
  private readonly compiler = new FormulaCompiler();
  private previous = new Map<string, SheetRt>();

  constructor(private readonly options: EngineOptions = {}) {}

  private slotFor(sh: SheetRt, key: string, row: number, col: number, cell: Cell): Slot {
    if (cell.raw.startsWith('=')) {
      const { fn, params } = this.compiler.prepare(cell.raw);
      return new Slot(sh, key, row, col, cell, fn, params, null);
    }
    return new Slot(sh, key, row, col, cell, null, NO_PARAMS, typedValue(cell));
  }

  /** Brings a sheet's slots up to the writes made in place since they were built. */
  private catchUp(sh: SheetRt, writes: readonly CellWrite[]): void {
    for (const w of writes) {
      const pos = isCanonicalCellKey(w.key) ? parseCellKey(w.key) : null;
      const row = pos === null ? -1 : pos.row;
      const col = pos === null ? -1 : pos.col;
      const old = w.had ? sh.slotOfKey(w.key, row, col) : undefined;
      sh.rewrite(old, w.cell === null ? null : this.slotFor(sh, w.key, row, col, w.cell));
    }
    sh.relist();
  }

  private runtimeOf(sheet: Sheet, index: number): SheetRt {
    const old = this.previous.get(sheet.id);
    const cells = sheet.cells;
    const version = cellsVersion(cells);
    if (old !== undefined && old.cells === cells && old.name === sheet.name) {
      const writes = old.version === version ? [] : cellWritesSince(cells, old.version);
      if (writes !== null) {
        if (writes.length > 0) this.catchUp(old, writes);
        old.version = version;
        old.index = index;
        for (const slot of old.formulas) slot.reset();
        return old;
      }
    }
    const sh = new SheetRt(sheet.id, index, sheet.name, cells);
    sh.version = version;
    const keys = Object.keys(cells);
    for (let i = 0; i < keys.length; i++) {
      const key = keys[i]!;
      const cell = cells[key]!;
      const pos = isCanonicalCellKey(key) ? parseCellKey(key) : null;
      const row = pos === null ? -1 : pos.row;
      const col = pos === null ? -1 : pos.col;
      const reusable = old !== undefined && row >= 0 ? old.slot(row, col) : undefined;
      if (reusable !== undefined && reusable.cell === cell && reusable.key === key) {
        reusable.sheet = sh;
        if (reusable.formula !== null) reusable.reset();
        sh.add(reusable);
        continue;
      }
      sh.add(this.slotFor(sh, key, row, col, cell));
    }
    sh.seal();
    return sh;
  }

  recalculate(workbook: Workbook): RecalcResult {
    const sheets = workbook.sheets.map((sheet, index) => this.runtimeOf(sheet, index));
    this.previous = new Map(sheets.map((sh) => [sh.id, sh]));
    const calc = new Recalculation(sheets, this.options);
    let formulas = 0;
    for (const sh of sheets) {
      formulas += sh.formulas.length;
      for (const slot of sh.formulas) {
        const failure = calc.evaluateTop(slot);
        // A failure that met a cycle is not memoised; the cell shows what its
        // own turn gave, whatever later evaluations of it give.
        if (failure !== undefined && slot.state === PENDING) slot.shown = errorText(failure);
      }
    }
    // Shapes are few; a long session of distinct formulas may still pile them up.
    if (this.compiler.size > 2 * formulas + 4096) this.compiler.clear();
    return new RecalcResult(this.previous);
  }
}

const NO_PARAMS: readonly number[] = [];

/** One-off recalculation without caches kept between calls. */
export function recalculate(workbook: Workbook): RecalcResult {
  return new FormulaEngine().recalculate(workbook);
}
