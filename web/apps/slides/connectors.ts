// Connectors: where their ends are, the route between them, arrowheads,
// binding an end to an element, and what happens to bound ends when their
// element goes.
import { clampPoint, containsPoint } from './geometry';
import { ANCHORS, isPlaced, withFreeEndsBox, type Anchor, type Box, type ConnectorElement, type Endpoint, type PlacedElement, type SlideElement } from './model';

export interface Point {
  x: number;
  y: number;
}

export function anchorPoint(box: Box, anchor: Anchor): Point {
  switch (anchor) {
    case 'top':
      return { x: box.x + box.w / 2, y: box.y };
    case 'right':
      return { x: box.x + box.w, y: box.y + box.h / 2 };
    case 'bottom':
      return { x: box.x + box.w / 2, y: box.y + box.h };
    case 'left':
      return { x: box.x, y: box.y + box.h / 2 };
    default:
      return { x: box.x + box.w / 2, y: box.y + box.h / 2 };
  }
}

/** Where an end is: a free point, or the anchor of its element (a missing element or a connector: 0, 0). */
export function endpointPoint(end: Endpoint, byId: ReadonlyMap<string, SlideElement>): Point {
  if (end.kind === 'free') return { x: end.x, y: end.y };
  const target = byId.get(end.ref);
  if (!target || !isPlaced(target)) return { x: 0, y: 0 };
  return anchorPoint(target, end.anchor);
}

export function elementsById(elements: readonly SlideElement[]): Map<string, SlideElement> {
  return new Map(elements.map((e) => [e.id, e]));
}

/** The points the connector's line runs through. */
export function routePoints(c: ConnectorElement, byId: ReadonlyMap<string, SlideElement>): Point[] {
  const s = endpointPoint(c.start, byId);
  const e = endpointPoint(c.end, byId);
  if (c.routing !== 'elbow') return [s, e];
  const horizontal =
    c.start.kind === 'shape'
      ? c.start.anchor === 'left' || c.start.anchor === 'right' || (c.start.anchor === 'center' && Math.abs(e.x - s.x) >= Math.abs(e.y - s.y))
      : Math.abs(e.x - s.x) >= Math.abs(e.y - s.y);
  if (horizontal) {
    const mx = (s.x + e.x) / 2;
    return [s, { x: mx, y: s.y }, { x: mx, y: e.y }, e];
  }
  const my = (s.y + e.y) / 2;
  return [s, { x: s.x, y: my }, { x: e.x, y: my }, e];
}

/** A filled arrowhead at `tip`, pointing away from `from`. */
export function arrowHead(tip: Point, from: Point, strokeWidth: number): Point[] {
  const size = Math.max(8, 4 * strokeWidth);
  const dir = Math.atan2(tip.y - from.y, tip.x - from.x);
  const corner = (a: number) => ({ x: tip.x + size * Math.cos(a), y: tip.y + size * Math.sin(a) });
  return [tip, corner(dir + 0.85 * Math.PI), corner(dir - 0.85 * Math.PI)];
}

/** The arrowheads the connector asks for, along its first and last segments. */
export function arrowHeads(c: ConnectorElement, points: readonly Point[]): Point[][] {
  const heads: Point[][] = [];
  const n = points.length;
  if (n < 2) return heads;
  if (c.arrowStart) heads.push(arrowHead(points[0]!, points[1]!, c.strokeWidth));
  if (c.arrowEnd) heads.push(arrowHead(points[n - 1]!, points[n - 2]!, c.strokeWidth));
  return heads;
}

export function nearestAnchor(box: Box, p: Point): Anchor {
  let best: Anchor = 'top';
  let bestDistance = Infinity;
  for (const anchor of ANCHORS) {
    const a = anchorPoint(box, anchor);
    const d = Math.hypot(a.x - p.x, a.y - p.y);
    if (d < bestDistance) {
      best = anchor;
      bestDistance = d;
    }
  }
  return best;
}

/** The topmost non-connector element whose box holds the point. */
export function elementAt(elements: readonly SlideElement[], p: Point): PlacedElement | null {
  for (let i = elements.length - 1; i >= 0; i -= 1) {
    const el = elements[i]!;
    if (isPlaced(el) && containsPoint(el, p.x, p.y)) return el;
  }
  return null;
}

/** A dropped end: bound to the element under it at its nearest anchor, else free at the point inside the canvas. */
export function dropEnd(elements: readonly SlideElement[], p: Point): Endpoint {
  const target = elementAt(elements, p);
  if (target) return { kind: 'shape', ref: target.id, anchor: nearestAnchor(target, p) };
  const q = clampPoint(p);
  return { kind: 'free', x: q.x, y: q.y };
}

export function withEnd(c: ConnectorElement, which: 'start' | 'end', end: Endpoint): ConnectorElement {
  return withFreeEndsBox({ ...c, [which]: end });
}

/** Dragging the line: free ends move with the pointer, bound ends stay. */
export function moveFreeEnds(c: ConnectorElement, dx: number, dy: number): ConnectorElement {
  const move = (e: Endpoint): Endpoint => (e.kind === 'free' ? { kind: 'free', x: e.x + dx, y: e.y + dy } : e);
  return withFreeEndsBox({ ...c, start: move(c.start), end: move(c.end) });
}

/**
 * The slide's elements without `id`. Connector ends bound to it become free
 * where they were, so the line does not jump away.
 */
export function removeElement(elements: readonly SlideElement[], id: string): SlideElement[] {
  const byId = elementsById(elements);
  return elements
    .filter((e) => e.id !== id)
    .map((e) => {
      if (e.type !== 'connector') return e;
      const loosen = (end: Endpoint): Endpoint => {
        if (end.kind !== 'shape' || end.ref !== id) return end;
        const p = endpointPoint(end, byId);
        return { kind: 'free', x: p.x, y: p.y };
      };
      const start = loosen(e.start);
      const end = loosen(e.end);
      return start === e.start && end === e.end ? e : withFreeEndsBox({ ...e, start, end });
    });
}
