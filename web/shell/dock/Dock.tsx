// The dock: pinned and running apps at one edge of the desktop, reordered by
// dragging, and a drop target for calendar data on the Calendar item.
import { useRef, useState, type CSSProperties, type DragEvent, type MouseEvent as ReactMouseEvent } from 'react';
import { getApp, listApps, useInstalledApps } from '../apps/appRegistry';
import { ICS_DRAG_TYPE, MAIL_PREFILL_DRAG_TYPE } from '../apps/contracts';
import { announce, HANDOVER } from '../apps/handover';
import { writeString } from '../storage';
import { AppIcon } from '../ui/AppIcon';
import { openContextMenu, type MenuItem } from '../ui/ContextMenu';
import { usePointerDrag, type DragTravel } from '../ui/usePointerDrag';
import { openApp, useWindowStore } from '../windows/windowStore';
import { useDockPlacement } from '../workArea/dockPlacement';
import type { DockPosition } from '../workArea/workArea';
import { DOCK_ICON_APPS, dockItems, dropTarget, insertionPoint } from './dockModel';
import { useDockStore } from './dockStore';

const DRAG_THRESHOLD = 4;
const POSITIONS: Array<[DockPosition, string]> = [['bottom', 'Bottom'], ['top', 'Top'], ['left', 'Left'], ['right', 'Right']];

function parseObject(text: string): Record<string, unknown> | null {
  try {
    const v: unknown = JSON.parse(text);
    return typeof v === 'object' && v !== null && !Array.isArray(v) ? (v as Record<string, unknown>) : null;
  } catch {
    return null;
  }
}

/** Calendar data dropped on the Calendar item: a prefill from Mail, else an ICS import. */
export function dropCalendarData(data: { prefill: string; ics: string }): boolean {
  const prefill = data.prefill ? parseObject(data.prefill) : null;
  const channel = prefill && typeof prefill.summary === 'string' ? HANDOVER.calendarMailPrefill : null;
  const ics = channel ? null : data.ics ? parseObject(data.ics) : null;
  const value = channel ? prefill : ics && typeof ics.ics === 'string' ? ics : null;
  const target = channel ?? (value ? HANDOVER.calendarIcsImport : null);
  if (!target || !value) return false;
  writeString(target.key, JSON.stringify(value));
  openApp(target.appId);
  announce(target.event, value);
  return true;
}

function activateApp(appId: string): void {
  const s = useWindowStore.getState();
  const elsewhere = s.windows.find((w) => w.appId === appId && !w.minimized && w.workspaceId !== s.activeWorkspaceId);
  if (elsewhere) {
    s.switchWorkspace(elsewhere.workspaceId);
    s.focusWindow(elsewhere.id);
    return;
  }
  openApp(appId);
}

function dockStyle(position: DockPosition, iconSize: number): CSSProperties {
  const thickness = iconSize + 24;
  switch (position) {
    case 'bottom':
      return { bottom: 8, left: '50%', transform: 'translateX(-50%)', height: thickness, padding: '0 16px' };
    case 'top':
      return { top: 28 + 8, left: '50%', transform: 'translateX(-50%)', height: thickness, padding: '0 16px' };
    case 'left':
      return { left: 8, top: '50%', transform: 'translateY(-50%)', width: thickness, padding: '16px 0' };
    case 'right':
      return { right: 8, top: '50%', transform: 'translateY(-50%)', width: thickness, padding: '16px 0' };
  }
}

export interface DockProps {
  onToggleLaunchpad: () => void;
  /** "Add to Desktop" on an item. */
  onAddToDesktop: (appId: string, label: string) => void;
}

