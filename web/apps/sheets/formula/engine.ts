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
import { canonicalCellKey, parseCellKey } from '../cellAddress';
import { localNowSerial } from '../dates';
import { displayPlain, formatNumber, formatOf, typedValue } from '../valueFormats';
import type { Cell, Workbook } from '../workbook';
import { compileFormula } from './compile';
import { HAS_ERROR, HAS_VALUE, PENDING, RangeView, SheetRt, Slot, type Evaluator, type Scalar, type SlotState } from './runtime';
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
  /** The cells in progress in the suspended pass, innermost first. */
  readonly path: Slot[] = [];
  constructor(readonly slot: Slot) {}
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

type Outcome = { ok: true; value: Value } | { ok: false; error: unknown };

class Recalculation implements Evaluator {
  private readonly byName = new Map<string, SheetRt>();
  private depth = 0;
  /** Counts cycle hits; a change during an evaluation means it met a cycle. */
  private circ = 0;
  private readonly undo: Slot[] = [];
  private run: Run | null = null;
  private clock: { today: number; now: number } | null = null;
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
    const s = sh.slot(row, col);
    if (s === undefined) return null;
    if (s.state === HAS_VALUE) return s.value;
    if (s.state === HAS_ERROR) throw s.error;
    return this.evaluate(s);
  }

  range(sh: SheetRt, r0: number, c0: number, r1: number, c1: number): RangeView {
    if ((r1 - r0 + 1) * (c1 - c0 + 1) > MAX_RANGE_CELLS) throw ERR.syntax;
    for (const s of sh.formulaSlotsIn(r0, c0, r1, c1)) {
      if (s.state === HAS_VALUE) continue;
      if (s.state === HAS_ERROR) throw s.error;
      this.evaluate(s);
    }
    return new RangeView(sh, r0, c0, r1, c1);
  }

  private evaluate(s: Slot): Value {
    if (s.busy) {
      this.circ++;
      throw ERR.circ;
    }
    if (this.depth >= this.depthLimit) return this.deep(s);
    const circBefore = this.circ;
    s.busy = true;
    this.depth++;
    try {
      const v = s.formula!(this, s.sheet);
      s.state = HAS_VALUE;
      s.value = v;
      this.undo.push(s);
      return v;
    } catch (e) {
      if (e instanceof FormulaError) {
        if (this.circ === circBefore && this.memoiseErrors) {
          s.state = HAS_ERROR;
          s.error = e;
          this.undo.push(s);
        }
      } else if (e instanceof Suspend) {
        e.path.push(s);
      }
      throw e;
    } finally {
      s.busy = false;
      this.depth--;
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
    throw new Suspend(s);
  }

  private rollback(height: number): void {
    for (let i = this.undo.length - 1; i >= height; i--) {
      const s = this.undo[i]!;
      s.state = PENDING;
      s.value = null;
      s.error = null;
    }
    this.undo.length = height;
  }

  /** Evaluates a cell from the top of a recalculation. */
  evaluateTop(top: Slot): Outcome {
    if (top.state === HAS_VALUE) return { ok: true, value: top.value };
    if (top.state === HAS_ERROR) return { ok: false, error: top.error };
    const newRun = (slot: Slot, held: Slot[]): Run => ({
      slot, held, startUndo: this.undo.length, passUndo: 0, passCirc: 0, log: [], logPos: 0, rollbackPending: false,
    });
    const stack: Run[] = [newRun(top, [])];
    for (;;) {
      const run = stack[stack.length - 1]!;
      this.run = run;
      run.logPos = 0;
      run.passUndo = this.undo.length;
      run.passCirc = this.circ;
      this.depth = 0;
      let outcome: Outcome;
      try {
        outcome = { ok: true, value: this.evaluate(run.slot) };
      } catch (e) {
        if (e instanceof Suspend) {
          for (const p of e.path) p.busy = true;
          run.rollbackPending = this.circ !== run.passCirc;
          stack.push(newRun(e.slot, e.path));
          continue;
        }
        outcome = { ok: false, error: e };
      }
      stack.pop();
      if (stack.length === 0) {
        this.run = null;
        this.undo.length = 0;
        return outcome;
      }
      for (const p of run.held) p.busy = false;
      const parent = stack[stack.length - 1]!;
      if (parent.rollbackPending || run.slot.state === PENDING || parent.log.length > 0) {
        const writes = this.undo.slice(run.startUndo).map((slot): Write => ({
          slot, state: slot.state, value: slot.value, error: slot.error,
        }));
        parent.log.push({ slot: run.slot, writes, circ: this.circ !== run.passCirc, error: outcome.ok ? null : outcome.error });
        this.rollback(parent.passUndo);
      }
      parent.rollbackPending = false;
    }
  }
}

