// The six shapes as vector outlines on the element's own w × h grid.
import type { ShapeKind } from './model';

export type ShapeOutline =
  | { tag: 'rect'; x: number; y: number; width: number; height: number; rx: number }
  | { tag: 'ellipse'; cx: number; cy: number; rx: number; ry: number }
  | { tag: 'polygon'; points: string };

const round2 = (v: number) => Math.round(v * 100) / 100;

const POLYGONS: Partial<Record<ShapeKind, (w: number, h: number) => Array<[number, number]>>> = {
  triangle: (w, h) => [[w / 2, 0], [w, h], [0, h]],
  diamond: (w, h) => [[w / 2, 0], [w, h / 2], [w / 2, h], [0, h / 2]],
  arrow: (w, h) => [[0, 0.2 * h], [0.6 * w, 0.2 * h], [0.6 * w, 0], [w, h / 2], [0.6 * w, h], [0.6 * w, 0.8 * h], [0, 0.8 * h]],
};

/** Rectangles and ellipses sit half a stroke inside the box; polygons touch it. */
export function shapeOutline(shape: ShapeKind, w: number, h: number, strokeWidth: number): ShapeOutline {
  const polygon = POLYGONS[shape];
  if (polygon) return { tag: 'polygon', points: polygon(w, h).map(([x, y]) => `${round2(x)},${round2(y)}`).join(' ') };
  const inset = Math.max(0, strokeWidth) / 2;
  if (shape === 'ellipse') {
    return { tag: 'ellipse', cx: round2(w / 2), cy: round2(h / 2), rx: round2(Math.max(0, w / 2 - inset)), ry: round2(Math.max(0, h / 2 - inset)) };
  }
  return {
    tag: 'rect', x: round2(inset), y: round2(inset), width: round2(Math.max(0, w - 2 * inset)), height: round2(Math.max(0, h - 2 * inset)),
    rx: shape === 'roundRect' ? round2(0.16 * Math.min(w, h)) : 0,
  };
}
