// When a press on an entry row becomes a drag: a mouse must move 6 px; a
// finger must rest 350 ms without straying more than 8 px (else it scrolls).
// A finger resting 500 ms elsewhere in the list opens the context menu.

export const MOUSE_DRAG_DISTANCE = 6;
export const TOUCH_DRAG_HOLD_MS = 350;
export const TOUCH_SLOP = 8;
export const LONG_PRESS_MS = 500;

export type PressState = 'pending' | 'dragging' | 'cancelled';

export interface Press {
  touch: boolean;
  x: number;
  y: number;
  state: PressState;
}

export function startPress(touch: boolean, x: number, y: number): Press {
  return { touch, x, y, state: 'pending' };
}

function distance(p: Press, x: number, y: number): number {
  return Math.hypot(x - p.x, y - p.y);
}

export function pressMoved(p: Press, x: number, y: number): Press {
  if (p.state !== 'pending') return p;
  const d = distance(p, x, y);
  if (p.touch) return d > TOUCH_SLOP ? { ...p, state: 'cancelled' } : p;
  return d >= MOUSE_DRAG_DISTANCE ? { ...p, state: 'dragging' } : p;
}

/** The hold timer of a touch press ran out. */
export function pressHeld(p: Press): Press {
  return p.touch && p.state === 'pending' ? { ...p, state: 'dragging' } : p;
}