export interface RecalcResult {
  /** Display text per sheet id and stored cell key. */
  displays: Map<string, Map<string, string>>;
}

/** What a formula cell shows for its result. */
export function displayResult(outcome: Outcome, cell: Cell): string {
  if (!outcome.ok) return outcome.error instanceof FormulaError ? outcome.error.code : '#ERR';
  const v = outcome.value;
  if (typeof v === 'string') return v;
  if (typeof v === 'boolean') return v ? 'TRUE' : 'FALSE';
  const n = v ?? 0;
  if (!Number.isFinite(n)) return '#NUM!';
  return formatNumber(n, formatOf(cell), cell.decimals, cell.thousands);
}

interface PlainMemo {
  typed: Value;
  display: string;
}

/**
 * Holds what may outlive one recalculation: compiled formulas by their text
 * and the typed values of plain cells by cell identity (cells are never
 * changed in place). Results are exactly those of a fresh recalculation.
 */
export class FormulaEngine {
  private compiled = new Map<string, Scalar>();
  private readonly plain = new WeakMap<Cell, PlainMemo>();

  constructor(private readonly options: EngineOptions = {}) {}

  private compile(raw: string, used: Set<string>): Scalar {
    used.add(raw);
    let f = this.compiled.get(raw);
    if (f === undefined) {
      f = compileFormula(raw);
      this.compiled.set(raw, f);
    }
    return f;
  }

  private plainMemo(cell: Cell): PlainMemo {
    let m = this.plain.get(cell);
    if (m === undefined) {
      m = { typed: typedValue(cell), display: displayPlain(cell) };
      this.plain.set(cell, m);
    }
    return m;
  }

  recalculate(workbook: Workbook): RecalcResult {
    const used = new Set<string>();
    const sheets = workbook.sheets.map((sheet, index) => new SheetRt(index, sheet.name));
    const order: { sheetId: string; entries: [string, Slot | string][] }[] = [];
    workbook.sheets.forEach((sheet, index) => {
      const sh = sheets[index]!;
      const entries: [string, Slot | string][] = [];
      for (const key in sheet.cells) {
        const cell = sheet.cells[key]!;
        const isFormula = cell.raw.startsWith('=');
        const pos = canonicalCellKey(key) === null ? null : parseCellKey(key);
        if (!isFormula) {
          const memo = this.plainMemo(cell);
          if (pos !== null) sh.put(pos.row, pos.col, new Slot(sh, key, cell, null, memo.typed));
          entries.push([key, memo.display]);
          continue;
        }
        const slot = new Slot(sh, key, cell, this.compile(cell.raw, used), null);
        if (pos !== null) sh.put(pos.row, pos.col, slot);
        entries.push([key, slot]);
      }
      sh.seal();
      order.push({ sheetId: sheet.id, entries });
    });
    const calc = new Recalculation(sheets, this.options);
    const displays = new Map<string, Map<string, string>>();
    for (const { sheetId, entries } of order) {
      const out = new Map<string, string>();
      for (const [key, entry] of entries) {
        out.set(key, typeof entry === 'string' ? entry : displayResult(calc.evaluateTop(entry), entry.cell));
      }
      displays.set(sheetId, out);
    }
    if (this.compiled.size > 2 * used.size + 1024) {
      const kept = new Map<string, Scalar>();
      for (const raw of used) kept.set(raw, this.compiled.get(raw)!);
      this.compiled = kept;
    }
    return { displays };
  }
}

/** One-off recalculation without caches kept between calls. */
export function recalculate(workbook: Workbook): RecalcResult {
  return new FormulaEngine().recalculate(workbook);
}
