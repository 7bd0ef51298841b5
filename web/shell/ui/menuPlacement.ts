// Where a context menu or its submenu goes so that it stays on screen.

export const MENU_EDGE_GAP = 8;

export interface Size {
  width: number;
  height: number;
}

/** At the pointer, moved up and left as needed to stay 8 pixels inside the viewport. */
export function placeMenu(x: number, y: number, menu: Size, viewport: Size): { left: number; top: number } {
  const left = Math.max(MENU_EDGE_GAP, Math.min(x, viewport.width - menu.width - MENU_EDGE_GAP));
  const top = Math.max(MENU_EDGE_GAP, Math.min(y, viewport.height - menu.height - MENU_EDGE_GAP));
  return { left, top };
}

export interface ItemRect {
  left: number;
  right: number;
  top: number;
}

/**
 * A submenu opens to the right of its item, flips to the left when it would
 * come within 8 pixels of the right edge, and moves up when it would come
 * within 8 pixels of the bottom.
 */
export function placeSubmenu(item: ItemRect, menu: Size, viewport: Size): { left: number; top: number; flipped: boolean } {
  const flipped = item.right + menu.width > viewport.width - MENU_EDGE_GAP;
  const left = flipped ? Math.max(MENU_EDGE_GAP, item.left - menu.width) : item.right;
  const top = item.top + menu.height > viewport.height - MENU_EDGE_GAP ? Math.max(MENU_EDGE_GAP, viewport.height - MENU_EDGE_GAP - menu.height) : item.top;
  return { left, top, flipped };
}
