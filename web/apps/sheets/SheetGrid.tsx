// The grid of the active sheet. Only the rows and columns in view (and a few
// around them) are drawn, so that a sheet of 4,096 rows scrolls as lightly
// as one of 50.
import { memo, useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type CSSProperties } from 'react';
import { decodeDriveFileDrag, DRIVE_FILE_DRAG_TYPE } from '../../shell/apps/contracts';
import { openContextMenu, type MenuItem } from '../../shell/ui/ContextMenu';
import { cellKey, columnLetters, parseRangeText, type CellRange } from './cellAddress';
import * as cmd from './commands';
import { filterValues, hiddenRows } from './dataTools';
import { fieldLabel, pivotButtons, pivotRange } from './pivot';
import { FieldPopup } from './PivotPanel';
import { SheetObjects } from './SheetObjects';
import { isImageName } from './sheetImages';
import { sheetReferenceName } from './sheetNames';
import { selectedRange, useSheetsStore, type Move } from './sheetsStore';
import { defaultAlign } from './valueFormats';
import { activeSheet, type Cell, type Sheet } from './workbook';

export const COL_WIDTH = 96;
export const ROW_HEIGHT = 24;
export const HEADER_WIDTH = 44;
export const HEADER_HEIGHT = 24;
/** Rows drawn beyond the view above and below (columns: one each side; sideways scrolling is rarer). */
const OVERSCAN = 4;
const COL_OVERSCAN = 1;

/** Drag type of a row or column header being moved ("row:3", "col:0"). */
const LINE_DRAG_TYPE = 'application/x-sheets-line';

const ARROWS: Record<string, Move> = { ArrowDown: 'down', ArrowUp: 'up', ArrowLeft: 'left', ArrowRight: 'right' };
const STEP: Record<Move, [number, number]> = { down: [1, 0], up: [-1, 0], left: [0, -1], right: [0, 1], none: [0, 0] };

/** A cell's own formatting as inline style; a plain cell has none (its alignment is a class). */
function cellStyle(cell: Cell | undefined): CSSProperties | undefined {
  if (!cell) return undefined;
  let style: CSSProperties | undefined;
  const put = (more: CSSProperties) => (style = { ...style, ...more });
  if (cell.bold) put({ fontWeight: 700 });
  if (cell.italic) put({ fontStyle: 'italic' });
  const lines = [cell.underline || cell.link ? 'underline' : '', cell.strike ? 'line-through' : ''].filter(Boolean);
  if (lines.length) put({ textDecoration: lines.join(' ') });
  if (cell.fontSize) put({ fontSize: cell.fontSize });
  if (cell.color) put({ color: cell.color });
  if (cell.bg) put({ background: cell.bg });
  if (cell.wrap) put({ whiteSpace: 'normal' });
  if (cell.valign) put({ alignItems: cell.valign === 'top' ? 'flex-start' : 'flex-end' });
  const b = cell.borders;
  if (b) {
    const line = '1px solid var(--sheets-cell-text)';
    if (b.top) put({ borderTop: line });
    if (b.right) put({ borderRight: line });
    if (b.bottom) put({ borderBottom: line });
    if (b.left) put({ borderLeft: line });
  }
  return style;
}

interface CellViewProps {
  id: string;
  cell: Cell | undefined;
  shown: string;
  /** Where a merged cell lies; omitted for a cell in a row, which the row lays out. */
  top?: number | undefined;
  left?: number | undefined;
  width?: number | undefined;
  height?: number | undefined;
  /** In a row: the width of the empty cells before this one. */
  gap?: number | undefined;
}

/**
 * One drawn cell; unchanged cells are not drawn again while the grid scrolls.
 * A plain cell is one element whose line box centres its text; wrapped,
 * top- or bottom-aligned and merged cells lay their text out in a box.
 */
const CellView = memo(function CellView({ id, cell, shown, top, left, width, height, gap }: CellViewProps) {
  const merged = width !== undefined;
  const boxed = merged || cell?.wrap || cell?.valign;
  const align = cell?.align ?? defaultAlign(cell, shown);
  return (
    <div
      className={`ow-sheets__cell${align === 'left' ? '' : ` is-${align}`}${boxed ? ' is-boxed' : ''}${cell?.link ? ' is-link' : ''}${merged ? ' is-merged' : ''}${shown.startsWith('#') && cell?.raw.startsWith('=') ? ' is-error' : ''}`}
      style={merged ? { top, left, width, height, ...cellStyle(cell) } : gap ? { marginLeft: gap, ...cellStyle(cell) } : cellStyle(cell)}
      data-cell={id}
    >
      {boxed ? <span>{shown}</span> : shown}
    </div>
  );
});

interface RowViewProps {
  sheet: Sheet;
  display: (r: number, c: number) => string;
  row: number;
  top: number;
  first: number;
  last: number;
  /** Cells a merge draws (its top-left) or hides (the rest): not drawn in their rows. */
  merged: Set<string>;
}

/**
 * One drawn row of cells, moved into place as a whole. It is drawn again only
 * when it shows another row or columns, or when the sheet or its values
 * change (each change gives a new sheet and a new `display`), so scrolling
 * leaves the rows that stay in view alone.
 */
