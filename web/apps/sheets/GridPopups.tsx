// The popups the grid opens from a "▾" on its cells: a filter's value list
// and a pivot's field menu.
import { useRef } from 'react';
import { cellKey, columnLetters } from './cellAddress';
import * as cmd from './commands';
import { filterValues } from './dataTools';
import { COL_WIDTH, HEADER_HEIGHT, HEADER_WIDTH, ROW_HEIGHT, type RowLayout } from './gridGeometry';
import { fieldLabel, pivotButtons, pivotRange } from './pivot';
import { FieldPopup } from './PivotPanel';
import { useSheetsStore } from './sheetsStore';
import { useDismiss } from './useDismiss';
import type { Sheet } from './workbook';

export function FilterPopup({ sheet, col, x, y, onClose }: { sheet: Sheet; col: number; x: number; y: number; onClose: () => void }) {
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

export interface PivotMenu {
  pivotId: string;
  field: number;
  area: 'filterFields' | 'rowFields';
  row: number;
  col: number;
}

/** The field popup of a pivot opened from a "▾" on its cells, below that cell. */
export function PivotCellPopup({ sheet, menu, top, left, display, onClose }: { sheet: Sheet; menu: PivotMenu; top: number; left: number; display: (r: number, c: number) => string; onClose: () => void }) {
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

/** The "▾" buttons on the filter's header cells and on the pivot tables' field cells that are in view. */
export function GridButtons({
  sheet,
  hidden,
  layout,
  rows,
  cols,
  display,
  scroller,
  pivotMenu,
  onFilterMenu,
  onPivotMenu,
}: {
  sheet: Sheet;
  hidden: Set<number>;
  layout: RowLayout;
  rows: { first: number; last: number };
  cols: { first: number; last: number };
  display: (r: number, c: number) => string;
  scroller: React.RefObject<HTMLDivElement | null>;
  pivotMenu: PivotMenu | null;
  onFilterMenu(menu: { col: number; x: number; y: number }): void;
  onPivotMenu(update: (menu: PivotMenu | null) => PivotMenu | null): void;
}) {
  const rowTop = (r: number) => HEADER_HEIGHT + layout.indexOf(r) * ROW_HEIGHT;
  const colLeft = (c: number) => HEADER_WIDTH + c * COL_WIDTH;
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
            onFilterMenu({ col: c, x: b.left - box.left + scroller.current!.scrollLeft, y: b.bottom - box.top + scroller.current!.scrollTop + 2 });
          }}
        >
          ▾
        </button>,
      );
    }
  }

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
          onClick={() => onPivotMenu((m) => (m?.pivotId === def.id && m.row === b.row && m.col === b.col ? null : { pivotId: def.id, ...b }))}
        >
          ▾
        </button>,
      );
    }
  }

  return <>{filterButtons}</>;
}
