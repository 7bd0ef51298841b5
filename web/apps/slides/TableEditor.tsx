// A table on the editing canvas: cells picked by click and Shift+click,
// edited in place, copied and pasted as tab-separated text, and columns
// resized by the handles on their inner borders.
import { useEffect, useRef, useState, type ClipboardEvent, type KeyboardEvent, type PointerEvent as ReactPointerEvent } from 'react';
import { usePointerDrag, type DragTravel } from '../../shell/ui/usePointerDrag';
import type { SlideElement, TableElement } from './model';
import type { StageGeometry } from './geometry';
import { TableGrid } from './SlideElements';
import { useSlidesStore } from './slidesStore';
import { clearRangeText, normalRange, pasteTsv, rangeToTsv, resizeColumn, setCellText } from './tableOps';

const store = useSlidesStore.getState;

function updateTable(id: string, f: (t: TableElement) => TableElement): void {
  store().updateElement(id, (el) => (el.type === 'table' ? f(el) : el) as SlideElement);
}

/** The handle on a column's right border: dragging it gives the column the width up to the pointer. */
function ColumnHandle({ el, col, left, geometry }: { el: TableElement; col: number; left: number; geometry: StageGeometry }) {
  const { scale } = geometry;
  // The shares are taken from the press; the neighbour takes what the column gives up.
  const resize = (start: number[], travel: DragTravel) => {
    const p = geometry.toCanvas(travel.x, travel.y);
    updateTable(el.id, (t) => ({ ...t, colFractions: resizeColumn(start, col, (p.x - t.x) / t.w) }));
  };
  const drag = usePointerDrag<number[]>({
    start(e) {
      e.stopPropagation();
      e.preventDefault();
      return el.colFractions;
    },
    move: resize,
  });
  return (
    <div
      className="ow-slides__col-handle"
      data-testid="slides-column-handle"
      role="separator"
      aria-orientation="vertical"
      aria-label={`Column ${col + 1} width`}
      style={{ left: `calc(${left * 100}% - ${4 / scale}px)`, width: 8 / scale }}
      {...drag}
    />
  );
}

function CellEditor({ initial, onCommit, onCancel }: { initial: string; onCommit(text: string): void; onCancel(): void }) {
  const [value, setValue] = useState(initial);
  const done = useRef(false);
  const ref = useRef<HTMLTextAreaElement>(null);
  useEffect(() => {
    const el = ref.current;
    if (!el) return;
    el.focus();
    el.setSelectionRange(el.value.length, el.value.length);
  }, []);
  const finish = (commit: boolean) => {
    if (done.current) return;
    done.current = true;
    if (commit) onCommit(value);
    else onCancel();
  };
  return (
    <textarea
      ref={ref}
      className="ow-slides__cell-editor"
      data-testid="slides-cell-editor"
      aria-label="Cell text"
      value={value}
      rows={Math.max(1, value.split('\n').length)}
      onChange={(e) => setValue(e.target.value)}
      onPointerDown={(e) => e.stopPropagation()}
      onKeyDown={(e) => {
        e.stopPropagation();
        if (e.key === 'Enter' && !e.shiftKey) {
          e.preventDefault();
          finish(true);
        } else if (e.key === 'Escape') {
          e.preventDefault();
          finish(false);
        }
      }}
      onBlur={() => finish(true)}
    />
  );
}

export function EditableTable({ el, selected, geometry }: { el: TableElement; selected: boolean; geometry: StageGeometry }) {
  const selection = useSlidesStore((s) => (s.tableSelection?.tableId === el.id ? s.tableSelection.range : null));
  const [editing, setEditing] = useState<{ r: number; c: number } | null>(null);
  const wrapper = useRef<HTMLDivElement>(null);
  const range = selection ? normalRange(selection) : null;

  const focusWrapper = () => wrapper.current?.focus({ preventScroll: true });

  const onCellDown = (e: ReactPointerEvent) => {
    const td = (e.target as HTMLElement).closest('td');
    const at = td?.getAttribute('data-cell')?.split(',').map(Number);
    if (!at || editing) return;
    const [r, c] = at as [number, number];
    e.preventDefault();
    focusWrapper();
    const anchor = e.shiftKey && selection ? { r0: selection.r0, c0: selection.c0 } : { r0: r, c0: c };
    store().selectCells({ tableId: el.id, range: { ...anchor, r1: r, c1: c } });
  };

  const onDoubleClick = (e: React.MouseEvent) => {
    const td = (e.target as HTMLElement).closest('td');
    const at = td?.getAttribute('data-cell')?.split(',').map(Number);
    if (!at) return;
    e.stopPropagation();
    const [r, c] = at as [number, number];
    store().selectCells({ tableId: el.id, range: { r0: r, c0: c, r1: r, c1: c } });
    setEditing({ r, c });
  };

  const onKeyDown = (e: KeyboardEvent) => {
    if (!selection || editing) return;
    if (e.key === 'Delete' || e.key === 'Backspace') {
      e.preventDefault();
      e.stopPropagation();
      updateTable(el.id, (t) => clearRangeText(t, selection));
    } else if (e.key === 'Escape') {
      e.preventDefault();
      e.stopPropagation();
      store().selectCells(null);
      store().select(el.id);
    } else if (e.key === 'Enter' && range) {
      e.preventDefault();
      e.stopPropagation();
      setEditing({ r: range.top, c: range.left });
    }
  };

  const onCopy = (e: ClipboardEvent) => {
    if (!selection || editing) return;
    e.preventDefault();
    e.clipboardData.setData('text/plain', rangeToTsv(el, selection));
  };

  const onPaste = (e: ClipboardEvent) => {
    if (!range || editing) return;
    e.preventDefault();
    const text = e.clipboardData.getData('text/plain');
    updateTable(el.id, (t) => pasteTsv(t, range.top, range.left, text));
  };

  const inRange = (r: number, c: number) => range !== null && r >= range.top && r <= range.bottom && c >= range.left && c <= range.right;
  let left = 0;
  const handles = selected
    ? el.colFractions.slice(0, -1).map((f, i) => {
        left += f;
        return (
          <ColumnHandle key={i} el={el} col={i} left={left} geometry={geometry} />
        );
      })
    : null;

  return (
    <div
      ref={wrapper}
      className="ow-slides__table-wrap"
      tabIndex={-1}
      data-testid="slides-table"
      onPointerDown={onCellDown}
      onDoubleClick={onDoubleClick}
      onKeyDown={onKeyDown}
      onCopy={onCopy}
      onPaste={onPaste}
    >
      <TableGrid
        el={el}
        cellClass={(r, c) => (inRange(r, c) ? 'is-in-range' : undefined)}
        renderCell={(r, c, text) =>
            editing && editing.r === r && editing.c === c ? (
              <CellEditor
                initial={text}
                onCommit={(value) => {
                  setEditing(null);
                  if (value !== text) updateTable(el.id, (t) => setCellText(t, r, c, value));
                  focusWrapper();
                }}
                onCancel={() => {
                  setEditing(null);
                  focusWrapper();
                }}
              />
            ) : (
              text
            )
        }
      />
      {handles}
    </div>
  );
}
