// The grid of the active sheet. Only the rows and columns in view (and a few
// around them) are drawn, so that a sheet of 4,096 rows scrolls as lightly
// as one of 50.
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type CSSProperties } from 'react';
import { cellKey, columnLetters } from './cellAddress';
import { sheetReferenceName } from './sheetNames';
import { useSheetsStore, type Move } from './sheetsStore';
import { defaultAlign } from './valueFormats';
import { activeSheet, type Cell } from './workbook';

export const COL_WIDTH = 96;
export const ROW_HEIGHT = 24;
export const HEADER_WIDTH = 44;
export const HEADER_HEIGHT = 24;
const OVERSCAN = 4;

const ARROWS: Record<string, Move> = { ArrowDown: 'down', ArrowUp: 'up', ArrowLeft: 'left', ArrowRight: 'right' };
const STEP: Record<Move, [number, number]> = { down: [1, 0], up: [-1, 0], left: [0, -1], right: [0, 1], none: [0, 0] };

function cellStyle(cell: Cell | undefined, shown: string): CSSProperties {
  const style: CSSProperties = { textAlign: cell?.align ?? defaultAlign(cell, shown) };
  if (!cell) return style;
  if (cell.bold) style.fontWeight = 700;
  if (cell.italic) style.fontStyle = 'italic';
  const lines = [cell.underline || cell.link ? 'underline' : '', cell.strike ? 'line-through' : ''].filter(Boolean);
  if (lines.length) style.textDecoration = lines.join(' ');
  if (cell.fontSize) style.fontSize = cell.fontSize;
  if (cell.color) style.color = cell.color;
  if (cell.bg) style.background = cell.bg;
  if (cell.wrap) style.whiteSpace = 'normal';
  if (cell.valign) style.alignItems = cell.valign === 'top' ? 'flex-start' : 'flex-end';
  const b = cell.borders;
  if (b) {
    const line = '1px solid var(--sheets-cell-text)';
    if (b.top) style.borderTop = line;
    if (b.right) style.borderRight = line;
    if (b.bottom) style.borderBottom = line;
    if (b.left) style.borderLeft = line;
  }
  return style;
}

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

