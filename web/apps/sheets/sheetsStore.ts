// The open spreadsheet: the workbook and its recalculated display texts, the
// document's name, source and changed flag, the selection and the cell being
// edited, undo, and the file operations of the File tab.
import { create } from 'zustand';
import { fileNameOf, openFailureMessage, readDocumentText, writeDocumentText } from '../../shell/office';
import { readJson, STORAGE_KEYS, writeJson } from '../../shell/storage';
import { cellKey, parseRangeText, type CellRange } from './cellAddress';
import type { InternalClip } from './clipboard';
import { readCsvSheet, sheetToCsv, type CsvSheet } from './csv';
import { readDraft, UNTITLED } from './draft';
import { FormulaEngine, type RecalcResult } from './formula/engine';
import { MAX_COLS, MAX_ROWS, activeSheet, newWorkbook, type Cell, type Sheet, type Workbook } from './workbook';
import { commitEntry } from './valueFormats';
import { addSheet, withCellInPlace, withSheetContent } from './workbookEdits';
import { completeFileName, isCsvName, sanitizeWorkbook, serializeWorkbook } from './workbookFile';

export const APP_ID = 'sheets';
const HISTORY_LIMIT = 100;

export interface Position {
  row: number;
  col: number;
}

export interface EditState {
  text: string;
  /** Editing began by typing a character (arrow keys then commit). */
  byTyping: boolean;
  /** Where the text is typed. */
  place: 'cell' | 'bar';
  sheetId: string;
  row: number;
  col: number;
}

export type Move = 'down' | 'right' | 'up' | 'left' | 'none';

/** One cell typed or cleared: written in place, and undone by writing `before` back. */
export interface CellEdit {
  kind: 'cell';
  sheetId: string;
  key: string;
  before: Cell | null;
  after: Cell | null;
}

/** What undo steps back over: the workbook before a change, or one cell edit. */
export type HistoryEntry = Workbook | CellEdit;

function isCellEdit(entry: HistoryEntry): entry is CellEdit {
  return 'kind' in entry;
}

export interface SheetsState {
  workbook: Workbook;
  result: RecalcResult;
  filename: string;
  sourcePath: string | null;
  changed: boolean;
  /** The active cell. */
  selection: Position;
  /** The other corner of the selected range (equal to `selection` for one cell). */
  anchor: Position;
  edit: EditState | null;
  clip: InternalClip | null;
  /** The selected floating object. */
  selectedObject: string | null;
  /** The text box whose text is being edited. */
  editingObject: string | null;
  /** The pivot whose field panel is open. */
  pivotPanel: string | null;
  info: string | null;
  error: string | null;
  undoStack: HistoryEntry[];
  redoStack: HistoryEntry[];
  /** A file operation is running. */
  busy: boolean;
  /** A long read in progress: what it reads and how far it got (0 to 1). */
  progress: { label: string; fraction: number } | null;
}

export interface SheetsActions {
  select(pos: Position): void;
  /** Selects the range between two corners; `active` becomes the active cell. */
  selectRange(anchor: Position, active: Position): void;
  move(dRow: number, dCol: number, extend?: boolean): void;
  /** Takes a changed workbook (recorded for undo when its sheets changed). */
  commit(next: Workbook, extra?: Partial<SheetsState>): void;
  /** Shows an error and changes nothing. */
  fail(message: string): void;
  set(extra: Partial<SheetsState>): void;
  beginEdit(text: string, options: { byTyping: boolean; place: 'cell' | 'bar' }): void;
  setEditText(text: string): void;
  commitEdit(move: Move): void;
  cancelEdit(): void;
  clearCell(): void;
  activateSheet(sheetId: string): void;
  addSheet(): void;
  undo(): void;
  redo(): void;
  newDocument(): void;
  open(path: string): Promise<void>;
  save(path?: string): Promise<void>;
  importCsv(path: string): Promise<void>;
  exportCsv(path: string): Promise<void>;
  /** Stops a long read; the workbook stays as it was. */
  cancelRead(): void;
  showInfo(text: string): void;
}

const engine = new FormulaEngine();

/** The long read in progress, which Cancel stops. */
let reading: AbortController | null = null;

const SHEET_BOUNDS = `a sheet holds ${MAX_ROWS.toLocaleString('en-US')} rows and ${MAX_COLS} columns, and the rest was left out`;

function recalc(workbook: Workbook): RecalcResult {
  return engine.recalculate(workbook);
}

function message(e: unknown, fallback: string): string {
  return e instanceof Error && e.message ? e.message : typeof e === 'string' && e ? e : fallback;
}

