// The grid of the active sheet. Only the rows and columns in view (and a few
// around them) are drawn, so that a sheet of 4,096 rows scrolls as lightly
// as one of 50.
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';
import { cellKey } from './cellAddress';
import * as cmd from './commands';
import { hiddenRows } from './dataTools';
import { CellView, RowView } from './GridCells';
import { COL_OVERSCAN, COL_WIDTH, HEADER_HEIGHT, HEADER_WIDTH, mergesOf, OVERSCAN, ROW_HEIGHT, rowLayout, type Merge } from './gridGeometry';
import { ColumnHeads, RowHeads } from './GridHeaders';
import { cellMenu, dropFileOnGrid, editorKeyDown, fileDragOver, gridKeyDown, insertReference } from './gridInput';
import { FilterPopup, GridButtons, PivotCellPopup, type PivotMenu } from './GridPopups';
import { SheetObjects } from './SheetObjects';
import { sheetReferenceName } from './sheetNames';
import { selectedRange, useSheetsStore } from './sheetsStore';
import { pressTarget, useGridDrag } from './useGridDrag';
import { activeSheet } from './workbook';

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

  const { pressCell, cells: cellDrag, fill: fillDrag, fillTarget, fillBar, setFillBar } = useGridDrag({ size: { rows: layout.count, cols: sheet.cols }, cellAtPoint, putReference, focusGrid });

  useEffect(() => {
    setFillBar(null);
    setPivotMenu(null);
  }, [workbook.activeId, setFillBar]);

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
        onKeyDown={(e) => gridKeyDown(e, scroller.current)}
        onDragOver={fileDragOver}
        onDrop={(e) => dropFileOnGrid(e, e.currentTarget)}
        {...cellDrag}
        onMouseDown={(e) => {
          if (pressCell(e)) return;
          if (pressTarget(e, { rows: layout.count, cols: sheet.cols }, cellAtPoint)?.kind === 'corner') {
            store().selectRange({ row: sheet.rows - 1, col: sheet.cols - 1 }, { row: 0, col: 0 });
            focusGrid();
          }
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
            <ColumnHeads sheet={sheet} range={range} first={cols.first} last={cols.last} focusGrid={focusGrid} />
          </div>
          <div className="ow-sheets__rowheads" style={{ height: height - HEADER_HEIGHT }}>
            <RowHeads sheet={sheet} range={range} drawn={drawn} pool={pool} layout={layout} focusGrid={focusGrid} />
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
                {...fillDrag}
              />
            )}
            <GridButtons
              {...{ sheet, hidden, layout, rows, cols, display, scroller, pivotMenu }}
              onFilterMenu={setFilterMenu}
              onPivotMenu={setPivotMenu}
            />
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
                onKeyDown={(e) => editorKeyDown(e, focusGrid)}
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
      {fillBar && <FillBar request={fillBar} onClose={() => setFillBar(null)} />}
    </div>
  );
}

/** After a fill: the same fill again as a series or as copies, in place of the one made. */
function FillBar({ request, onClose }: { request: cmd.FillRequest; onClose(): void }) {
  const redo = (mode: 'series' | 'copy') => {
    useSheetsStore.getState().undo();
    cmd.fill(request, mode);
  };
  return (
    <div className="ow-sheets__fillbar" role="group" aria-label="Auto-fill" data-testid="sheets-fill-bar">
      <span>Auto-fill:</span>
      <button type="button" onClick={() => redo('series')}>Fill series</button>
      <button type="button" onClick={() => redo('copy')}>Copy cells</button>
      <button type="button" aria-label="Close" onClick={onClose}>✕</button>
    </div>
  );
}
