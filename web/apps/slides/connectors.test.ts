import { describe, expect, it } from 'vitest';
import { arrowHead, arrowHeads, dropEnd, elementsById, endpointPoint, moveFreeEnds, nearestAnchor, removeElement, routePoints } from './connectors';
import { newConnector, newRect, newShape, withFreeEndsBox, type ConnectorElement, type Endpoint, type SlideElement } from './model';

const box = { x: 100, y: 100, w: 200, h: 100 };
const shape = { ...newShape('rect'), id: 's1', ...box };
const free = (x: number, y: number): Endpoint => ({ kind: 'free', x, y });

function connector(start: Endpoint, end: Endpoint, routing: 'straight' | 'elbow' = 'elbow'): ConnectorElement {
  return withFreeEndsBox({ ...newConnector(), id: 'c1', start, end, routing, arrowEnd: false });
}

const round = (points: Array<{ x: number; y: number }>) => points.map((p) => [Math.round(p.x * 100) / 100, Math.round(p.y * 100) / 100]);

describe('routes', () => {
  const byId = elementsById([shape]);
  it.each<[string, ConnectorElement, number[][]]>([
    ['straight', connector(free(0, 0), free(100, 40), 'straight'), [[0, 0], [100, 40]]],
    ['elbow, free and wider than tall', connector(free(0, 0), free(100, 40)), [[0, 0], [50, 0], [50, 40], [100, 40]]],
    ['elbow, free and taller than wide', connector(free(0, 0), free(40, 100)), [[0, 0], [0, 50], [40, 50], [40, 100]]],
    ['elbow from a right anchor, even when tall', connector({ kind: 'shape', ref: 's1', anchor: 'right' }, free(320, 400)), [[300, 150], [310, 150], [310, 400], [320, 400]]],
    ['elbow from a bottom anchor, even when wide', connector({ kind: 'shape', ref: 's1', anchor: 'bottom' }, free(900, 220)), [[200, 200], [200, 210], [900, 210], [900, 220]]],
    ['an end bound to a missing element sits at 0, 0', connector(free(10, 10), { kind: 'shape', ref: 'gone', anchor: 'top' }, 'straight'), [[10, 10], [0, 0]]],
  ])('%s', (_what, c, points) => {
    expect(round(routePoints(c, byId))).toEqual(points);
  });

  it.each([
    ['top', [200, 100]],
    ['right', [300, 150]],
    ['bottom', [200, 200]],
    ['left', [100, 150]],
    ['center', [200, 150]],
  ] as const)('the %s anchor is at %j', (anchor, point) => {
    const p = endpointPoint({ kind: 'shape', ref: 's1', anchor }, byId);
    expect([p.x, p.y]).toEqual(point);
  });
});

describe('arrowheads', () => {
  it('puts the corners at max(8, 4 × width) from the tip, at the direction ± 0.85π', () => {
    const [tip, a, b] = arrowHead({ x: 100, y: 0 }, { x: 0, y: 0 }, 1);
    expect(tip).toEqual({ x: 100, y: 0 });
    const c = Math.cos(0.85 * Math.PI) * 8;
    const s = Math.sin(0.85 * Math.PI) * 8;
    expect(round([a!, b!])).toEqual(round([{ x: 100 + c, y: s }, { x: 100 + c, y: -s }]));
    const wide = arrowHead({ x: 0, y: 0 }, { x: 0, y: -10 }, 5);
    expect(Math.hypot(wide[1]!.x, wide[1]!.y)).toBeCloseTo(20);
    expect(wide[1]!.y).toBeLessThan(0);
  });

  it('takes the start arrow from the first segment and the end arrow from the last', () => {
    const c = { ...connector(free(0, 0), free(100, 40)), arrowStart: true, arrowEnd: true };
    const points = routePoints(c, new Map());
    const [start, end] = arrowHeads(c, points);
    // The first segment runs right, so the start head opens to the right of its tip;
    // the last segment runs right too, so the end head opens to the left.
    expect(start![0]).toEqual({ x: 0, y: 0 });
    expect(start![1]!.x).toBeGreaterThan(0);
    expect(end![0]).toEqual({ x: 100, y: 40 });
    expect(end![1]!.x).toBeLessThan(100);
    expect(arrowHeads({ ...c, arrowStart: false, arrowEnd: false }, points)).toEqual([]);
  });
});

describe('binding ends', () => {
  it.each([
    ['near the middle of the right edge', { x: 295, y: 152 }, 'right'],
    ['near the top', { x: 190, y: 105 }, 'top'],
    ['near the centre', { x: 205, y: 148 }, 'center'],
    ['equally near top, left and centre: top wins', { x: 150, y: 125 }, 'top'],
  ])('a point %s picks %s', (_what, p, anchor) => {
    expect(nearestAnchor(box, p)).toBe(anchor);
  });

  it('binds to the topmost element under the pointer, else frees the end inside the canvas', () => {
    const below = { ...newRect(), id: 'below', x: 0, y: 0, w: 500, h: 500 };
    const line = { ...newConnector(), id: 'line', x: 0, y: 0, w: 960, h: 540 };
    const elements: SlideElement[] = [below, shape, line];
    expect(dropEnd(elements, { x: 295, y: 150 })).toEqual({ kind: 'shape', ref: 's1', anchor: 'right' });
    expect(dropEnd(elements, { x: 300, y: 450 })).toEqual({ kind: 'shape', ref: 'below', anchor: 'bottom' });
    expect(dropEnd(elements, { x: 1200, y: -5 })).toEqual({ kind: 'free', x: 960, y: 0 });
  });

  it('moves only free ends when the line is dragged, and boxes them', () => {
    const c = connector({ kind: 'shape', ref: 's1', anchor: 'left' }, free(500, 300));
    const moved = moveFreeEnds(c, 10, -20);
    expect([moved.start, moved.end]).toEqual([c.start, free(510, 280)]);
    expect([moved.x, moved.y, moved.w, moved.h]).toEqual([510, 280, 1, 1]);
  });

  it('leaves the ends bound to a deleted element free where they were', () => {
    const c = connector({ kind: 'shape', ref: 's1', anchor: 'right' }, { kind: 'shape', ref: 'other', anchor: 'top' });
    const other = { ...newRect(), id: 'other', x: 600, y: 300, w: 100, h: 100 };
    const after = removeElement([shape, other, c], 's1');
    expect(after.map((e) => e.id)).toEqual(['other', 'c1']);
    const kept = after[1] as ConnectorElement;
    expect(kept.start).toEqual(free(300, 150));
    expect(kept.end).toEqual(c.end);
    expect(round(routePoints(kept, elementsById(after)))[0]).toEqual([300, 150]);
  });
});
