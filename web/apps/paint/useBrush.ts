// The pointer on Paint's canvas: brush strokes, shapes drawn over a kept copy
// of the picture, and the flood fill.
import { useRef, type PointerEvent as ReactPointerEvent, type RefObject } from 'react';
import { floodFill, parseHexColour } from './paintModel';
import type { Tool } from './PaintToolbar';

export interface BrushOptions {
  canvasRef: RefObject<HTMLCanvasElement | null>;
  ctx(): CanvasRenderingContext2D | null;
  tool: Tool;
  colour: string;
  size: number;
  /** Records the picture as an undo step with the status line's words. */
  snapshot(label: string): void;
}

export function useBrush({ canvasRef, ctx, tool, colour, size, snapshot }: BrushOptions) {
  const drag = useRef<{ x: number; y: number; saved: ImageData | null } | null>(null);

  const point = (e: ReactPointerEvent) => {
    const rect = canvasRef.current!.getBoundingClientRect();
    return { x: e.clientX - rect.left, y: e.clientY - rect.top };
  };
  const stroke = (c: CanvasRenderingContext2D) => {
    c.strokeStyle = colour;
    c.lineWidth = size;
    c.lineCap = 'round';
    c.lineJoin = 'round';
    c.globalCompositeOperation = tool === 'Eraser' ? 'destination-out' : 'source-over';
  };
  const shape = (c: CanvasRenderingContext2D, from: { x: number; y: number }, to: { x: number; y: number }) => {
    c.beginPath();
    if (tool === 'Line') {
      c.moveTo(from.x, from.y);
      c.lineTo(to.x, to.y);
    } else if (tool === 'Rectangle') {
      c.rect(from.x, from.y, to.x - from.x, to.y - from.y);
    } else {
      const cx = (from.x + to.x) / 2, cy = (from.y + to.y) / 2;
      c.ellipse(cx, cy, Math.abs(to.x - from.x) / 2, Math.abs(to.y - from.y) / 2, 0, 0, Math.PI * 2);
    }
    c.stroke();
  };

  const onDown = (e: ReactPointerEvent<HTMLCanvasElement>) => {
    if (e.button !== 0) return;
    const c = ctx(), canvas = canvasRef.current;
    if (!c || !canvas) return;
    const p = point(e);
    if (tool === 'Fill') {
      const dpr = canvas.width / canvas.getBoundingClientRect().width;
      const image = c.getImageData(0, 0, canvas.width, canvas.height);
      if (floodFill(image.data, canvas.width, canvas.height, Math.floor(p.x * dpr), Math.floor(p.y * dpr), parseHexColour(colour))) {
        c.putImageData(image, 0, 0);
      }
      snapshot('Fill applied');
      return;
    }
    // The brush keeps its own pointer loop rather than the shared drag: a stroke
    // needs every point the pointer passes, not one per frame.
    canvas.setPointerCapture(e.pointerId);
    const saved = tool === 'Pencil' || tool === 'Eraser' ? null : c.getImageData(0, 0, canvas.width, canvas.height);
    drag.current = { x: p.x, y: p.y, saved };
    if (!saved) {
      stroke(c);
      c.beginPath();
      c.moveTo(p.x, p.y);
      c.lineTo(p.x, p.y);
      c.stroke();
    }
  };
  const onMove = (e: ReactPointerEvent<HTMLCanvasElement>) => {
    const d = drag.current, c = ctx();
    if (!d || !c) return;
    const p = point(e);
    stroke(c);
    if (!d.saved) {
      c.beginPath();
      c.moveTo(d.x, d.y);
      c.lineTo(p.x, p.y);
      c.stroke();
      d.x = p.x;
      d.y = p.y;
    } else {
      c.putImageData(d.saved, 0, 0);
      shape(c, d, p);
    }
  };
  const onUp = () => {
    const c = ctx();
    if (!drag.current) return;
    drag.current = null;
    if (c) c.globalCompositeOperation = 'source-over';
    snapshot(`${tool} stroke`);
  };

  return { onDown, onMove, onUp };
}
