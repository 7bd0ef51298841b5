// The menu pieces shared by the desktop, the dock and the apps: items with a
// label and an action (danger, disabled, the checked choice of a set, or a
// submenu), dividers, and submenus that open beside their item and stay on
// screen.
import { useLayoutEffect, useRef, useState, type CSSProperties } from 'react';
import { placeSubmenu } from './menuPlacement';
import { DESKTOP_OVERLAY } from './desktopOverlay';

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

export interface MenuListProps {
  items: MenuItem[];
  style?: CSSProperties;
  /** Called before an item's action runs: the menu closes on a choice. */
  onDone: () => void;
  /** Further classes beside `ow-menu`. */
  className?: string;
  testId?: string;
  /** The accessible name; a submenu is named after its item. */
  label?: string;
}

function viewport() {
  return { width: window.innerWidth, height: window.innerHeight };
}

export function MenuList({ items, style, onDone, className, testId, label }: MenuListProps) {
  const [openSub, setOpenSub] = useState<{ index: number; rect: DOMRect } | null>(null);
  return (
    <div
      className={className ? `ow-menu ${className}` : 'ow-menu'}
      role="menu"
      aria-label={label}
      {...DESKTOP_OVERLAY}
      data-testid={testId}
      style={style}
      onContextMenu={(e) => e.preventDefault()}
      onClick={(e) => e.stopPropagation()}
    >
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
      <MenuList items={entry.submenu ?? []} style={pos} onDone={onDone} className="ow-menu--sub" label={entry.label} />
    </div>
  );
}
