// Pressing and dragging on the grid: a press on a cell selects it (with
// Shift, extends from the anchor) and a drag extends the selection; the fill
// handle's drag marks the cells to fill, filled in series on release.
import { useRef, useState, type PointerEvent as ReactPointerEvent } from 'react';
import { usePointerDrag, type DragTravel } from '../../shell/ui/usePointerDrag';
import type { CellRange } from './cellAddress';
import * as cmd from './commands';
import { COL_WIDTH, HEADER_HEIGHT, HEADER_WIDTH, ROW_HEIGHT } from './gridGeometry';
import { selectedRange, useSheetsStore } from './sheetsStore';

type Cell = { row: number; col: number };
type FillDrag = { source: CellRange; target: CellRange | null; request: cmd.FillRequest | null };

const store = useSheetsStore.getState;

/** Presses on these belong to them, not to the cells under them. */
const NOT_CELLS = '.ow-sheets__editor, .ow-sheets__object, .ow-sheets__popup, .ow-sheets__fill-handle, .ow-sheets__filter-btn, .ow-sheets__pivot-anchor';

/** What a press on the grid lands on: the corner, another header, a cell, or nothing of the sheet. */
export function pressTarget(
  e: { target: EventTarget; clientX: number; clientY: number; currentTarget: HTMLElement },
  size: { rows: number; cols: number },
  cellAtPoint: (x: number, y: number) => Cell,
): { kind: 'corner' } | { kind: 'cell'; at: Cell } | null {
  const target = e.target as HTMLElement;
  if (target.closest(NOT_CELLS)) return null;
  const el = e.currentTarget;
  const box = el.getBoundingClientRect();
  if (e.clientX - box.left < HEADER_WIDTH && e.clientY - box.top < HEADER_HEIGHT) return target.closest('.ow-sheets__corner') ? { kind: 'corner' } : null;
  if (e.clientX - box.left < HEADER_WIDTH || e.clientY - box.top < HEADER_HEIGHT) return null;
  const x = e.clientX - box.left + el.scrollLeft - HEADER_WIDTH;
  const y = e.clientY - box.top + el.scrollTop - HEADER_HEIGHT;
  if (Math.floor(y / ROW_HEIGHT) >= size.rows || Math.floor(x / COL_WIDTH) >= size.cols) return null;
  return { kind: 'cell', at: cellAtPoint(e.clientX, e.clientY) };
}

export function useGridDrag(options: {
  size: { rows: number; cols: number };
  cellAtPoint(x: number, y: number): Cell;
  /** Puts the pressed cell's reference into a formula being typed; true when it did. */
  putReference(row: number, col: number): boolean;
  focusGrid(): void;
}) {
  const [fillTarget, setFillTarget] = useState<CellRange | null>(null);
  const [fillBar, setFillBar] = useState<cmd.FillRequest | null>(null);

  // The press is read on mousedown, where it can keep the focus in a formula
  // being typed and start no text selection; the drag that follows is the
  // pointer's. A press that only put a reference into a formula drags nothing.
  const anchorOfPress = useRef<Cell | null>(null);
  const pressCell = (e: React.MouseEvent<HTMLElement>): boolean => {
    const press = pressTarget(e, options.size, options.cellAtPoint);
    if (press?.kind !== 'cell' || e.button === 2) return false;
    const { at } = press;
    e.preventDefault();
    if (options.putReference(at.row, at.col)) return true;
    const s = store();
    anchorOfPress.current = e.shiftKey ? s.anchor : at;
    if (e.shiftKey) s.selectRange(s.anchor, at);
    else s.select(at);
    setFillBar(null);
    options.focusGrid();
    return true;
  };
  const cells = usePointerDrag<true>({
    start(e: ReactPointerEvent<HTMLElement>) {
      anchorOfPress.current = null;
      return pressTarget(e, options.size, options.cellAtPoint)?.kind === 'cell' ? true : null;
    },
    move: (_, travel) => extend(travel),
  });
  const extend = (travel: DragTravel) => {
    const anchor = anchorOfPress.current;
    if (!anchor) return;
    const at = options.cellAtPoint(travel.x, travel.y);
    const s = store();
    if (s.selection.row !== at.row || s.selection.col !== at.col) s.selectRange(anchor, at);
  };

  const mark = (d: FillDrag, travel: DragTravel) => {
    const at = options.cellAtPoint(travel.x, travel.y);
    const down = at.row - d.source.bottom;
    const right = at.col - d.source.right;
    if (down <= 0 && right <= 0) {
      d.target = null;
      d.request = null;
    } else if (down >= right) {
      d.target = { ...d.source, bottom: at.row };
      d.request = { source: d.source, direction: 'down', count: down };
    } else {
      d.target = { ...d.source, right: at.col };
      d.request = { source: d.source, direction: 'right', count: right };
    }
    setFillTarget(d.target);
  };
  const fill = usePointerDrag<FillDrag>({
    start(e) {
      e.preventDefault();
      e.stopPropagation();
      setFillBar(null);
      return { source: selectedRange(store()), target: null, request: null };
    },
    move: mark,
    end(d) {
      setFillTarget(null);
      if (d.request) {
        cmd.fill(d.request, 'series');
        setFillBar(d.request);
      }
    },
    cancel: () => setFillTarget(null),
  });

  return { pressCell, cells, fill, fillTarget, fillBar, setFillBar };
}
