// Moving a window by its title bar. The frame follows the pointer directly
// (once per animation frame); the store learns the result once, on release.
import { useCallback, useRef, type PointerEvent as ReactPointerEvent, type RefObject } from 'react';
import { announceLayoutChanged, announceSnapPreview } from './windowEvents';
import { clampDropPosition, snapZoneAt } from './windowModel';
import { useWindowStore, type WindowRecord } from './windowStore';
import { currentViewport, TOP_BAR_HEIGHT, type SnapSide } from './workArea';

/** Pointer travel (either axis) before a press becomes a drag. */
export const DRAG_THRESHOLD = 3;

interface DragSession {
  pointerId: number;
  startX: number;
  startY: number;
  originX: number;
  originY: number;
  moving: boolean;
  zone: SnapSide | null;
  offsetX: number;
  offsetY: number;
  frame: number | null;
}

export function useWindowDrag(record: WindowRecord, frameRef: RefObject<HTMLElement | null>) {
  const session = useRef<DragSession | null>(null);
  const recordRef = useRef(record);
  recordRef.current = record;

  const paint = useCallback(() => {
    const s = session.current;
    const el = frameRef.current;
    if (!s) return;
    s.frame = null;
    if (el) el.style.transform = `translate(${s.offsetX}px, ${s.offsetY}px)`;
    announceLayoutChanged(recordRef.current.id);
  }, [frameRef]);

  const onPointerDown = useCallback(
    (e: ReactPointerEvent<HTMLElement>) => {
      const w = recordRef.current;
      if (e.button !== 0 || w.maximized) return;
      if ((e.target as HTMLElement).closest('[data-window-button]')) return;
      const store = useWindowStore.getState();
      if (store.activeWindowId !== w.id) store.focusWindow(w.id);
      e.currentTarget.setPointerCapture?.(e.pointerId);
      session.current = {
        pointerId: e.pointerId,
        startX: e.clientX,
        startY: e.clientY,
        originX: w.x,
        originY: w.y,
        moving: false,
        zone: null,
        offsetX: 0,
        offsetY: 0,
        frame: null,
      };
    },
    [],
  );

  const onPointerMove = useCallback(
    (e: ReactPointerEvent<HTMLElement>) => {
      const s = session.current;
      if (!s || e.pointerId !== s.pointerId) return;
      const dx = e.clientX - s.startX;
      const dy = e.clientY - s.startY;
      if (!s.moving) {
        if (Math.abs(dx) < DRAG_THRESHOLD && Math.abs(dy) < DRAG_THRESHOLD) return;
        s.moving = true;
      }
      s.offsetX = dx;
      s.offsetY = Math.max(TOP_BAR_HEIGHT, s.originY + dy) - s.originY;
      const zone = snapZoneAt(e.clientX, currentViewport());
      if (zone !== s.zone) {
        s.zone = zone;
        announceSnapPreview(zone);
      }
      if (s.frame === null) s.frame = requestAnimationFrame(paint);
    },
    [paint],
  );

  const finish = useCallback((e: ReactPointerEvent<HTMLElement>, cancelled: boolean) => {
    const s = session.current;
    if (!s || e.pointerId !== s.pointerId) return;
    session.current = null;
    if (s.frame !== null) cancelAnimationFrame(s.frame);
    if (frameRef.current) frameRef.current.style.transform = '';
    if (!s.moving) return;
    announceSnapPreview(null);
    if (cancelled) return;
    const store = useWindowStore.getState();
    const id = recordRef.current.id;
    if (s.zone) {
      store.snapWindow(id, s.zone);
    } else {
      if (recordRef.current.snapped) store.unsnap(id);
      const width = useWindowStore.getState().windows.find((w) => w.id === id)?.width ?? recordRef.current.width;
      const p = clampDropPosition(s.originX + s.offsetX, s.originY + s.offsetY, width, currentViewport());
      store.updatePosition(id, p.x, p.y);
    }
    announceLayoutChanged(id);
  }, [frameRef]);

  return {
    onPointerDown,
    onPointerMove,
    onPointerUp: useCallback((e: ReactPointerEvent<HTMLElement>) => finish(e, false), [finish]),
    onPointerCancel: useCallback((e: ReactPointerEvent<HTMLElement>) => finish(e, true), [finish]),
  };
}
