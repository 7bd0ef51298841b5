// Resizing a window by its bottom-right handle: the frame is sized directly
// (once per animation frame) and the store learns the size on release.
import { useCallback, useRef, type PointerEvent as ReactPointerEvent, type RefObject } from 'react';
import { announceLayoutChanged } from './windowEvents';
import { MIN_WINDOW_HEIGHT, MIN_WINDOW_WIDTH } from './windowModel';
import { useWindowStore, type WindowRecord } from './windowStore';

interface ResizeSession {
  pointerId: number;
  startX: number;
  startY: number;
  originWidth: number;
  originHeight: number;
  width: number;
  height: number;
  frame: number | null;
}

export function useWindowResize(record: WindowRecord, frameRef: RefObject<HTMLElement | null>) {
  const session = useRef<ResizeSession | null>(null);
  const recordRef = useRef(record);
  recordRef.current = record;

  const paint = useCallback(() => {
    const s = session.current;
    if (!s) return;
    s.frame = null;
    const el = frameRef.current;
    if (el) {
      el.style.width = `${s.width}px`;
      el.style.height = `${s.height}px`;
    }
    announceLayoutChanged(recordRef.current.id);
  }, [frameRef]);

  const onPointerDown = useCallback((e: ReactPointerEvent<HTMLElement>) => {
    if (e.button !== 0) return;
    e.stopPropagation();
    const w = recordRef.current;
    const store = useWindowStore.getState();
    if (store.activeWindowId !== w.id) store.focusWindow(w.id);
    e.currentTarget.setPointerCapture?.(e.pointerId);
    session.current = {
      pointerId: e.pointerId,
      startX: e.clientX,
      startY: e.clientY,
      originWidth: w.width,
      originHeight: w.height,
      width: w.width,
      height: w.height,
      frame: null,
    };
  }, []);

  const onPointerMove = useCallback(
    (e: ReactPointerEvent<HTMLElement>) => {
      const s = session.current;
      if (!s || e.pointerId !== s.pointerId) return;
      s.width = Math.max(MIN_WINDOW_WIDTH, s.originWidth + e.clientX - s.startX);
      s.height = Math.max(MIN_WINDOW_HEIGHT, s.originHeight + e.clientY - s.startY);
      if (s.frame === null) s.frame = requestAnimationFrame(paint);
    },
    [paint],
  );

  const finish = useCallback(
    (e: ReactPointerEvent<HTMLElement>, cancelled: boolean) => {
      const s = session.current;
      if (!s || e.pointerId !== s.pointerId) return;
      session.current = null;
      if (s.frame !== null) cancelAnimationFrame(s.frame);
      const unchanged = cancelled || (s.width === s.originWidth && s.height === s.originHeight);
      // The frame's size is also React's inline style: leave it at the value
      // React is about to render, never empty.
      const el = frameRef.current;
      if (el) {
        el.style.width = `${unchanged ? s.originWidth : s.width}px`;
        el.style.height = `${unchanged ? s.originHeight : s.height}px`;
      }
      if (unchanged) return;
      useWindowStore.getState().updateSize(recordRef.current.id, s.width, s.height);
      announceLayoutChanged(recordRef.current.id);
    },
    [frameRef],
  );

  return {
    onPointerDown,
    onPointerMove,
    onPointerUp: useCallback((e: ReactPointerEvent<HTMLElement>) => finish(e, false), [finish]),
    onPointerCancel: useCallback((e: ReactPointerEvent<HTMLElement>) => finish(e, true), [finish]),
  };
}