export function Dock({ onToggleLaunchpad, onAddToDesktop }: DockProps) {
  const position = useDockPlacement((s) => s.position);
  const iconSize = useDockPlacement((s) => s.iconSize);
  const dockApps = useDockStore((s) => s.dockApps);
  const hiddenApps = useDockStore((s) => s.hiddenApps);
  const installed = useInstalledApps((s) => s.installed);
  const windows = useWindowStore((s) => s.windows);
  useWindowStore((s) => s.blockedAppIds);
  useWindowStore((s) => s.deploymentHiddenAppIds);
  const blocked = new Set(useWindowStore.getState().getEffectiveBlockedAppIds());
  const items = dockItems(dockApps, hiddenApps, installed.map((a) => a.id), blocked);
  const running = new Set(windows.map((w) => w.appId));

  const itemRefs = useRef(new Map<string, HTMLElement>());
  const dockRef = useRef<HTMLDivElement>(null);
  const [drag, setDrag] = useState<{ appId: string; point: number } | null>(null);
  const [dropActive, setDropActive] = useState(false);
  const vertical = position === 'left' || position === 'right';

  const pointAt = (travel: DragTravel) => {
    const centres = items.map((id) => {
      const r = itemRefs.current.get(id)?.getBoundingClientRect();
      return r ? (vertical ? r.top + r.height / 2 : r.left + r.width / 2) : 0;
    });
    return insertionPoint(centres, vertical ? travel.y : travel.x);
  };
  const reorderGesture = usePointerDrag<{ appId: string }>({
    threshold: DRAG_THRESHOLD,
    start: (e) => {
      const appId = e.currentTarget.dataset.appId;
      return appId ? { appId } : null;
    },
    move: ({ appId }, travel) => setDrag({ appId, point: pointAt(travel) }),
    end: ({ appId }, travel, moved) => {
      setDrag(null);
      if (!moved) return;
      const move = dropTarget(dockApps, items, appId, pointAt(travel));
      if (move) useDockStore.getState().reorderDock(move.from, move.to);
    },
    cancel: () => setDrag(null),
  });

  const indicator = (): CSSProperties | null => {
    if (!drag || !dockRef.current) return null;
    const dockRect = dockRef.current.getBoundingClientRect();
    const before = items[drag.point];
    const last = items[items.length - 1];
    const r = itemRefs.current.get((before ?? last)!)?.getBoundingClientRect();
    if (!r) return null;
    const length = iconSize * 0.6;
    if (vertical) {
      const y = before ? r.top - 4 : r.bottom + 4;
      return { top: y - dockRect.top - 1, left: (dockRect.width - length) / 2, width: length, height: 2 };
    }
    const x = before ? r.left - 4 : r.right + 4;
    return { left: x - dockRect.left - 1, top: (dockRect.height - length) / 2, width: 2, height: length };
  };
  const line = indicator();

  const backgroundMenu = (e: ReactMouseEvent) => {
    const addable = listApps().filter((a) => DOCK_ICON_APPS.includes(a.id) && !dockApps.includes(a.id) && !blocked.has(a.id));
    const items: MenuItem[] = [
      {
        label: 'Add to Dock',
        disabled: addable.length === 0,
        submenu: addable.map((a) => ({ label: a.title, action: () => useDockStore.getState().addToDock(a.id) })),
      },
      'divider',
      {
        label: 'Dock Position',
        submenu: POSITIONS.map(([p, label]) => ({ label, active: p === position, action: () => useDockPlacement.getState().setPosition(p) })),
      },
      'divider',
      { label: 'Reset dock to default', action: () => useDockStore.getState().resetDock() },
    ];
    openContextMenu(e, items);
  };

  const calendarDrop = {
    onDragEnter: (e: DragEvent) => acceptCalendarDrag(e),
    onDragOver: (e: DragEvent) => acceptCalendarDrag(e),
    onDragLeave: () => setDropActive(false),
    onDrop: (e: DragEvent) => {
      setDropActive(false);
      if (!hasCalendarData(e)) return;
      e.preventDefault();
      dropCalendarData({ prefill: e.dataTransfer.getData(MAIL_PREFILL_DRAG_TYPE), ics: e.dataTransfer.getData(ICS_DRAG_TYPE) });
    },
  };
  function acceptCalendarDrag(e: DragEvent) {
    if (!hasCalendarData(e)) return;
    e.preventDefault();
    e.dataTransfer.dropEffect = 'copy';
    setDropActive(true);
  }

  return (
    <div
      ref={dockRef}
      className={`ow-dock ow-dock--${position}`}
      data-testid="dock"
      data-position={position}
      style={dockStyle(position, iconSize)}
      onContextMenu={backgroundMenu}
    >
      {items.map((appId) => {
        const app = getApp(appId);
        const label = app?.title ?? appId;
        const isCalendar = appId === 'calendar';
        return (
          <button
            key={appId}
            type="button"
            ref={(el) => {
              if (el) itemRefs.current.set(appId, el);
              else itemRefs.current.delete(appId);
            }}
            className={[
              'ow-dock__item',
              drag?.appId === appId ? 'ow-dock__item--dragged' : '',
              isCalendar && dropActive ? 'ow-dock__item--drop' : '',
            ].filter(Boolean).join(' ')}
            data-testid={`dock-${appId}`}
            data-app-id={appId}
            aria-label={label}
            draggable={false}
            style={{ width: iconSize, height: iconSize }}
            {...reorderGesture}
            onDragStart={(e) => e.preventDefault()}
            onClick={() => activateApp(appId)}
            onContextMenu={(e) =>
              openContextMenu(e, [
                { label: 'Open', action: () => activateApp(appId) },
                { label: 'Add to Desktop', action: () => onAddToDesktop(appId, label) },
                'divider',
                { label: 'Remove from Dock', danger: true, action: () => useDockStore.getState().removeFromDock(appId) },
              ])
            }
            {...(isCalendar ? calendarDrop : {})}
          >
            <span className="ow-dock__icon">
              <AppIcon appId={appId} size={iconSize} />
            </span>
            <span className="ow-dock__tooltip" role="tooltip" style={tooltipStyle(position, iconSize)}>
              {label}
            </span>
            {running.has(appId) && <span className="ow-dock__dot" data-testid={`dock-running-${appId}`} />}
          </button>
        );
      })}
      <div className="ow-dock__divider" />
      <button
        type="button"
        className="ow-dock__item ow-dock__launchpad"
        data-testid="launcher-toggle"
        aria-label="Launchpad"
        style={{ width: iconSize, height: iconSize }}
        onClick={(e) => {
          e.stopPropagation();
          onToggleLaunchpad();
        }}
        onContextMenu={(e) => {
          e.preventDefault();
          e.stopPropagation();
        }}
      >
        <span className="ow-dock__icon">
          <svg width={iconSize} height={iconSize} viewBox="0 0 32 32" aria-hidden="true">
            <rect width="32" height="32" rx="7" fill="#475569" />
            {[9, 16, 23].flatMap((x) => [9, 16, 23].map((y) => <circle key={`${x}-${y}`} cx={x} cy={y} r="2.2" fill="#fff" />))}
          </svg>
        </span>
        <span className="ow-dock__tooltip" role="tooltip" style={tooltipStyle(position, iconSize)}>
          Launchpad
        </span>
      </button>
      {line && <div className="ow-dock__insert" data-testid="dock-insert" style={line} />}
    </div>
  );
}

function hasCalendarData(e: DragEvent): boolean {
  const types = Array.from(e.dataTransfer?.types ?? []);
  return types.includes(ICS_DRAG_TYPE) || types.includes(MAIL_PREFILL_DRAG_TYPE);
}

function tooltipStyle(position: DockPosition, iconSize: number): CSSProperties {
  const offset = iconSize + 16;
  switch (position) {
    case 'bottom':
      return { bottom: offset, left: '50%', transform: 'translateX(-50%)' };
    case 'top':
      return { top: offset, left: '50%', transform: 'translateX(-50%)' };
    case 'left':
      return { left: offset, top: '50%', transform: 'translateY(-50%)' };
    case 'right':
      return { right: offset, top: '50%', transform: 'translateY(-50%)' };
  }
}
