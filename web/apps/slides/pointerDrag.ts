// A press-move-release gesture followed on the window, so it goes on when
// the pointer leaves the element; moves reach the owner at most once a frame.

export interface DragMove {
  /** Since the press, in screen pixels. */
  dx: number;
  dy: number;
  clientX: number;
  clientY: number;
  shiftKey: boolean;
}

export interface DragHandlers {
  move(m: DragMove): void;
  end?(m: DragMove, moved: boolean): void;
  /** Screen pixels before a press counts as a drag. */
  threshold?: number;
}

export function followPointer(e: { clientX: number; clientY: number; pointerId: number; shiftKey: boolean }, handlers: DragHandlers): void {
  const startX = e.clientX;
  const startY = e.clientY;
  const threshold = handlers.threshold ?? 0;
  let moved = false;
  let frame: number | null = null;
  let latest: DragMove = { dx: 0, dy: 0, clientX: startX, clientY: startY, shiftKey: e.shiftKey };

  const deliver = () => {
    frame = null;
    handlers.move(latest);
  };
  const onMove = (ev: PointerEvent) => {
    if (ev.pointerId !== e.pointerId) return;
    latest = { dx: ev.clientX - startX, dy: ev.clientY - startY, clientX: ev.clientX, clientY: ev.clientY, shiftKey: ev.shiftKey };
    if (!moved) {
      if (Math.abs(latest.dx) < threshold && Math.abs(latest.dy) < threshold) return;
      moved = true;
    }
    if (frame === null) frame = requestAnimationFrame(deliver);
  };
  const stop = (ev: PointerEvent) => {
    if (ev.pointerId !== e.pointerId) return;
    window.removeEventListener('pointermove', onMove);
    window.removeEventListener('pointerup', stop);
    window.removeEventListener('pointercancel', stop);
    if (frame !== null) {
      cancelAnimationFrame(frame);
      frame = null;
      if (moved) handlers.move(latest);
    }
    handlers.end?.(latest, moved);
  };
  window.addEventListener('pointermove', onMove);
  window.addEventListener('pointerup', stop);
  window.addEventListener('pointercancel', stop);
}
