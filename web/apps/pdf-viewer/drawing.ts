// The part of a drawing that is kept: the strokes' box and a margin, within the canvas.

export interface Bounds {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

export function cropWithMargin(b: Bounds, margin: number, width: number, height: number): { x: number; y: number; width: number; height: number } {
  const x = Math.max(0, Math.floor(b.left - margin));
  const y = Math.max(0, Math.floor(b.top - margin));
  const right = Math.min(width, Math.ceil(b.right + margin));
  const bottom = Math.min(height, Math.ceil(b.bottom + margin));
  return { x, y, width: Math.max(1, right - x), height: Math.max(1, bottom - y) };
}
