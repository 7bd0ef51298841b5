import { describe, expect, it } from 'vitest';
import { isOverlayOver, isWindowCovered, placementRect, viewBox } from './nativeWebviewPlacement';
import type { WindowRecord } from '../windows/windowModel';

describe('the view rectangle', () => {
  it.each([
    // element box, top gap, scale → bounds in physical pixels
    [{ left: 90, top: 100, width: 780, height: 500 }, 0, 1, { x: 90, y: 100, width: 780, height: 500 }],
    [{ left: 90, top: 100, width: 780, height: 500 }, 44, 1, { x: 90, y: 144, width: 780, height: 456 }],
    [{ left: 90, top: 100, width: 780, height: 500 }, 24, 2, { x: 180, y: 248, width: 1560, height: 952 }],
    [{ left: 10.4, top: 20.6, width: 100.5, height: 50.2 }, 0, 1, { x: 10, y: 21, width: 101, height: 50 }],
    [{ left: 10.3, top: 0, width: 100, height: 50 }, 0, 1.5, { x: 15, y: 0, width: 150, height: 75 }],
    [{ left: 0, top: 0, width: 300, height: 30 }, 44, 1, { x: 0, y: 44, width: 300, height: 0 }],
    [{ left: 5, top: 5, width: 10, height: 10 }, 0, Number.NaN, { x: 5, y: 5, width: 10, height: 10 }],
    [{ left: 5, top: 5, width: 10, height: 10 }, 0, 0, { x: 5, y: 5, width: 10, height: 10 }],
  ])('%j with a top gap of %i at scale %d is %j', (box, gap, scale, bounds) => {
    expect(placementRect(box, gap, scale)).toEqual(bounds);
  });
});

function win(id: number, over: Partial<WindowRecord> = {}): WindowRecord {
  return {
    id, appId: 'x', title: 'x', x: 0, y: 0, width: 400, height: 300, zIndex: id,
    minimized: false, maximized: false, workspaceId: 1, ...over,
  } as WindowRecord;
}

describe('covering windows', () => {
  const host = win(1, { x: 100, y: 100 });
  it.each([
    ['nothing else open', [], false],
    ['an overlapping window in front', [win(2, { x: 300, y: 200 })], true],
    ['an overlapping window behind', [win(2, { x: 300, y: 200, zIndex: 0 })], false],
    ['a window in front beside it', [win(2, { x: 500, y: 100 })], false],
    ['a window touching its edge', [win(2, { x: 500, y: 100, width: 10 }), win(3, { x: 100, y: 400 })], false],
    ['a maximised window in front, apart', [win(2, { x: 900, y: 900, maximized: true })], true],
    ['a window in front, apart, while the host is maximised', [win(2, { x: 900, y: 900 })], 'host maximised'],
    ['a minimised window in front', [win(2, { x: 300, y: 200, minimized: true, maximized: true })], false],
    ['a maximised window on another desktop', [win(2, { maximized: true, workspaceId: 2 })], false],
  ] as const)('%s', (_, others, covered) => {
    const h = covered === 'host maximised' ? { ...host, maximized: true } : host;
    expect(isWindowCovered([h, ...others], 1)).toBe(covered !== false);
  });

  it('is not covered when its window is gone', () => {
    expect(isWindowCovered([win(2, { maximized: true })], 1)).toBe(false);
  });
});

describe('desktop overlays over the view', () => {
  const view = viewBox({ left: 100, top: 100, width: 400, height: 300 }, 44);
  it.each([
    ['none', [], false],
    ['the launchpad over everything', [{ left: 0, top: 0, width: 1280, height: 800, windowId: null }], true],
    ['a toast in the corner of the view', [{ left: 480, top: 380, width: 300, height: 60, windowId: null }], true],
    ['a toast elsewhere', [{ left: 900, top: 600, width: 300, height: 60, windowId: null }], false],
    ['a menu over the top gap only', [{ left: 120, top: 100, width: 200, height: 40, windowId: null }], false],
    ['a menu just reaching below the gap', [{ left: 120, top: 100, width: 200, height: 45, windowId: null }], true],
    ['a closed menu with no size', [{ left: 120, top: 200, width: 0, height: 0, windowId: null }], false],
    ['a dialog of the host window', [{ left: 150, top: 200, width: 100, height: 100, windowId: 7 }], true],
    ['a dialog of another window', [{ left: 150, top: 200, width: 100, height: 100, windowId: 8 }], false],
  ] as const)('%s', (_, overlays, over) => {
    expect(isOverlayOver(view, overlays, 7)).toBe(over);
  });
});
