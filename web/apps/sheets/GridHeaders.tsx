// The column and row headers: selecting whole lines, their context menus,
// and moving a line by dragging its header onto another.
import { useRef, useState } from 'react';
import { columnLetters, type CellRange } from './cellAddress';
import * as cmd from './commands';
import { COL_WIDTH, HEADER_WIDTH, ROW_HEIGHT, type RowLayout } from './gridGeometry';
import { columnMenu, rowMenu } from './gridInput';
import { useSheetsStore } from './sheetsStore';
import type { Sheet } from './workbook';

/** Drag type of a row or column header being moved ("row:3", "col:0"). */
const LINE_DRAG_TYPE = 'application/x-sheets-line';

const store = useSheetsStore.getState;

/**
 * Drag and drop of a header onto another of its kind: the line moves before
 * or after it. Each kind of header keeps its own drag: a column dropped on a
 * row header does nothing.
 */
function useHeaderDrag(axis: 'row' | 'col', focusGrid: () => void) {
  const lineDrag = useRef<{ axis: 'row' | 'col'; from: number } | null>(null);
  const [lineDrop, setLineDrop] = useState<{ axis: 'row' | 'col'; at: number; after: boolean } | null>(null);
  const headerDrag = (index: number) => {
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
  const dropClass = (index: number) =>
    lineDrop?.axis === axis && lineDrop.at === index ? (lineDrop.after ? ' is-drop-after' : ' is-drop-before') : '';
  return { headerDrag, dropClass };
}

interface HeadsProps {
  sheet: Sheet;
  range: CellRange;
  focusGrid(): void;
}

export function ColumnHeads({ sheet, range, first, last, focusGrid }: HeadsProps & { first: number; last: number }) {
  const { headerDrag, dropClass } = useHeaderDrag('col', focusGrid);
  const colLeft = (c: number) => HEADER_WIDTH + c * COL_WIDTH;
  const colHeads: React.ReactNode[] = [];
  for (let c = first; c <= last; c++) {
    colHeads.push(
      <div
        key={c}
        className={`ow-sheets__colhead${c >= range.left && c <= range.right ? ' is-active' : ''}${dropClass(c)}`}
        style={{ left: colLeft(c) }}
        data-col-head={columnLetters(c)}
        {...headerDrag(c)}
        onMouseDown={(e) => {
          if (e.button !== 0) return;
          e.stopPropagation();
          const s = store();
          const from = e.shiftKey ? s.anchor.col : c;
          s.selectRange({ row: sheet.rows - 1, col: from }, { row: 0, col: c });
          focusGrid();
        }}
        onContextMenu={(e) => columnMenu(e, c, sheet)}
      >
        {columnLetters(c)}
      </div>,
    );
  }
  return <>{colHeads}</>;
}

/** The row headers of the drawn rows, keyed as the rows are (by their place in the pool). */
export function RowHeads({ sheet, range, drawn, pool, layout, focusGrid }: HeadsProps & { drawn: number[]; pool: number; layout: RowLayout }) {
  const { headerDrag, dropClass } = useHeaderDrag('row', focusGrid);
  const rowHeads: React.ReactNode[] = [];
  for (const i of drawn) {
    const r = layout.rowAt(i);
    rowHeads.push(
      <div
        key={i % pool}
        className={`ow-sheets__rowhead${r >= range.top && r <= range.bottom ? ' is-active' : ''}${dropClass(r)}`}
        style={{ top: i * ROW_HEIGHT }}
        data-row-head={r + 1}
        {...headerDrag(r)}
        onMouseDown={(e) => {
          if (e.button !== 0) return;
          e.stopPropagation();
          const s = store();
          const from = e.shiftKey ? s.anchor.row : r;
          s.selectRange({ row: from, col: sheet.cols - 1 }, { row: r, col: 0 });
          focusGrid();
        }}
        onContextMenu={(e) => rowMenu(e, r, sheet)}
      >
        {r + 1}
      </div>,
    );
  }
  return <>{rowHeads}</>;
}
