// Canvas geometry: the scale that fits the slide into its view, boxes kept
// inside the canvas, and rotation from the pointer.
import { CANVAS_H, CANVAS_W, type Box } from './model';

/** The stage's scale and its mapping between screen and canvas points. */
export interface StageGeometry {
  scale: number;
  /** The canvas point under a screen point. */
  toCanvas(clientX: number, clientY: number): { x: number; y: number };
  /** The screen point of a canvas point. */
  toScreen(x: number, y: number): { x: number; y: number };
}

export const MIN_SIZE = 8;

/** The canvas fits the view with 24 px to spare on each side. */
export function fitScale(viewWidth: number, viewHeight: number, margin = 48): number {
  const w = Math.max(1, viewWidth - margin);
  const h = Math.max(1, viewHeight - margin);
  const scale = Math.min(w / CANVAS_W, h / CANVAS_H);
  return scale > 0 && Number.isFinite(scale) ? scale : 0.0001;
}

/** A moved or resized box as stored: 8 × 8 at least, inside the canvas. */
export function clampBox(box: Box): Box {
  const w = Math.min(Math.max(box.w, MIN_SIZE), CANVAS_W);
  const h = Math.min(Math.max(box.h, MIN_SIZE), CANVAS_H);
  const x = Math.min(Math.max(box.x, 0), CANVAS_W - w);
  const y = Math.min(Math.max(box.y, 0), CANVAS_H - h);
  return { x, y, w, h };
}

export function normalizeDegrees(deg: number): number {
  const d = deg % 360;
  return d < 0 ? d + 360 : d === 0 ? 0 : d;
}

/**
 * The rotation that points the element's top-to-bottom axis at the pointer:
 * the pointer straight below the centre is 0, clockwise on screen. With
 * `snap` the angle goes to the nearest multiple of 15.
 */
export function rotationTowards(cx: number, cy: number, px: number, py: number, snap: boolean): number {
  let deg = (Math.atan2(py - cy, px - cx) * 180) / Math.PI - 90;
  if (snap) deg = Math.round(deg / 15) * 15;
  return normalizeDegrees(deg);
}

export function containsPoint(box: Box, x: number, y: number): boolean {
  return x >= box.x && x <= box.x + box.w && y >= box.y && y <= box.y + box.h;
}

export function clampPoint(p: { x: number; y: number }): { x: number; y: number } {
  return { x: Math.min(Math.max(p.x, 0), CANVAS_W), y: Math.min(Math.max(p.y, 0), CANVAS_H) };
}
