// Context menus: one at a time, placed at the pointer and kept 8 pixels inside
// the viewport; a press outside or Escape closes it.
import { useLayoutEffect, useRef, useState, type CSSProperties, type MouseEvent as ReactMouseEvent } from 'react';
import { create } from 'zustand';
import { placeMenu } from './menuPlacement';
import { MenuList, type MenuItem } from './menus';
import { useEscapeToClose } from './useEscapeToClose';
import { usePressOutside } from './usePressOutside';

export type { MenuEntry, MenuItem } from './menus';

interface MenuState {
  menu: { x: number; y: number; items: MenuItem[]; key: number } | null;
  open(x: number, y: number, items: MenuItem[]): void;
  close(): void;
}

export const useContextMenu = create<MenuState>((set, get) => ({
  menu: null,
  open: (x, y, items) => set({ menu: { x, y, items, key: (get().menu?.key ?? 0) + 1 } }),
  close: () => set({ menu: null }),
}));

/** Opens a menu at the pointer of a context-menu event. */
export function openContextMenu(e: ReactMouseEvent | MouseEvent, items: MenuItem[]): void {
  e.preventDefault();
  e.stopPropagation();
  useContextMenu.getState().open(e.clientX, e.clientY, items);
}

/** Where the open context menu shows; the desktop renders it once. */
export function ContextMenuLayer() {
  const menu = useContextMenu((s) => s.menu);
  const close = useContextMenu((s) => s.close);
  const ref = useRef<HTMLDivElement>(null);
  const [pos, setPos] = useState<CSSProperties>({ visibility: 'hidden' });

  useLayoutEffect(() => {
    const el = ref.current?.firstElementChild as HTMLElement | null;
    if (!menu || !el) return;
    const p = placeMenu(menu.x, menu.y, { width: el.offsetWidth, height: el.offsetHeight }, { width: window.innerWidth, height: window.innerHeight });
    setPos({ left: p.left, top: p.top });
    return () => setPos({ visibility: 'hidden' });
  }, [menu]);
  usePressOutside(ref, close, { enabled: menu !== null });
  useEscapeToClose(close, menu !== null);

  if (!menu) return null;
  return (
    <div ref={ref} key={menu.key} style={{ display: 'contents' }}>
      <MenuList items={menu.items} style={{ left: menu.x, top: menu.y, ...pos }} onDone={close} />
    </div>
  );
}
