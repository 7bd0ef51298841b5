// Pointer gestures of the list: dragging an entry onto a group, and a
// finger held still opening the context menu.
import { useCallback, useEffect, useRef, useState, type PointerEvent as ReactPointerEvent } from 'react';
import { usePointerDrag } from '../../shell/ui/usePointerDrag';
import { LONG_PRESS_MS, MOUSE_DRAG_DISTANCE, pressHeld, pressMoved, startPress, TOUCH_DRAG_HOLD_MS, TOUCH_SLOP, type Press } from './gestures';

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

interface EntryGesture {
  entryId: string;
  text: string;
  press: Press;
  holdTimer: number | undefined;
  row: HTMLElement;
  /** Once a finger drags, the list must not scroll under it. */
  stopScroll: (e: TouchEvent) => void;
}

/**
 * Drag of an entry row: a label with the entry's name follows the pointer,
 * and the release over a group header (or the ungrouped section) moves the
 * entry there. Rows carry their entry in `data-entry-id` and their label
 * text in `data-entry-name`.
 */
export function useEntryDrag(onDrop: (entryId: string, folder: string) => void) {
  const [label, setLabel] = useState<DragLabel | null>(null);
  const drop = useRef(onDrop);
  drop.current = onDrop;

  const show = (g: EntryGesture, x: number, y: number) => {
    const target = dropTargetAt(x, y);
    setLabel({ text: g.text, x, y, over: target ? target.getAttribute(DROP_ATTRIBUTE) : null });
  };
  const finish = (g: EntryGesture) => {
    window.clearTimeout(g.holdTimer);
    g.row.removeEventListener('touchmove', g.stopScroll);
    setLabel(null);
  };

  const handlers = usePointerDrag<EntryGesture>({
    // Below the mouse's distance the press stays a click; a finger's hold is timed apart.
    threshold: MOUSE_DRAG_DISTANCE,
    start(e) {
      const row = e.currentTarget;
      const entryId = row.dataset.entryId;
      if (!entryId) return null;
      const touch = e.pointerType === 'touch';
      const g: EntryGesture = {
        entryId,
        text: row.dataset.entryName ?? '',
        press: startPress(touch, e.clientX, e.clientY),
        holdTimer: undefined,
        row,
        stopScroll: (ev) => {
          if (g.press.state === 'dragging') ev.preventDefault();
        },
      };
      if (touch) {
        const { clientX: x, clientY: y } = e;
        g.holdTimer = window.setTimeout(() => {
          g.press = pressHeld(g.press);
          if (g.press.state === 'dragging') show(g, x, y);
        }, TOUCH_DRAG_HOLD_MS);
        row.addEventListener('touchmove', g.stopScroll, { passive: false });
      }
      return g;
    },
    move(g, travel) {
      g.press = pressMoved(g.press, travel.x, travel.y);
      if (g.press.state === 'cancelled') finish(g);
      else if (g.press.state === 'dragging') show(g, travel.x, travel.y);
    },
    end(g, travel) {
      const dragged = g.press.state === 'dragging';
      finish(g);
      if (!dragged) return;
      const target = dropTargetAt(travel.x, travel.y);
      if (target) drop.current(g.entryId, target.getAttribute(DROP_ATTRIBUTE) ?? '');
    },
    cancel: finish,
  });

  return { label, handlers };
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
