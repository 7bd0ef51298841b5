// Context menus shared by the desktop, the dock and the apps: placed at the
// pointer, kept 8 pixels inside the viewport, with dividers and submenus.
import { useEffect, useLayoutEffect, useRef, useState, type CSSProperties, type MouseEvent as ReactMouseEvent } from 'react';
import { create } from 'zustand';
import { placeMenu, placeSubmenu } from './menuPlacement';

export interface MenuEntry {
  label: string;
  action?: () => void;
  danger?: boolean;
  disabled?: boolean;
  /** The current choice of a set: marked with a check. */
  active?: boolean;
  submenu?: MenuItem[];
}

export type MenuItem = MenuEntry | 'divider';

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

function viewport() {
  return { width: window.innerWidth, height: window.innerHeight };
}

function MenuList({ items, style, onDone, submenuOf }: { items: MenuItem[]; style: CSSProperties; onDone: () => void; submenuOf?: string }) {
  const [openSub, setOpenSub] = useState<{ index: number; rect: DOMRect } | null>(null);
  return (
    <div className={`ow-menu${submenuOf ? ' ow-menu--sub' : ''}`} role="menu" aria-label={submenuOf} style={style} onContextMenu={(e) => e.preventDefault()} onClick={(e) => e.stopPropagation()}>
      {items.map((item, i) =>
        item === 'divider' ? (
          <div key={`d${i}`} className="ow-menu__divider" role="separator" />
        ) : (
          <button
            key={item.label}
            type="button"
            role={item.active !== undefined ? 'menuitemradio' : 'menuitem'}
            aria-checked={item.active}
            aria-haspopup={item.submenu ? 'menu' : undefined}
            aria-expanded={item.submenu ? openSub?.index === i : undefined}
            className={`ow-menu__item${item.danger ? ' ow-menu__item--danger' : ''}`}
            disabled={item.disabled}
            onMouseEnter={(e) => setOpenSub(item.submenu ? { index: i, rect: e.currentTarget.getBoundingClientRect() } : null)}
            onClick={(e) => {
              if (item.submenu) {
                setOpenSub({ index: i, rect: e.currentTarget.getBoundingClientRect() });
                return;
              }
              onDone();
              item.action?.();
            }}
          >
            <span className="ow-menu__check">{item.active ? '✓' : ''}</span>
            <span className="ow-menu__label">{item.label}</span>
            {item.submenu && <span className="ow-menu__arrow">▸</span>}
          </button>
        ),
      )}
      {openSub && <Submenu entry={items[openSub.index] as MenuEntry} rect={openSub.rect} onDone={onDone} />}
    </div>
  );
}

function Submenu({ entry, rect, onDone }: { entry: MenuEntry; rect: DOMRect; onDone: () => void }) {
  const ref = useRef<HTMLDivElement>(null);
  const [pos, setPos] = useState<CSSProperties>({ left: rect.right, top: rect.top, visibility: 'hidden' });
  useLayoutEffect(() => {
    const el = ref.current?.firstElementChild as HTMLElement | null;
    if (!el) return;
    const p = placeSubmenu(rect, { width: el.offsetWidth, height: el.offsetHeight }, viewport());
    setPos({ left: p.left, top: p.top });
  }, [rect]);
  return (
    <div ref={ref} style={{ display: 'contents' }}>
      <MenuList items={entry.submenu ?? []} style={pos} onDone={onDone} submenuOf={entry.label} />
    </div>
  );
}

export function ContextMenuLayer() {
  const menu = useContextMenu((s) => s.menu);
  const close = useContextMenu((s) => s.close);
  const ref = useRef<HTMLDivElement>(null);
  const [pos, setPos] = useState<CSSProperties>({ visibility: 'hidden' });

  useLayoutEffect(() => {
    const el = ref.current?.firstElementChild as HTMLElement | null;
    if (!menu || !el) return;
    const p = placeMenu(menu.x, menu.y, { width: el.offsetWidth, height: el.offsetHeight }, viewport());
    setPos({ left: p.left, top: p.top });
  }, [menu]);

  useEffect(() => {
    if (!menu) return;
    const onPress = (e: MouseEvent) => {
      if (!ref.current?.contains(e.target as Node)) close();
    };
    // Installed a tick later, so that the press that opened the menu does not close it.
    const timer = setTimeout(() => {
      document.addEventListener('mousedown', onPress, true);
    }, 0);
    return () => {
      clearTimeout(timer);
      document.removeEventListener('mousedown', onPress, true);
      setPos({ visibility: 'hidden' });
    };
  }, [menu, close]);

  if (!menu) return null;
  return (
    <div ref={ref} key={menu.key} style={{ display: 'contents' }}>
      <MenuList items={menu.items} style={{ left: menu.x, top: menu.y, ...pos }} onDone={close} />
    </div>
  );
}