const RowView = memo(function RowView({ sheet, display, row, top, first, last, merged }: RowViewProps) {
  const out: React.ReactNode[] = [];
  // The row lays its cells out side by side from its left edge; an empty
  // stretch before a cell is its left margin.
  let x = 0;
  for (let c = first; c <= last; c++) {
    const key = cellKey(row, c);
    const cell = sheet.cells[key];
    if (!cell || merged.has(key)) continue;
    const left = HEADER_WIDTH + c * COL_WIDTH;
    out.push(<CellView key={c} id={key} cell={cell} shown={display(row, c)} gap={left - x} />);
    x = left + COL_WIDTH;
  }
  return (
    <div className="ow-sheets__row" style={{ transform: `translateY(${top}px)` }}>
      {out}
    </div>
  );
});

/**
 * The formula with a reference put at the caret: it replaces the selected
 * text, or, with no selection, a reference that ends just before the caret.
 */
export function insertReference(text: string, start: number, end: number, reference: string): { text: string; caret: number } {
  let head = text.slice(0, start);
  if (start === end) {
    const trailing = /(?:(?:'[^']*'|[A-Za-z_][A-Za-z0-9_]*)!)?[A-Za-z]+[0-9]+$/.exec(head);
    if (trailing) head = head.slice(0, trailing.index);
  }
  return { text: head + reference + text.slice(end), caret: head.length + reference.length };
}

/** Where rows sit when the filter hides some: visible rows are packed. */
export interface RowLayout {
  count: number;
  /** The row shown at a position. */
  rowAt(index: number): number;
  /** The position of a row (of the next visible one when it is hidden). */
  indexOf(row: number): number;
  hidden: Set<number>;
}

export function rowLayout(rows: number, hidden: Set<number>): RowLayout {
  if (hidden.size === 0) return { count: rows, rowAt: (i) => i, indexOf: (r) => r, hidden };
  const visible: number[] = [];
  const index = new Int32Array(rows + 1);
  for (let r = 0; r < rows; r++) {
    index[r] = visible.length;
    if (!hidden.has(r)) visible.push(r);
  }
  index[rows] = visible.length;
  return { count: visible.length, rowAt: (i) => visible[Math.min(Math.max(i, 0), visible.length - 1)] ?? 0, indexOf: (r) => index[Math.min(Math.max(r, 0), rows)]!, hidden };
}

interface Merge extends CellRange {
  key: string;
}

function mergesOf(sheet: Sheet): Merge[] {
  const out: Merge[] = [];
  for (const m of sheet.merges ?? []) {
    const r = parseRangeText(m);
    if (r) out.push({ ...r, key: m });
  }
  return out;
}

function FilterPopup({ sheet, col, x, y, onClose }: { sheet: Sheet; col: number; x: number; y: number; onClose: () => void }) {
  const result = useSheetsStore((s) => s.result);
  const values = filterValues(sheet, col, (r, c) => result.display(sheet.id, r, c));
  const hidden = new Set(sheet.filter?.excluded?.[String(col)] ?? []);
  const ref = useRef<HTMLDivElement>(null);
  useDismiss(ref, onClose);
  return (
    <div ref={ref} className="ow-sheets__popup" style={{ left: x, top: y }} data-testid="sheets-filter-popup" onMouseDown={(e) => e.stopPropagation()}>
      <div className="ow-sheets__popup-list">
        {values.map((v) => (
          <label key={v}>
            <input
              type="checkbox"
              checked={!hidden.has(v)}
              onChange={(e) => {
                const next = new Set(hidden);
                if (e.target.checked) next.delete(v);
                else next.add(v);
                cmd.setFilterHidden(col, [...next]);
              }}
            />
            {v === '' ? '(Blanks)' : v}
          </label>
        ))}
      </div>
      <div className="ow-sheets__popup-actions">
        <button type="button" onClick={() => cmd.setFilterHidden(col, [])}>Select all</button>
        <button type="button" onClick={() => cmd.setFilterHidden(col, values)}>Clear</button>
        <button type="button" onClick={onClose}>Done</button>
      </div>
    </div>
  );
}

/** Closes a popup of the grid on a press outside it or on Escape. */
function useDismiss(ref: React.RefObject<HTMLElement | null>, onClose: () => void): void {
  useEffect(() => {
    const onPress = (e: PointerEvent) => {
      if (ref.current && !ref.current.contains(e.target as Node)) onClose();
    };
    const onKey = (e: KeyboardEvent) => e.key === 'Escape' && onClose();
    document.addEventListener('pointerdown', onPress, true);
    document.addEventListener('keydown', onKey);
    return () => {
      document.removeEventListener('pointerdown', onPress, true);
      document.removeEventListener('keydown', onKey);
    };
  }, [ref, onClose]);
}

interface PivotMenu {
  pivotId: string;
  field: number;
  area: 'filterFields' | 'rowFields';
  row: number;
  col: number;
}

/** The field popup of a pivot opened from a "▾" on its cells, below that cell. */
function PivotCellPopup({ sheet, menu, top, left, display, onClose }: { sheet: Sheet; menu: PivotMenu; top: number; left: number; display: (r: number, c: number) => string; onClose: () => void }) {
  const ref = useRef<HTMLDivElement>(null);
  useDismiss(ref, onClose);
  const def = sheet.pivots?.find((p) => p.id === menu.pivotId);
  if (!def) return null;
  return (
    <div ref={ref} className="ow-sheets__pivot-anchor" style={{ top, left }} onMouseDown={(e) => e.stopPropagation()}>
      <FieldPopup def={def} field={menu.field} area={menu.area} display={display} onClose={onClose} />
    </div>
  );
}

type Drag =
  | { kind: 'cells'; anchor: { row: number; col: number } }
  | { kind: 'fill'; source: CellRange; target: CellRange | null; request: cmd.FillRequest | null };

export function SheetGrid() {
  const workbook = useSheetsStore((s) => s.workbook);
  const result = useSheetsStore((s) => s.result);
  const selection = useSheetsStore((s) => s.selection);
  const anchor = useSheetsStore((s) => s.anchor);
  const edit = useSheetsStore((s) => s.edit);
  const store = useSheetsStore.getState;
  const sheet = activeSheet(workbook);
  const scroller = useRef<HTMLDivElement>(null);
  const editor = useRef<HTMLInputElement>(null);
  const [view, setView] = useState({ top: 0, left: 0, width: 800, height: 480 });
  const [filterMenu, setFilterMenu] = useState<{ col: number; x: number; y: number } | null>(null);
  const [pivotMenu, setPivotMenu] = useState<PivotMenu | null>(null);
  const closePivotMenu = useCallback(() => setPivotMenu(null), []);
  const [drag, setDrag] = useState<Drag | null>(null);
  const [fillBar, setFillBar] = useState<cmd.FillRequest | null>(null);
  /** A header being dragged, and where its line would land (the header it is over, and which half). */
  const lineDrag = useRef<{ axis: 'row' | 'col'; from: number } | null>(null);
  const [lineDrop, setLineDrop] = useState<{ axis: 'row' | 'col'; at: number; after: boolean } | null>(null);
  const dragRef = useRef<Drag | null>(null);
  dragRef.current = drag;

  const display = useCallback((r: number, c: number) => result.display(sheet.id, r, c), [result, sheet.id]);
  const hidden = useMemo(() => hiddenRows(sheet, display), [sheet, display]);
  const layout = useMemo(() => rowLayout(sheet.rows, hidden), [sheet.rows, hidden]);
  const merges = useMemo(() => mergesOf(sheet), [sheet]);
  const rowTop = (r: number) => HEADER_HEIGHT + layout.indexOf(r) * ROW_HEIGHT;
  const colLeft = (c: number) => HEADER_WIDTH + c * COL_WIDTH;

  // Also the scroll handler: the page sends scroll events at most once an
  // animation frame, before the frame's callbacks, so the grid follows each
  // at once.
  const measure = useCallback(() => {
    const el = scroller.current;
    if (el) setView({ top: el.scrollTop, left: el.scrollLeft, width: el.clientWidth, height: el.clientHeight });
  }, []);

  useLayoutEffect(() => {
    measure();
    const el = scroller.current;
    if (!el || typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(measure);
    observer.observe(el);
    return () => observer.disconnect();
  }, [measure]);

  // Keep the active cell in view when the keyboard moves it.
  useEffect(() => {
    const el = scroller.current;
    if (!el) return;
    const x = colLeft(selection.col);
    const y = rowTop(selection.row);
    if (x - HEADER_WIDTH < el.scrollLeft) el.scrollLeft = x - HEADER_WIDTH;
    else if (x + COL_WIDTH > el.scrollLeft + el.clientWidth) el.scrollLeft = x + COL_WIDTH - el.clientWidth;
    if (y - HEADER_HEIGHT < el.scrollTop) el.scrollTop = y - HEADER_HEIGHT;
    else if (y + ROW_HEIGHT > el.scrollTop + el.clientHeight) el.scrollTop = y + ROW_HEIGHT - el.clientHeight;
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [selection]);

  const inCell = edit !== null && edit.place === 'cell' && edit.sheetId === sheet.id;
  useEffect(() => {
    if (inCell) editor.current?.focus();
  }, [inCell]);

  const focusGrid = () => scroller.current?.focus({ preventScroll: true });

  // Rows are drawn from a pool of row elements, as many as the view can
  // hold with the rows around it; the window of drawn rows always fills the
  // pool (reaching further on the side away from the sheet's edge), so no
  // element is dropped or built while the grid scrolls.
  // The cells' part of the view lies below the column headers and right of the row headers.
  const cellsHeight = Math.max(1, view.height - HEADER_HEIGHT);
  const cellsWidth = Math.max(1, view.width - HEADER_WIDTH);
  const pool = Math.ceil(cellsHeight / ROW_HEIGHT) + 1 + 2 * OVERSCAN;
  const rows = useMemo(() => {
    let first = Math.max(0, Math.floor(view.top / ROW_HEIGHT) - OVERSCAN);
    let last = Math.min(layout.count - 1, Math.ceil((view.top + cellsHeight) / ROW_HEIGHT) - 1 + OVERSCAN);
    if (last - first + 1 < pool) {
      last = Math.min(layout.count - 1, first + pool - 1);
      first = Math.max(0, last - pool + 1);
    }
    return { first, last };
  }, [view.top, cellsHeight, layout.count, pool]);
  const cols = useMemo(() => {
    const first = Math.max(0, Math.floor(view.left / COL_WIDTH) - COL_OVERSCAN);
    const last = Math.min(sheet.cols - 1, Math.ceil((view.left + cellsWidth) / COL_WIDTH) - 1 + COL_OVERSCAN);
    return { first, last };
  }, [view.left, cellsWidth, sheet.cols]);

  /** The cell under a pointer position (clamped into the sheet). */
  const cellAtPoint = (clientX: number, clientY: number) => {
    const el = scroller.current!;
    const box = el.getBoundingClientRect();
    const x = clientX - box.left + el.scrollLeft - HEADER_WIDTH;
    const y = clientY - box.top + el.scrollTop - HEADER_HEIGHT;
    const index = Math.min(Math.max(Math.floor(y / ROW_HEIGHT), 0), layout.count - 1);
    return { row: layout.rowAt(index), col: Math.min(Math.max(Math.floor(x / COL_WIDTH), 0), sheet.cols - 1) };
  };

  const putReference = (row: number, col: number): boolean => {
    const current = store().edit;
    if (!current || !current.text.startsWith('=') || (current.row === row && current.col === col && current.sheetId === sheet.id)) return false;
    const input = editor.current ?? (document.querySelector('[data-testid="sheets-formula-input"]') as HTMLInputElement | null);
    const start = input?.selectionStart ?? current.text.length;
    const end = input?.selectionEnd ?? start;
    const ref = (sheet.id === current.sheetId ? '' : `${sheetReferenceName(sheet.name)}!`) + cellKey(row, col);
    const next = insertReference(current.text, start, end, ref);
    store().setEditText(next.text);
    requestAnimationFrame(() => {
      input?.focus();
      input?.setSelectionRange(next.caret, next.caret);
    });
    return true;
  };

  // Dragging: cells extend the selection; the fill handle marks its target.
  useEffect(() => {
    if (!drag) return;
    const onMove = (e: PointerEvent) => {
      const d = dragRef.current;
      if (!d) return;
      const at = cellAtPoint(e.clientX, e.clientY);
      if (d.kind === 'cells') {
        const s = store();
        if (s.selection.row !== at.row || s.selection.col !== at.col) s.selectRange(d.anchor, at);
        return;
      }
      const down = at.row - d.source.bottom;
      const right = at.col - d.source.right;
      if (down <= 0 && right <= 0) {
        setDrag({ ...d, target: null, request: null });
      } else if (down >= right) {
        setDrag({ ...d, target: { ...d.source, bottom: at.row }, request: { source: d.source, direction: 'down', count: down } });
      } else {
        setDrag({ ...d, target: { ...d.source, right: at.col }, request: { source: d.source, direction: 'right', count: right } });
      }
    };
    const onUp = () => {
      const d = dragRef.current;
      setDrag(null);
      if (d?.kind === 'fill' && d.request) {
        cmd.fill(d.request, 'series');
        setFillBar(d.request);
      }
    };
    window.addEventListener('pointermove', onMove);
    window.addEventListener('pointerup', onUp);
    return () => {
      window.removeEventListener('pointermove', onMove);
      window.removeEventListener('pointerup', onUp);
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [drag?.kind]);

  useEffect(() => {
    setFillBar(null);
    setPivotMenu(null);
  }, [workbook.activeId]);

  // A picture dragged from the Files app lands where it is dropped.
  const onFileDragOver = (e: React.DragEvent) => {
    if (!e.dataTransfer.types.includes(DRIVE_FILE_DRAG_TYPE)) return;
    e.preventDefault();
    e.dataTransfer.dropEffect = 'copy';
  };
  const onFileDrop = (e: React.DragEvent) => {
    const data = e.dataTransfer.getData(DRIVE_FILE_DRAG_TYPE);
    if (!data) return;
    e.preventDefault();
    const ref = decodeDriveFileDrag(data);
    if (!ref || !isImageName(ref.name || ref.path)) {
      store().fail('Only image files can be dropped onto the sheet.');
      return;
    }
    // Without a source the drag means the drive the desktop runs on.
    const given = /"source"\s*:\s*"(local|workspace)"/.test(data);
    const el = scroller.current!;
    const box = el.getBoundingClientRect();
    const at = { x: e.clientX - box.left + el.scrollLeft - HEADER_WIDTH, y: e.clientY - box.top + el.scrollTop - HEADER_HEIGHT };
    void cmd.insertImage(ref.path, given ? ref.source : undefined, at);
  };

  const onGridKey = (e: React.KeyboardEvent) => {
    if (e.target !== scroller.current) return;
    const s = store();
    const arrow = ARROWS[e.key];
    if (arrow) {
      e.preventDefault();
      const [dr, dc] = STEP[arrow];
      s.move(dr, dc, e.shiftKey);
    } else if (e.key === 'Tab') {
      e.preventDefault();
      s.move(0, e.shiftKey ? -1 : 1);
    } else if (e.key === 'Enter' || e.key === 'F2') {
      e.preventDefault();
      const raw = activeSheet(s.workbook).cells[cellKey(s.selection.row, s.selection.col)]?.raw ?? '';
      s.beginEdit(raw, { byTyping: false, place: 'cell' });
    } else if (e.key === 'Delete' || e.key === 'Backspace') {
      e.preventDefault();
      if (s.selectedObject) cmd.deleteObject(s.selectedObject);
      else cmd.clearSelection();
    } else if (e.key.length === 1 && !e.ctrlKey && !e.metaKey && !e.altKey) {
      e.preventDefault();
      s.beginEdit(e.key, { byTyping: true, place: 'cell' });
    }
  };

  const onEditorKey = (e: React.KeyboardEvent<HTMLInputElement>) => {
    const s = store();
    const current = s.edit;
    if (!current) return;
    const arrow = ARROWS[e.key];
    if (e.key === 'Enter') {
      e.preventDefault();
      s.commitEdit(e.shiftKey ? 'up' : 'down');
      focusGrid();
    } else if (e.key === 'Tab') {
      e.preventDefault();
      s.commitEdit(e.shiftKey ? 'left' : 'right');
      focusGrid();
    } else if (e.key === 'Escape') {
      e.preventDefault();
      e.stopPropagation();
      s.cancelEdit();
      focusGrid();
    } else if (arrow && current.byTyping && !current.text.startsWith('=')) {
      e.preventDefault();
      s.commitEdit(arrow);
      focusGrid();
    }
  };

  const cellMenu = (e: React.MouseEvent, row: number, col: number) => {
    const s = store();
    const range = selectedRange(s);
    if (row < range.top || row > range.bottom || col < range.left || col > range.right) s.select({ row, col });
    const noClip = s.clip === null;
    const pivot = cmd.pivotAt(row, col);
    const items: MenuItem[] = [
      { label: 'Cut', action: () => void writeClipboard(cmd.copySelection(true)) },
      { label: 'Copy', action: () => void writeClipboard(cmd.copySelection(false)) },
      { label: 'Paste', action: () => void readClipboard().then((t) => cmd.paste(t)) },
      {
        label: 'Paste Special',
        disabled: noClip,
        submenu: [
          { label: 'Values only', action: () => cmd.paste(null, 'values') },
          { label: 'Formulas only', action: () => cmd.paste(null, 'formulas') },
          { label: 'Formatting only', action: () => cmd.paste(null, 'formatting') },
        ],
      },
      'divider',
      { label: 'Clear Contents', action: cmd.clearContents },
      { label: 'Clear Formatting', action: cmd.clearFormatting },
    ];
    if (pivot) {
      items.push(
        'divider',
        { label: 'Edit pivot table', action: () => store().set({ pivotPanel: pivot.id }) },
        { label: 'Refresh', action: () => cmd.refreshPivots(pivot.id) },
        { label: 'Delete pivot table', danger: true, action: () => cmd.deletePivotsAtCell(row, col) },
      );
    }
    openContextMenu(e, items);
  };

  const colMenu = (e: React.MouseEvent, col: number) =>
    openContextMenu(e, [
      { label: 'Insert column left', action: () => cmd.insertAt('col', col) },
      { label: 'Insert column right', action: () => cmd.insertAt('col', col + 1) },
      { label: 'Delete column', danger: true, disabled: sheet.cols <= 1, action: () => cmd.deleteAt('col', col) },
    ]);
  const rowMenu = (e: React.MouseEvent, row: number) =>
    openContextMenu(e, [
      { label: 'Insert row above', action: () => cmd.insertAt('row', row) },
      { label: 'Insert row below', action: () => cmd.insertAt('row', row + 1) },
      { label: 'Delete row', danger: true, disabled: sheet.rows <= 1, action: () => cmd.deleteAt('row', row) },
    ]);

  // Cells covered by a merge are not drawn; the top-left cell spans the merge
  // and is drawn above the rows, since it reaches into the rows below.
  const { merged, spans } = useMemo(() => {
    const merged = new Set<string>();
    const spans = new Map<string, Merge>();
    for (const m of merges) {
      spans.set(cellKey(m.top, m.left), m);
      for (let r = m.top; r <= m.bottom; r++) for (let c = m.left; c <= m.right; c++) merged.add(cellKey(r, c));
    }
    return { merged, spans };
  }, [merges]);
  const mergeSize = (m: Merge) => {
    let h = 0;
    for (let r = m.top; r <= m.bottom; r++) if (!hidden.has(r)) h += ROW_HEIGHT;
    return { width: (m.right - m.left + 1) * COL_WIDTH, height: h };
  };

  // Rows are keyed by their place in the pool, not by row: while the grid
  // scrolls, the row element that showed a row leaving the view shows one
  // entering it, so the page updates texts and one transform per row
  // instead of building and dropping hundreds of elements a frame. The
  // elements stay in the order of their keys, not of the rows they show
  // (each is moved into place by its transform): put in row order, the
  // elements taken over at one end would be moved to the other, and a moved
  // element has its whole box tree built again.
  const drawn: number[] = [];
  for (let k = 0; k < pool; k++) {
    const i = rows.first + ((k - (rows.first % pool) + pool) % pool);
    if (i <= rows.last) drawn.push(i);
  }
  const rowsOut = drawn.map((i) => (
    <RowView key={i % pool} sheet={sheet} display={display} row={layout.rowAt(i)} top={HEADER_HEIGHT + i * ROW_HEIGHT} first={cols.first} last={cols.last} merged={merged} />
  ));
  const mergesOut: React.ReactNode[] = [];
  const firstRow = layout.rowAt(rows.first);
  for (const m of merges) {
    const index = layout.indexOf(m.top);
    const anchorInView = !hidden.has(m.top) && index >= rows.first && index <= rows.last && m.left >= cols.first && m.left <= cols.last;
    // A merge whose top-left lies above or left of the view still shows.
    const reachesIn = (m.top < firstRow || m.left < cols.first) && m.bottom >= firstRow && m.right >= cols.first;
    if (!anchorInView && !reachesIn) continue;
    const key = cellKey(m.top, m.left);
    const cell = sheet.cells[key];
    const size = mergeSize(m);
    mergesOut.push(
      <CellView key={m.key} id={key} cell={cell} shown={cell ? display(m.top, m.left) : ''} top={rowTop(m.top)} left={colLeft(m.left)} width={size.width} height={size.height} />,
    );
  }

  const range = selectedRange({ selection, anchor });
  const filter = sheet.filter;
  const filterButtons: React.ReactNode[] = [];
  if (filter && !hidden.has(filter.row)) {
    for (let c = Math.max(filter.minCol, cols.first); c <= Math.min(filter.maxCol, cols.last); c++) {
      const active = (filter.excluded?.[String(c)] ?? []).length > 0;
      filterButtons.push(
        <button
          key={`f${c}`}
          type="button"
          className={`ow-sheets__filter-btn${active ? ' is-active' : ''}`}
          style={{ top: rowTop(filter.row) + 3, left: colLeft(c) + COL_WIDTH - 20 }}
          aria-label={`Filter column ${columnLetters(c)}`}
          data-testid={`sheets-filter-${columnLetters(c)}`}
          onMouseDown={(e) => e.stopPropagation()}
          onClick={(e) => {
            const box = scroller.current!.getBoundingClientRect();
            const b = (e.currentTarget as HTMLElement).getBoundingClientRect();
            setFilterMenu({ col: c, x: b.left - box.left + scroller.current!.scrollLeft, y: b.bottom - box.top + scroller.current!.scrollTop + 2 });
          }}
        >
          ▾
        </button>,
      );
    }
  }

  /** Drag and drop of a header onto another of its kind: the line moves before or after it. */
  const headerDrag = (axis: 'row' | 'col', index: number) => {
    const half = (e: React.DragEvent) => {
      const box = (e.currentTarget as HTMLElement).getBoundingClientRect();
      return axis === 'col' ? e.clientX > box.left + box.width / 2 : e.clientY > box.top + box.height / 2;
    };
    return {
      draggable: true,
      onDragStart: (e: React.DragEvent) => {
        lineDrag.current = { axis, from: index };
        e.dataTransfer.effectAllowed = 'move';
        e.dataTransfer.setData(LINE_DRAG_TYPE, `${axis}:${index}`);
      },
      onDragOver: (e: React.DragEvent) => {
        if (lineDrag.current?.axis !== axis) return;
        e.preventDefault();
        e.dataTransfer.dropEffect = 'move';
        const after = half(e);
        if (lineDrop?.at !== index || lineDrop.after !== after || lineDrop.axis !== axis) setLineDrop({ axis, at: index, after });
      },
      onDragLeave: () => setLineDrop((d) => (d?.at === index && d.axis === axis ? null : d)),
      onDrop: (e: React.DragEvent) => {
        const d = lineDrag.current;
        if (d?.axis !== axis) return;
        e.preventDefault();
        lineDrag.current = null;
        setLineDrop(null);
        cmd.moveLineTo(axis, d.from, index + (half(e) ? 1 : 0));
        focusGrid();
      },
      onDragEnd: () => {
        lineDrag.current = null;
        setLineDrop(null);
      },
    };
  };
  const dropClass = (axis: 'row' | 'col', index: number) =>
    lineDrop?.axis === axis && lineDrop.at === index ? (lineDrop.after ? ' is-drop-after' : ' is-drop-before') : '';

  for (const def of sheet.pivots ?? []) {
    const source = pivotRange(def);
    for (const b of pivotButtons(def)) {
      if (hidden.has(b.row) || b.col < cols.first || b.col > cols.last) continue;
      const index = layout.indexOf(b.row);
      if (index < rows.first || index > rows.last) continue;
      const label = source ? fieldLabel(source, def.hasHeader, b.field, display) : '';
      filterButtons.push(
        <button
          key={`p${def.id}:${b.row}:${b.col}`}
          type="button"
          className="ow-sheets__filter-btn"
          style={{ top: rowTop(b.row) + 3, left: colLeft(b.col) + COL_WIDTH - 20 }}
          aria-label={`Options for ${label}`}
          aria-expanded={pivotMenu?.pivotId === def.id && pivotMenu.row === b.row && pivotMenu.col === b.col}
          data-testid={`sheets-pivot-btn-${cellKey(b.row, b.col)}`}
          onMouseDown={(e) => e.stopPropagation()}
          onClick={() => setPivotMenu((m) => (m?.pivotId === def.id && m.row === b.row && m.col === b.col ? null : { pivotId: def.id, ...b }))}
        >
          ▾
        </button>,
      );
    }
  }

  const colHeads: React.ReactNode[] = [];
  for (let c = cols.first; c <= cols.last; c++) {
    colHeads.push(
      <div
        key={c}
        className={`ow-sheets__colhead${c >= range.left && c <= range.right ? ' is-active' : ''}${dropClass('col', c)}`}
        style={{ left: colLeft(c) }}
        data-col-head={columnLetters(c)}
        {...headerDrag('col', c)}
        onMouseDown={(e) => {
          if (e.button !== 0) return;
          e.stopPropagation();
          const s = store();
          const from = e.shiftKey ? s.anchor.col : c;
          s.selectRange({ row: sheet.rows - 1, col: from }, { row: 0, col: c });
          focusGrid();
        }}
        onContextMenu={(e) => colMenu(e, c)}
      >
        {columnLetters(c)}
      </div>,
    );
  }
  const rowHeads: React.ReactNode[] = [];
  for (const i of drawn) {
    const r = layout.rowAt(i);
    rowHeads.push(
      <div
        key={i % pool}
        className={`ow-sheets__rowhead${r >= range.top && r <= range.bottom ? ' is-active' : ''}${dropClass('row', r)}`}
        style={{ top: i * ROW_HEIGHT }}
        data-row-head={r + 1}
        {...headerDrag('row', r)}
        onMouseDown={(e) => {
          if (e.button !== 0) return;
          e.stopPropagation();
          const s = store();
          const from = e.shiftKey ? s.anchor.row : r;
          s.selectRange({ row: from, col: sheet.cols - 1 }, { row: r, col: 0 });
          focusGrid();
        }}
        onContextMenu={(e) => rowMenu(e, r)}
      >
        {r + 1}
      </div>,
    );
  }

  const width = HEADER_WIDTH + sheet.cols * COL_WIDTH;
  const height = HEADER_HEIGHT + layout.count * ROW_HEIGHT;
  const editText = inCell ? edit.text : '';
  const selBox = {
    top: rowTop(range.top),
    left: colLeft(range.left),
    width: (range.right - range.left + 1) * COL_WIDTH,
    height: (layout.indexOf(range.bottom + 1) - layout.indexOf(range.top)) * ROW_HEIGHT || ROW_HEIGHT,
  };
  const activeMerge = spans.get(cellKey(selection.row, selection.col));
  const activeBox = { top: rowTop(selection.row), left: colLeft(selection.col), ...(activeMerge ? mergeSize(activeMerge) : { width: COL_WIDTH, height: ROW_HEIGHT }) };
  const multi = range.bottom > range.top || range.right > range.left;
  const fillTarget = drag?.kind === 'fill' ? drag.target : null;

  return (
    <div className="ow-sheets__gridwrap">
      <div
        ref={scroller}
        className="ow-sheets__grid"
        tabIndex={0}
        role="grid"
        aria-label={`Sheet ${sheet.name}`}
        aria-rowcount={sheet.rows}
        aria-colcount={sheet.cols}
        data-testid="sheets-grid"
        onScroll={measure}
        onKeyDown={onGridKey}
        onDragOver={onFileDragOver}
        onDrop={onFileDrop}
        onMouseDown={(e) => {
          const target = e.target as HTMLElement;
          if (target.closest('.ow-sheets__editor, .ow-sheets__object, .ow-sheets__popup, .ow-sheets__fill-handle')) return;
          const box = e.currentTarget.getBoundingClientRect();
          if (e.clientX - box.left < HEADER_WIDTH && e.clientY - box.top < HEADER_HEIGHT) {
            if (target.closest('.ow-sheets__corner')) {
              store().selectRange({ row: sheet.rows - 1, col: sheet.cols - 1 }, { row: 0, col: 0 });
              focusGrid();
            }
            return;
          }
          if (e.clientX - box.left < HEADER_WIDTH || e.clientY - box.top < HEADER_HEIGHT) return;
          const x = e.clientX - box.left + e.currentTarget.scrollLeft - HEADER_WIDTH;
          const y = e.clientY - box.top + e.currentTarget.scrollTop - HEADER_HEIGHT;
          if (Math.floor(y / ROW_HEIGHT) >= layout.count || Math.floor(x / COL_WIDTH) >= sheet.cols) return;
          const at = cellAtPoint(e.clientX, e.clientY);
          if (e.button === 2) return;
          if (putReference(at.row, at.col)) {
            e.preventDefault();
            return;
          }
          const s = store();
          if (e.shiftKey) s.selectRange(s.anchor, at);
          else s.select(at);
          setFillBar(null);
          focusGrid();
          e.preventDefault();
          setDrag({ kind: 'cells', anchor: e.shiftKey ? s.anchor : at });
        }}
        onContextMenu={(e) => {
          if ((e.target as HTMLElement).closest('.ow-sheets__colhead, .ow-sheets__rowhead, .ow-sheets__object, .ow-sheets__editor')) return;
          const at = cellAtPoint(e.clientX, e.clientY);
          cellMenu(e, at.row, at.col);
        }}
        onDoubleClick={(e) => {
          if ((e.target as HTMLElement).closest('.ow-sheets__editor, .ow-sheets__object, .ow-sheets__colhead, .ow-sheets__rowhead')) return;
          const s = store();
          const raw = activeSheet(s.workbook).cells[cellKey(s.selection.row, s.selection.col)]?.raw ?? '';
          s.beginEdit(raw, { byTyping: false, place: 'cell' });
        }}
      >
        <div className="ow-sheets__canvas" style={{ width, height }}>
          <div className="ow-sheets__colheads" style={{ width }}>
            <div className="ow-sheets__corner" title="Select all" />
            {colHeads}
          </div>
          <div className="ow-sheets__rowheads" style={{ height: height - HEADER_HEIGHT }}>
            {rowHeads}
          </div>
          <div className="ow-sheets__cells">
            <div className="ow-sheets__rows">
              {rowsOut}
              {mergesOut}
            </div>
            {multi && <div className="ow-sheets__range" style={selBox} data-testid="sheets-range" />}
            <div className="ow-sheets__active" style={activeBox} data-testid="sheets-active-cell" />
            {fillTarget && (
              <div
                className="ow-sheets__fill-target"
                style={{
                  top: rowTop(fillTarget.top),
                  left: colLeft(fillTarget.left),
                  width: (fillTarget.right - fillTarget.left + 1) * COL_WIDTH,
                  height: (layout.indexOf(fillTarget.bottom + 1) - layout.indexOf(fillTarget.top)) * ROW_HEIGHT,
                }}
              />
            )}
            {!inCell && (
              <div
                className="ow-sheets__fill-handle"
                data-testid="sheets-fill-handle"
                style={{ top: selBox.top + (multi ? selBox.height : activeBox.height) - 4, left: selBox.left + (multi ? selBox.width : activeBox.width) - 4 }}
                onPointerDown={(e) => {
                  e.preventDefault();
                  e.stopPropagation();
                  setFillBar(null);
                  setDrag({ kind: 'fill', source: selectedRange(store()), target: null, request: null });
                }}
              />
            )}
            {filterButtons}
            <SheetObjects sheet={sheet} display={display} />
            {inCell && (
              <input
                ref={editor}
                className="ow-sheets__editor"
                data-testid="sheets-cell-editor"
                aria-label={`Edit ${cellKey(edit.row, edit.col)}`}
                style={{
                  top: rowTop(edit.row),
                  left: colLeft(edit.col),
                  width: Math.min(Math.max(COL_WIDTH, editText.length * 7 + 16), 640),
                }}
                value={editText}
                spellCheck={false}
                onChange={(e) => store().setEditText(e.target.value)}
                onKeyDown={onEditorKey}
                onBlur={() => {
                  // Leaving the editor commits, except a formula: clicking a
                  // cell then puts its reference into the formula instead.
                  const current = store().edit;
                  if (current && current.place === 'cell' && !current.text.startsWith('=')) store().commitEdit('none');
                }}
              />
            )}
            {pivotMenu && (
              <PivotCellPopup sheet={sheet} menu={pivotMenu} top={rowTop(pivotMenu.row)} left={colLeft(pivotMenu.col)} display={display} onClose={closePivotMenu} />
            )}
            {filterMenu && <FilterPopup sheet={sheet} col={filterMenu.col} x={filterMenu.x} y={filterMenu.y} onClose={() => setFilterMenu(null)} />}
          </div>
        </div>
      </div>
      {fillBar && (
        <div className="ow-sheets__fillbar" role="group" aria-label="Auto-fill" data-testid="sheets-fill-bar">
          <span>Auto-fill:</span>
          <button type="button" onClick={() => { store().undo(); cmd.fill(fillBar, 'series'); }}>Fill series</button>
          <button type="button" onClick={() => { store().undo(); cmd.fill(fillBar, 'copy'); }}>Copy cells</button>
          <button type="button" aria-label="Close" onClick={() => setFillBar(null)}>✕</button>
        </div>
      )}
    </div>
  );
}

export async function writeClipboard(text: string): Promise<void> {
  try {
    await navigator.clipboard?.writeText(text);
  } catch {
    // The internal clipboard still holds the cells.
  }
}

export async function readClipboard(): Promise<string | null> {
  try {
    return (await navigator.clipboard?.readText()) ?? null;
  } catch {
    return null;
  }
}
