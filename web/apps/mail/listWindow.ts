// The message list draws only the rows in and near its viewport; every row
// has the same height, so the window follows from the scroll position alone.

export interface RowWindow {
  start: number;
  end: number;
}

/** Rows [start, end) to draw, with `overscan` rows beyond each edge of the viewport. */
export function rowWindow(scrollTop: number, viewport: number, rowHeight: number, count: number, overscan = 8): RowWindow {
  if (count === 0) return { start: 0, end: 0 };
  if (rowHeight <= 0 || viewport <= 0) return { start: 0, end: Math.min(count, overscan * 3) };
  const first = Math.floor(Math.max(0, scrollTop) / rowHeight);
  const start = Math.max(0, Math.min(count - 1, first) - overscan);
  const end = Math.min(count, first + Math.ceil(viewport / rowHeight) + 1 + overscan);
  return { start, end };
}

/** The scroll position that brings a row fully into view, or null when it already is. */
export function scrollToShow(index: number, scrollTop: number, viewport: number, rowHeight: number): number | null {
  const top = index * rowHeight;
  if (top < scrollTop) return top;
  if (top + rowHeight > scrollTop + viewport) return top + rowHeight - viewport;
  return null;
}

/**
 * Whether the drawn window still holds the rows a viewport needs: its visible
 * rows and `margin` rows beyond each edge. While it does, scrolling draws
 * nothing new, so the window moves in steps of several rows, not row by row.
 */
export function windowHolds(drawn: RowWindow, scrollTop: number, viewport: number, rowHeight: number, count: number, margin = 2): boolean {
  const needed = rowWindow(scrollTop, viewport, rowHeight, count, margin);
  return drawn.start <= needed.start && needed.end <= drawn.end;
}

/** How many lines each row shows: every row is as tall as the tallest kind the list holds. */
export type RowKind = 'compact' | 'three' | 'full';

/** The rows' height in CSS pixels for each kind; the list sets it on its style, so nothing is measured to learn it. */
export const ROW_HEIGHTS: Readonly<Record<RowKind, number>> = { compact: 56, three: 76, full: 96 };

export function rowKind(withTags: boolean, withSnippets: boolean): RowKind {
  return withTags && withSnippets ? 'full' : withTags || withSnippets ? 'three' : 'compact';
}

export interface ListView {
  top: number;
  viewport: number;
  rowHeight: number;
}

/**
 * The view to draw after a new reading of the list's geometry: the current
 * one (no render) while its drawn window still holds what the new view
 * needs, else the new one. A change of row height always draws again.
 */
export function nextView(current: ListView, next: ListView, count: number): ListView {
  if (current.rowHeight !== next.rowHeight) return next;
  const drawn = rowWindow(current.top, current.viewport, current.rowHeight, count);
  return windowHolds(drawn, next.top, next.viewport, next.rowHeight, count) ? current : next;
}