function clampTo(sheet: Sheet, pos: Position): Position {
  return { row: Math.min(Math.max(pos.row, 0), sheet.rows - 1), col: Math.min(Math.max(pos.col, 0), sheet.cols - 1) };
}

function initialState(): SheetsState {
  const draft = readDraft(readJson<unknown>(STORAGE_KEYS.sheetsDraft, null));
  return {
    workbook: draft.workbook,
    result: recalc(draft.workbook),
    filename: draft.filename,
    sourcePath: draft.sourcePath,
    changed: false,
    selection: { row: 0, col: 0 },
    anchor: { row: 0, col: 0 },
    edit: null,
    clip: null,
    selectedObject: null,
    editingObject: null,
    pivotPanel: null,
    info: null,
    error: null,
    undoStack: [],
    redoStack: [],
    busy: false,
    progress: null,
  };
}

export const useSheetsStore = create<SheetsState & SheetsActions>((set, get) => {
  /**
   * The state after an edit: the workbook recalculated and marked changed,
   * messages cleared, and the step, when given, recorded for undo (which
   * drops what could be redone).
   */
  const edited = (next: Workbook, step: HistoryEntry | null): Partial<SheetsState> => ({
    workbook: next,
    result: recalc(next),
    changed: true,
    info: null,
    error: null,
    ...(step ? { undoStack: [...get().undoStack, step].slice(-HISTORY_LIMIT), redoStack: [] } : {}),
  });

  /** A new workbook from an edit: recorded for undo when the sheets changed. */
  const change = (next: Workbook, extra: Partial<SheetsState> = {}): void => {
    const { workbook } = get();
    if (next === workbook) return;
    set({ ...edited(next, next.sheets !== workbook.sheets ? workbook : null), ...extra });
  };

  /**
   * One cell typed or cleared, written into the sheet's record in place (no
   * copy of the record) and recorded for undo as the cell before and after.
   */
  const editCell = (sheetId: string, key: string, after: Cell | null): void => {
    const { workbook } = get();
    const sheet = workbook.sheets.find((s) => s.id === sheetId);
    if (!sheet) return;
    const before = sheet.cells[key] ?? null;
    if (before === after) return;
    set(edited(withCellInPlace(workbook, sheetId, key, after), { kind: 'cell', sheetId, key, before, after }));
  };

  /**
   * A CSV text read in slices with its progress shown, or null when the user
   * cancelled (then the workbook is as it was and the status says so).
   */
  const readCsv = async (text: string, name: string): Promise<CsvSheet | null> => {
    const abort = new AbortController();
    reading = abort;
    const label = `Reading ${name}…`;
    set({ progress: { label, fraction: 0 } });
    try {
      return await readCsvSheet(text, { signal: abort.signal, onProgress: (fraction) => set({ progress: { label, fraction } }) });
    } catch (e) {
      if (!abort.signal.aborted) throw e;
      set({ info: `Stopped reading ${name}; nothing changed.` });
      return null;
    } finally {
      if (reading === abort) reading = null;
    }
  };

  /** A workbook taken as a whole (new, opened): no history, clean, A1. */
  const replaceDocument = (workbook: Workbook, filename: string, sourcePath: string | null, info: string): void => {
    set({
      workbook,
      result: recalc(workbook),
      filename,
      sourcePath,
      changed: false,
      selection: { row: 0, col: 0 },
      anchor: { row: 0, col: 0 },
      edit: null,
      selectedObject: null,
      editingObject: null,
      pivotPanel: null,
      undoStack: [],
      redoStack: [],
      info,
      error: null,
    });
  };

  const moveBy = (dRow: number, dCol: number, extend = false): void => {
    const { workbook, selection, anchor } = get();
    const sheet = activeSheet(workbook);
    let next = clampTo(sheet, { row: selection.row + dRow, col: selection.col + dCol });
    // A move onto a merged area's hidden cells continues past the whole area.
    for (const m of sheet.merges ?? []) {
      const r = parseRangeText(m);
      if (!r || next.row < r.top || next.row > r.bottom || next.col < r.left || next.col > r.right) continue;
      if (next.row === r.top && next.col === r.left) break;
      if (dCol > 0) next = { ...next, col: r.right + 1 };
      else if (dCol < 0) next = { ...next, col: r.left - 1 };
      else if (dRow > 0) next = { ...next, row: r.bottom + 1 };
      else if (dRow < 0) next = { ...next, row: r.top - 1 };
      next = clampTo(sheet, next);
      break;
    }
    set({ selection: next, anchor: extend ? anchor : next });
  };

  /** Undo or redo: the workbook moves between the two stacks; the document counts as changed. */
  const step = (direction: 'undo' | 'redo'): void => {
    const { undoStack, redoStack, workbook, selection } = get();
    const [from, to] = direction === 'undo' ? [undoStack, redoStack] : [redoStack, undoStack];
    const entry = from[from.length - 1];
    if (!entry) return;
    let target: Workbook;
    let back: HistoryEntry;
    if (isCellEdit(entry)) {
      // The cell edits above a whole workbook in the history were undone
      // before it, so the records it shares with the current one hold what
      // they held when it was current.
      target = withCellInPlace(workbook, entry.sheetId, entry.key, direction === 'undo' ? entry.before : entry.after);
      back = entry;
    } else {
      target = entry;
      back = workbook;
    }
    const stacks = { from: from.slice(0, -1), to: [...to, back].slice(-HISTORY_LIMIT) };
    set({
      workbook: target,
      result: recalc(target),
      ...(direction === 'undo' ? { undoStack: stacks.from, redoStack: stacks.to } : { redoStack: stacks.from, undoStack: stacks.to }),
      changed: true,
      edit: null,
      info: null,
      selection: clampTo(activeSheet(target), selection),
      anchor: clampTo(activeSheet(target), selection),
    });
  };

  const MOVES: Record<Move, [number, number]> = { down: [1, 0], right: [0, 1], up: [-1, 0], left: [0, -1], none: [0, 0] };

  return {
    ...initialState(),

    select: (pos) => {
      if (get().edit) get().commitEdit('none');
      const p = clampTo(activeSheet(get().workbook), pos);
      set({ selection: p, anchor: p, selectedObject: null });
    },

    selectRange: (anchor, active) => {
      if (get().edit) get().commitEdit('none');
      const sheet = activeSheet(get().workbook);
      set({ anchor: clampTo(sheet, anchor), selection: clampTo(sheet, active), selectedObject: null });
    },

    move: moveBy,

    commit: (next, extra) => change(next, extra),

    fail: (text) => set({ error: text, info: null }),

    set: (extra) => set(extra),

    beginEdit: (text, { byTyping, place }) => {
      const { workbook, selection } = get();
      set({ edit: { text, byTyping, place, sheetId: workbook.activeId, row: selection.row, col: selection.col } });
    },

    setEditText: (text) => {
      const { edit } = get();
      if (edit) set({ edit: { ...edit, text } });
    },

    commitEdit: (move) => {
      const { edit, workbook } = get();
      if (!edit) return;
      set({ edit: null });
      const key = cellKey(edit.row, edit.col);
      const before = workbook.sheets.find((s) => s.id === edit.sheetId)?.cells[key];
      if ((before?.raw ?? '') !== edit.text) editCell(edit.sheetId, key, commitEntry(before, edit.text));
      const target = get().workbook;
      if (target.activeId !== edit.sheetId) set({ workbook: { ...target, activeId: edit.sheetId } });
      set({ selection: { row: edit.row, col: edit.col }, anchor: { row: edit.row, col: edit.col } });
      const [dr, dc] = MOVES[move];
      moveBy(dr, dc);
    },

    cancelEdit: () => set({ edit: null }),

    clearCell: () => {
      const { workbook, selection } = get();
      const sheet = activeSheet(workbook);
      const key = cellKey(selection.row, selection.col);
      if (!sheet.cells[key]) return;
      editCell(sheet.id, key, null);
    },

    activateSheet: (sheetId) => {
      const { workbook } = get();
      if (workbook.activeId === sheetId || !workbook.sheets.some((s) => s.id === sheetId)) return;
      // Switching sheets alone is no edit for undo, but the draft keeps it. A
      // formula being typed stays open, so that cells of the other sheet can
      // be clicked into it.
      const edit = get().edit;
      const keep = edit !== null && edit.text.startsWith('=');
      set({
        workbook: { ...workbook, activeId: sheetId },
        edit: keep ? edit : null,
        selectedObject: null,
        editingObject: null,
        pivotPanel: null,
        ...(keep ? {} : { selection: { row: 0, col: 0 }, anchor: { row: 0, col: 0 } }),
      });
    },

    addSheet: () => {
      change(addSheet(get().workbook), { selection: { row: 0, col: 0 }, anchor: { row: 0, col: 0 }, edit: null, pivotPanel: null });
    },

    undo: () => step('undo'),
    redo: () => step('redo'),

    newDocument: () => replaceDocument(newWorkbook(), UNTITLED, null, 'Started a new spreadsheet.'),

    open: async (path) => {
      set({ busy: true, error: null });
      try {
        const text = await readDocumentText(path, APP_ID);
        const name = fileNameOf(path);
        if (isCsvName(name)) {
          const read = await readCsv(text, name);
          if (read === null) return;
          const base = newWorkbook();
          // A cut file keeps no path: saving must never write the short copy over it.
          replaceDocument(
            withSheetContent(base, base.activeId, read.content),
            name,
            read.cut ? null : path,
            read.cut ? `Opened ${name}: ${SHEET_BOUNDS}. Save it under a new name to keep this part.` : `Opened ${name}.`,
          );
        } else {
          replaceDocument(sanitizeWorkbook(JSON.parse(text)), name, path, `Opened ${name}.`);
        }
      } catch (e) {
        const name = fileNameOf(path);
        set({ error: e instanceof SyntaxError ? `“${name}” is not a Sheets workbook, or it is damaged.` : openFailureMessage(name, e, 'Failed to open the file.') });
      } finally {
        set({ busy: false, progress: null });
      }
    },

    save: async (chosen) => {
      const { sourcePath } = get();
      const path = chosen ?? sourcePath;
      if (path === null) return;
      const target = chosen === undefined ? path : completeName(path);
      const name = fileNameOf(target);
      set({ busy: true, error: null });
      try {
        const { workbook, result } = get();
        const text = isCsvName(name) ? csvOfActive(workbook, result) : serializeWorkbook(workbook);
        await writeDocumentText(target, text, APP_ID);
        set({ filename: name, sourcePath: target, changed: false, info: `Saved ${name}.` });
      } catch (e) {
        set({ error: message(e, 'Save failed.') });
      } finally {
        set({ busy: false });
      }
    },

    importCsv: async (path) => {
      set({ busy: true, error: null });
      try {
        const text = await readDocumentText(path, APP_ID);
        const name = fileNameOf(path);
        const read = await readCsv(text, name);
        if (read === null) return;
        const { workbook } = get();
        change(withSheetContent(workbook, workbook.activeId, read.content), {
          selection: { row: 0, col: 0 },
          anchor: { row: 0, col: 0 },
          edit: null,
          info: read.cut ? `Imported ${name}: ${SHEET_BOUNDS}.` : `Imported ${name}.`,
        });
      } catch (e) {
        set({ error: message(e, 'CSV import failed.') });
      } finally {
        set({ busy: false, progress: null });
      }
    },

    cancelRead: () => reading?.abort(),

    exportCsv: async (path) => {
      const name = fileNameOf(path);
      set({ busy: true, error: null });
      try {
        const { workbook, result } = get();
        await writeDocumentText(path, csvOfActive(workbook, result), APP_ID);
        // The open document keeps its own name and source: the CSV is a copy
        // of computed values, and saving the workbook over it would lose them.
        set({ info: `Saved ${name}.` });
      } catch (e) {
        set({ error: message(e, 'Save failed.') });
      } finally {
        set({ busy: false });
      }
    },

    showInfo: (text) => set({ info: text, error: null }),
  };
});