export function SheetGrid() {
  const workbook = useSheetsStore((s) => s.workbook);
  const result = useSheetsStore((s) => s.result);
  const selection = useSheetsStore((s) => s.selection);
  const edit = useSheetsStore((s) => s.edit);
  const store = useSheetsStore.getState;
  const sheet = activeSheet(workbook);
  const scroller = useRef<HTMLDivElement>(null);
  const editor = useRef<HTMLInputElement>(null);
  const [view, setView] = useState({ top: 0, left: 0, width: 800, height: 480 });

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
    const x = HEADER_WIDTH + selection.col * COL_WIDTH;
    const y = HEADER_HEIGHT + selection.row * ROW_HEIGHT;
    if (x - HEADER_WIDTH < el.scrollLeft) el.scrollLeft = x - HEADER_WIDTH;
    else if (x + COL_WIDTH > el.scrollLeft + el.clientWidth) el.scrollLeft = x + COL_WIDTH - el.clientWidth;
    if (y - HEADER_HEIGHT < el.scrollTop) el.scrollTop = y - HEADER_HEIGHT;
    else if (y + ROW_HEIGHT > el.scrollTop + el.clientHeight) el.scrollTop = y + ROW_HEIGHT - el.clientHeight;
  }, [selection]);

  const inCell = edit !== null && edit.place === 'cell' && edit.sheetId === sheet.id;
  useEffect(() => {
    if (inCell) editor.current?.focus();
  }, [inCell]);

  const focusGrid = () => scroller.current?.focus({ preventScroll: true });

  const rows = useMemo(() => {
    const first = Math.max(0, Math.floor(view.top / ROW_HEIGHT) - OVERSCAN);
    const last = Math.min(sheet.rows - 1, Math.ceil((view.top + view.height) / ROW_HEIGHT) + OVERSCAN);
    return { first, last };
  }, [view.top, view.height, sheet.rows]);
  const cols = useMemo(() => {
    const first = Math.max(0, Math.floor(view.left / COL_WIDTH) - OVERSCAN);
    const last = Math.min(sheet.cols - 1, Math.ceil((view.left + view.width) / COL_WIDTH) + OVERSCAN);
    return { first, last };
  }, [view.left, view.width, sheet.cols]);

  const onCellDown = (row: number, col: number, e: React.MouseEvent) => {
    const current = store().edit;
    if (current && current.text.startsWith('=') && !(current.row === row && current.col === col && current.sheetId === sheet.id)) {
      // Clicking while a formula is typed puts the cell's reference into it.
      e.preventDefault();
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
      return;
    }
    store().select({ row, col });
    focusGrid();
  };

  const onGridKey = (e: React.KeyboardEvent) => {
    if (e.target !== scroller.current) return;
    const s = store();
    const arrow = ARROWS[e.key];
    if (arrow) {
      e.preventDefault();
      const [dr, dc] = STEP[arrow];
      s.move(dr, dc);
    } else if (e.key === 'Tab') {
      e.preventDefault();
      s.move(0, e.shiftKey ? -1 : 1);
    } else if (e.key === 'Enter' || e.key === 'F2') {
      e.preventDefault();
      const raw = activeSheet(s.workbook).cells[cellKey(s.selection.row, s.selection.col)]?.raw ?? '';
      s.beginEdit(raw, { byTyping: false, place: 'cell' });
    } else if (e.key === 'Delete' || e.key === 'Backspace') {
      e.preventDefault();
      s.clearCell();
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

  const cellsOut: React.ReactNode[] = [];
  for (let r = rows.first; r <= rows.last; r++) {
    for (let c = cols.first; c <= cols.last; c++) {
      const cell = sheet.cells[cellKey(r, c)];
      const shown = cell ? result.display(sheet.id, r, c) : '';
      if (!cell) continue;
      cellsOut.push(
        <div
          key={`${r}:${c}`}
          className={`ow-sheets__cell${cell.link ? ' is-link' : ''}${shown.startsWith('#') && cell.raw.startsWith('=') ? ' is-error' : ''}`}
          style={{ top: HEADER_HEIGHT + r * ROW_HEIGHT, left: HEADER_WIDTH + c * COL_WIDTH, ...cellStyle(cell, shown) }}
          data-cell={cellKey(r, c)}
        >
          <span>{shown}</span>
        </div>,
      );
    }
  }

  const colHeads: React.ReactNode[] = [];
  for (let c = cols.first; c <= cols.last; c++) {
    colHeads.push(
      <div key={c} className={`ow-sheets__colhead${c === selection.col ? ' is-active' : ''}`} style={{ left: HEADER_WIDTH + c * COL_WIDTH }}>
        {columnLetters(c)}
      </div>,
    );
  }
  const rowHeads: React.ReactNode[] = [];
  for (let r = rows.first; r <= rows.last; r++) {
    rowHeads.push(
      <div key={r} className={`ow-sheets__rowhead${r === selection.row ? ' is-active' : ''}`} style={{ top: r * ROW_HEIGHT }}>
        {r + 1}
      </div>,
    );
  }

  const width = HEADER_WIDTH + sheet.cols * COL_WIDTH;
  const height = HEADER_HEIGHT + sheet.rows * ROW_HEIGHT;
  const editText = inCell ? edit.text : '';

  return (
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
      onMouseDown={(e) => {
        const target = e.target as HTMLElement;
        if (target.closest('.ow-sheets__editor')) return;
        const box = e.currentTarget.getBoundingClientRect();
        const x = e.clientX - box.left + e.currentTarget.scrollLeft - HEADER_WIDTH;
        const y = e.clientY - box.top + e.currentTarget.scrollTop - HEADER_HEIGHT;
        if (x < 0 || y < 0 || e.clientX - box.left < HEADER_WIDTH || e.clientY - box.top < HEADER_HEIGHT) return;
        const row = Math.floor(y / ROW_HEIGHT);
        const col = Math.floor(x / COL_WIDTH);
        if (row >= sheet.rows || col >= sheet.cols) return;
        onCellDown(row, col, e);
      }}
      onDoubleClick={(e) => {
        if ((e.target as HTMLElement).closest('.ow-sheets__editor')) return;
        const s = store();
        const raw = activeSheet(s.workbook).cells[cellKey(s.selection.row, s.selection.col)]?.raw ?? '';
        s.beginEdit(raw, { byTyping: false, place: 'cell' });
      }}
    >
      <div className="ow-sheets__canvas" style={{ width, height }}>
        <div className="ow-sheets__colheads" style={{ width }}>
          <div className="ow-sheets__corner" />
          {colHeads}
        </div>
        <div className="ow-sheets__rowheads" style={{ height: height - HEADER_HEIGHT }}>
          {rowHeads}
        </div>
        <div className="ow-sheets__cells">
          {cellsOut}
          <div
            className="ow-sheets__active"
            style={{ top: HEADER_HEIGHT + selection.row * ROW_HEIGHT, left: HEADER_WIDTH + selection.col * COL_WIDTH }}
            data-testid="sheets-active-cell"
          />
          {inCell && (
            <input
              ref={editor}
              className="ow-sheets__editor"
              data-testid="sheets-cell-editor"
              aria-label={`Edit ${cellKey(edit.row, edit.col)}`}
              style={{
                top: HEADER_HEIGHT + edit.row * ROW_HEIGHT,
                left: HEADER_WIDTH + edit.col * COL_WIDTH,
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
        </div>
      </div>
    </div>
  );
}
