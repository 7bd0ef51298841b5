// The drawn cells of the grid: one row of cells at a time, and a merged cell
// laid out over the rows it spans.
import { memo, type CSSProperties } from 'react';
import { cellKey } from './cellAddress';
import { COL_WIDTH, HEADER_WIDTH } from './gridGeometry';
import { defaultAlign } from './valueFormats';
import type { Cell, Sheet } from './workbook';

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
export const CellView = memo(function CellView({ id, cell, shown, top, left, width, height, gap }: CellViewProps) {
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
export const RowView = memo(function RowView({ sheet, display, row, top, first, last, merged }: RowViewProps) {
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

