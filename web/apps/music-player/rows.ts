// The track list draws only the rows in view: every row has the same height,
// so the rows on screen follow from the scroll position alone.

export const ROW_HEIGHT = 32;
export const OVERSCAN = 8;

export interface ListWindow {
  /** The scroller's scroll offset. */
  scrollTop: number;
  /** The scroller's visible height. */
  viewHeight: number;
  /** Where the list starts inside the scroller's content (other content may come first). */
  listTop: number;
}

/** A list's window before the list is laid out, from its scroller as the
 *  last frame left it. Where the list starts is not known yet: taken as the
 *  scroller's top, which at the top of the scroller can only draw more rows
 *  than show, never fewer. The rows around the view are left for later there
 *  (the first draw is what keeps a new view waiting); further down, where a
 *  wrong guess would leave rows empty, they are drawn at once. */
export function firstWindow(scroller: { scrollTop: number; clientHeight: number } | null): ListWindow & { overscan: number } {
  if (!scroller) return { scrollTop: 0, viewHeight: 600, listTop: 0, overscan: OVERSCAN };
  return { scrollTop: scroller.scrollTop, viewHeight: scroller.clientHeight, listTop: 0, overscan: scroller.scrollTop > 0 ? OVERSCAN : 0 };
}

/** The rows to draw, `first` inclusive to `last` exclusive. */
export function visibleRows(win: ListWindow, count: number, rowHeight = ROW_HEIGHT, overscan = OVERSCAN): { first: number; last: number } {
  if (count <= 0 || rowHeight <= 0) return { first: 0, last: 0 };
  const top = win.scrollTop - win.listTop;
  const first = Math.max(0, Math.min(count, Math.floor(top / rowHeight) - overscan));
  const last = Math.max(first, Math.min(count, Math.ceil((top + Math.max(0, win.viewHeight)) / rowHeight) + overscan));
  return { first, last };
}

/** Where a key moves the selected row; null for a key the list does not use. */
export function rowAfterKey(key: string, index: number, count: number, pageRows: number): number | null {
  if (count <= 0) return null;
  const page = Math.max(1, pageRows);
  const from = Math.min(Math.max(index, -1), count - 1);
  let to: number;
  switch (key) {
    case 'ArrowDown': to = from + 1; break;
    case 'ArrowUp': to = from < 0 ? 0 : from - 1; break;
    case 'PageDown': to = from + page; break;
    case 'PageUp': to = from - page; break;
    case 'Home': to = 0; break;
    case 'End': to = count - 1; break;
    default: return null;
  }
  return Math.max(0, Math.min(count - 1, to));
}

/** The scroll offset that brings a row fully into view, or null when it already is. */
export function scrollToShow(row: number, win: ListWindow, rowHeight = ROW_HEIGHT): number | null {
  const top = win.listTop + row * rowHeight;
  if (top < win.scrollTop) return top;
  if (top + rowHeight > win.scrollTop + win.viewHeight) return top + rowHeight - win.viewHeight;
  return null;
}
