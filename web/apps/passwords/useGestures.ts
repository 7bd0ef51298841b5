// Pointer gestures of the list: dragging an entry onto a group, and a
// finger held still opening the context menu.
import { useCallback, useEffect, useRef, useState, type PointerEvent as ReactPointerEvent } from 'react';
import { LONG_PRESS_MS, pressHeld, pressMoved, startPress, TOUCH_DRAG_HOLD_MS, TOUCH_SLOP, type Press } from './gestures';

/** A drop target carries the group it stands for ('' for no group). */
export const DROP_ATTRIBUTE = 'data-drop-group';

function dropTargetAt(x: number, y: number): HTMLElement | null {
  const hit = document.elementFromPoint(x, y);
  return hit instanceof Element ? (hit.closest(`[${DROP_ATTRIBUTE}]`) as HTMLElement | null) : null;
}

export interface DragLabel {
  text: string;
  x: number;
  y: number;
  /** The group under the pointer, or null when over no target. */
  over: string | null;
}

/**
 * Drag of an entry row: a label with the entry's name follows the pointer,
 * and the release over a group header (or the ungrouped section) moves the
 * entry there.
 */
export function useEntryDrag(onDrop: (entryId: string, folder: string) => void) {
  const [label, setLabel] = useState<DragLabel | null>(null);
  const drop = useRef(onDrop);
  drop.current = onDrop;
  const cleanup = useRef<(() => void) | null>(null);

  useEffect(() => () => cleanup.current?.(), []);

  const onPointerDown = useCallback((e: ReactPointerEvent<HTMLElement>, entryId: string, text: string) => {
    if (e.button !== 0 || cleanup.current) return;
    const touch = e.pointerType === 'touch';
    let press: Press = startPress(touch, e.clientX, e.clientY);
    let last = { x: e.clientX, y: e.clientY };
    const row = e.currentTarget;

    const show = () => {
      const target = dropTargetAt(last.x, last.y);
      setLabel({ text, x: last.x, y: last.y, over: target ? target.getAttribute(DROP_ATTRIBUTE) : null });
    };
    const holdTimer = touch
      ? window.setTimeout(() => {
          press = pressHeld(press);
          if (press.state === 'dragging') show();
        }, TOUCH_DRAG_HOLD_MS)
      : undefined;

    const onMove = (ev: PointerEvent) => {
      if (ev.pointerId !== e.pointerId) return;
      last = { x: ev.clientX, y: ev.clientY };
      press = pressMoved(press, ev.clientX, ev.clientY);
      if (press.state === 'cancelled') finish();
      else if (press.state === 'dragging') show();
    };
    // Once a finger drags, the list must not scroll under it.
    const onTouchMove = (ev: TouchEvent) => {
      if (press.state === 'dragging') ev.preventDefault();
    };
    const onUp = (ev: PointerEvent) => {
      if (ev.pointerId !== e.pointerId) return;
      const dragged = press.state === 'dragging';
      finish();
      if (!dragged) return;
      swallowClick();
      const target = dropTargetAt(ev.clientX, ev.clientY);
      if (target) drop.current(entryId, target.getAttribute(DROP_ATTRIBUTE) ?? '');
    };
    const onCancel = (ev: PointerEvent) => {
      if (ev.pointerId === e.pointerId) finish();
    };
    const onKey = (ev: KeyboardEvent) => {
      if (ev.key === 'Escape') finish();
    };
    function finish() {
      window.clearTimeout(holdTimer);
      window.removeEventListener('pointermove', onMove);
      window.removeEventListener('pointerup', onUp);
      window.removeEventListener('pointercancel', onCancel);
      window.removeEventListener('keydown', onKey, true);
      row.removeEventListener('touchmove', onTouchMove);
      cleanup.current = null;
      setLabel(null);
    }
    window.addEventListener('pointermove', onMove);
    window.addEventListener('pointerup', onUp);
    window.addEventListener('pointercancel', onCancel);
    window.addEventListener('keydown', onKey, true);
    row.addEventListener('touchmove', onTouchMove, { passive: false });
    cleanup.current = finish;
  }, []);

  return { label, onPointerDown };
}

/** The click that ends a drag must not also select the row. */
function swallowClick(): void {
  const swallow = (e: MouseEvent) => {
    e.preventDefault();
    e.stopPropagation();
  };
  window.addEventListener('click', swallow, { capture: true, once: true });
  window.setTimeout(() => window.removeEventListener('click', swallow, true), 0);
}

/** A finger resting 500 ms opens what a right click opens. */
export function useLongPress(onLongPress: (x: number, y: number) => void) {
  const fire = useRef(onLongPress);
  fire.current = onLongPress;
  const pending = useRef<{ id: number; x: number; y: number; timer: number } | null>(null);

  const clear = useCallback(() => {
    if (pending.current) window.clearTimeout(pending.current.timer);
    pending.current = null;
  }, []);
  useEffect(() => clear, [clear]);

  return {
    onPointerDown: useCallback(
      (e: ReactPointerEvent<HTMLElement>) => {
        if (e.pointerType !== 'touch') return;
        clear();
        const { clientX: x, clientY: y, pointerId: id } = e;
        const timer = window.setTimeout(() => {
          pending.current = null;
          fire.current(x, y);
        }, LONG_PRESS_MS);
        pending.current = { id, x, y, timer };
      },
      [clear],
    ),
    onPointerMove: useCallback(
      (e: ReactPointerEvent<HTMLElement>) => {
        const p = pending.current;
        if (p && e.pointerId === p.id && Math.hypot(e.clientX - p.x, e.clientY - p.y) > TOUCH_SLOP) clear();
      },
      [clear],
    ),
    onPointerUp: clear,
    onPointerCancel: clear,
  };
}
