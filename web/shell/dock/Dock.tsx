// The dock: pinned and running apps at one edge of the desktop, reordered by
// dragging, and a drop target for calendar data on the Calendar item.
import { useEffect, useRef, useState, type CSSProperties, type DragEvent, type MouseEvent as ReactMouseEvent } from 'react';
import { getApp, listApps, useInstalledApps } from '../apps/appRegistry';
import { announce, HANDOVER } from '../apps/handover';
import { AppIcon } from '../desktop/AppIcon';
import { openContextMenu, type MenuItem } from '../desktop/ContextMenu';
import { requestDesktopIcon } from '../desktop/desktopIcons';
import { useDesktopUi } from '../desktop/desktopUi';
import { writeString } from '../storage';
import { openApp, useWindowStore } from '../windows/windowStore';
import type { DockPosition } from '../windows/workArea';
import { DOCK_ICON_APPS, dockItems, dropTarget, insertionPoint } from './dockModel';
import { useDockStore } from './dockStore';

export const ICS_DRAG_TYPE = 'application/x-orlinde-ics';
export const MAIL_PREFILL_DRAG_TYPE = 'application/x-orlinde-mail-event-prefill';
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

interface DragState {
  appId: string;
  startX: number;
  startY: number;
  moved: boolean;
  point: number | null;
}

export function Dock() {
  const position = useDockStore((s) => s.position);
  const iconSize = useDockStore((s) => s.iconSize);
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
  const [drag, setDrag] = useState<DragState | null>(null);
  const dragRef = useRef<DragState | null>(null);
  const suppressClick = useRef(false);
  const [dropActive, setDropActive] = useState(false);
  const vertical = position === 'left' || position === 'right';

  const latest = useRef({ items, dockApps, vertical });
  latest.current = { items, dockApps, vertical };

  useEffect(() => {
    if (!drag) return;
    const onMove = (e: MouseEvent) => {
      const d = dragRef.current;
      if (!d) return;
      const moved = d.moved || Math.abs(e.clientX - d.startX) > DRAG_THRESHOLD || Math.abs(e.clientY - d.startY) > DRAG_THRESHOLD;
      if (!moved) return;
      const { items: shown, vertical: v } = latest.current;
      const centres = shown.map((id) => {
        const r = itemRefs.current.get(id)?.getBoundingClientRect();
        return r ? (v ? r.top + r.height / 2 : r.left + r.width / 2) : 0;
      });
      const next = { ...d, moved: true, point: insertionPoint(centres, v ? e.clientY : e.clientX) };
      dragRef.current = next;
      setDrag(next);
    };
    const onUp = () => {
      const d = dragRef.current;
      dragRef.current = null;
      setDrag(null);
      if (!d?.moved || d.point === null) return;
      suppressClick.current = true;
      setTimeout(() => (suppressClick.current = false), 0);
      const { items: shown, dockApps: pinned } = latest.current;
      const move = dropTarget(pinned, shown, d.appId, d.point);
      if (move) useDockStore.getState().reorderDock(move.from, move.to);
    };
    document.addEventListener('mousemove', onMove);
    document.addEventListener('mouseup', onUp);
    return () => {
      document.removeEventListener('mousemove', onMove);
      document.removeEventListener('mouseup', onUp);
    };
  }, [drag !== null]);

  const startDrag = (e: ReactMouseEvent, appId: string) => {
    if (e.button !== 0) return;
    e.preventDefault();
    const d = { appId, startX: e.clientX, startY: e.clientY, moved: false, point: null };
    dragRef.current = d;
    setDrag(d);
  };

  const indicator = (): CSSProperties | null => {
    if (!drag?.moved || drag.point === null || !dockRef.current) return null;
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
        submenu: POSITIONS.map(([p, label]) => ({ label, active: p === position, action: () => useDockStore.getState().setPosition(p) })),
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
              drag?.moved && drag.appId === appId ? 'ow-dock__item--dragged' : '',
              isCalendar && dropActive ? 'ow-dock__item--drop' : '',
            ].filter(Boolean).join(' ')}
            data-testid={`dock-${appId}`}
            aria-label={label}
            draggable={false}
            style={{ width: iconSize, height: iconSize }}
            onMouseDown={(e) => startDrag(e, appId)}
            onDragStart={(e) => e.preventDefault()}
            onClick={() => {
              if (suppressClick.current) return;
              activateApp(appId);
            }}
            onContextMenu={(e) =>
              openContextMenu(e, [
                { label: 'Open', action: () => activateApp(appId) },
                { label: 'Add to Desktop', action: () => requestDesktopIcon(appId, label) },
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
          useDesktopUi.getState().toggleLaunchpad();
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
