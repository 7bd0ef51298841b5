// One pointer gesture: press, move, release. The element keeps the pointer
// while it is held (pointer capture), moves reach the owner at most once per
// animation frame, and the click that ends a real drag is swallowed so that a
// dragged item is not also activated.
import { useCallback, useEffect, useRef, type PointerEvent as ReactPointerEvent } from 'react';

export interface DragTravel {
  /** Since the press. */
  dx: number;
  dy: number;
  /** The pointer now, in viewport pixels. */
  x: number;
  y: number;
  /** Whether Shift is held now (a gesture may snap while it is). */
  shiftKey: boolean;
}

export interface PointerDrag<T, E extends Element = HTMLElement> {
  /** A primary-button press: the gesture's own state, or null to leave the press alone. */
  start(e: ReactPointerEvent<E>): T | null;
  /** Once the gesture has moved: the latest travel, at most once per animation frame. */
  move?(gesture: T, travel: DragTravel): void;
  /** The release, after a move still waiting for its frame has been delivered; `moved` says whether the pointer ever went past the threshold. */
  end?(gesture: T, travel: DragTravel, moved: boolean): void;
  /** The system took the pointer away: nothing may be kept. */
  cancel?(gesture: T, moved: boolean): void;
  /** Travel in either axis before a press becomes a drag. */
  threshold?: number;
}

export interface PointerDragHandlers<E extends Element = HTMLElement> {
  onPointerDown(e: ReactPointerEvent<E>): void;
  onPointerMove(e: ReactPointerEvent<E>): void;
  onPointerUp(e: ReactPointerEvent<E>): void;
  onPointerCancel(e: ReactPointerEvent<E>): void;
}

interface Session<T> {
  pointerId: number;
  startX: number;
  startY: number;
  gesture: T;
  moved: boolean;
  travel: DragTravel;
  frame: number | null;
}

/** The click that ends a drag; if none comes, the next press or key ends the wait. */
function swallowNextClick(): void {
  const stop = () => {
    window.removeEventListener('click', swallow, true);
    window.removeEventListener('pointerdown', stop, true);
    window.removeEventListener('keydown', stop, true);
  };
  const swallow = (e: MouseEvent) => {
    e.preventDefault();
    e.stopPropagation();
    stop();
  };
  window.addEventListener('click', swallow, true);
  window.addEventListener('pointerdown', stop, true);
  window.addEventListener('keydown', stop, true);
}

export function usePointerDrag<T, E extends Element = HTMLElement>(drag: PointerDrag<T, E>): PointerDragHandlers<E> {
  const latest = useRef(drag);
  latest.current = drag;
  const session = useRef<Session<T> | null>(null);

  useEffect(
    () => () => {
      const s = session.current;
      session.current = null;
      if (s?.frame != null) cancelAnimationFrame(s.frame);
    },
    [],
  );

  const deliver = useCallback(() => {
    const s = session.current;
    if (!s) return;
    s.frame = null;
    latest.current.move?.(s.gesture, s.travel);
  }, []);

  const onPointerDown = useCallback((e: ReactPointerEvent<E>) => {
    if (e.button !== 0 || session.current) return;
    const gesture = latest.current.start(e);
    if (gesture === null) return;
    e.currentTarget.setPointerCapture?.(e.pointerId);
    session.current = {
      pointerId: e.pointerId,
      startX: e.clientX,
      startY: e.clientY,
      gesture,
      moved: false,
      travel: { dx: 0, dy: 0, x: e.clientX, y: e.clientY, shiftKey: e.shiftKey },
      frame: null,
    };
  }, []);

  const onPointerMove = useCallback(
    (e: ReactPointerEvent<E>) => {
      const s = session.current;
      if (!s || e.pointerId !== s.pointerId) return;
      s.travel = { dx: e.clientX - s.startX, dy: e.clientY - s.startY, x: e.clientX, y: e.clientY, shiftKey: e.shiftKey };
      if (!s.moved) {
        const threshold = latest.current.threshold ?? 0;
        if (Math.abs(s.travel.dx) < threshold && Math.abs(s.travel.dy) < threshold) return;
        s.moved = true;
      }
      if (s.frame === null) s.frame = requestAnimationFrame(deliver);
    },
    [deliver],
  );

  const finish = useCallback((e: ReactPointerEvent<E>, cancelled: boolean) => {
    const s = session.current;
    if (!s || e.pointerId !== s.pointerId) return;
    session.current = null;
    const waiting = s.frame !== null;
    if (waiting) cancelAnimationFrame(s.frame!);
    if (cancelled) {
      latest.current.cancel?.(s.gesture, s.moved);
      return;
    }
    // The release point counts, even when its move has not had a frame yet.
    if (waiting) latest.current.move?.(s.gesture, s.travel);
    if (s.moved) swallowNextClick();
    latest.current.end?.(s.gesture, s.travel, s.moved);
  }, []);

  return {
    onPointerDown,
    onPointerMove,
    onPointerUp: useCallback((e: ReactPointerEvent<E>) => finish(e, false), [finish]),
    onPointerCancel: useCallback((e: ReactPointerEvent<E>) => finish(e, true), [finish]),
  };
}