function completeName(path: string): string {
  const name = fileNameOf(path);
  const completed = completeFileName(name);
  return completed === name ? path : `${path}${completed.slice(name.length)}`;
}

function csvOfActive(workbook: Workbook, result: RecalcResult): string {
  const sheet = activeSheet(workbook);
  return sheetToCsv(sheet, (row, col) => result.display(sheet.id, row, col));
}

// The draft follows every change of the workbook, the name or the source. It
// is written once typing pauses (a large workbook takes long to serialise, so
// not on every keystroke) and before the page goes away.
const DRAFT_PAUSE_MS = 400;
let draftTimer: ReturnType<typeof setTimeout> | null = null;

function writeDraft(): void {
  if (draftTimer !== null) clearTimeout(draftTimer);
  draftTimer = null;
  const { workbook, filename, sourcePath } = useSheetsStore.getState();
  writeJson(STORAGE_KEYS.sheetsDraft, { workbook, filename, sourcePath });
}

useSheetsStore.subscribe((state, previous) => {
  if (state.workbook === previous.workbook && state.filename === previous.filename && state.sourcePath === previous.sourcePath) return;
  if (draftTimer !== null) clearTimeout(draftTimer);
  draftTimer = setTimeout(writeDraft, DRAFT_PAUSE_MS);
});
if (typeof window !== 'undefined') {
  window.addEventListener('pagehide', () => draftTimer !== null && writeDraft());
}

/** The selected range of the state, ordered. */
export function selectedRange(state: Pick<SheetsState, 'selection' | 'anchor'>): CellRange {
  const { selection: a, anchor: b } = state;
  return { top: Math.min(a.row, b.row), left: Math.min(a.col, b.col), bottom: Math.max(a.row, b.row), right: Math.max(a.col, b.col) };
}
