import { describe, expect, it } from 'vitest';
import { nextView, rowWindow, scrollToShow, windowHolds, type ListView } from './listWindow';

describe('the drawn window of the message list', () => {
  it.each([
    ['top of a long list', [0, 600, 60, 200, 8], { start: 0, end: 19 }],
    ['scrolled into the middle', [3000, 600, 60, 200, 8], { start: 42, end: 69 }],
    ['at the very end', [11400, 600, 60, 200, 8], { start: 182, end: 200 }],
    ['scrolled past the end (a shrunk list)', [99999, 600, 60, 10, 2], { start: 7, end: 10 }],
    ['a short list', [0, 600, 60, 3, 8], { start: 0, end: 3 }],
    ['empty', [0, 600, 60, 0, 8], { start: 0, end: 0 }],
    ['not measured yet', [0, 0, 0, 200, 8], { start: 0, end: 24 }],
  ] as const)('%s', (_name, [top, viewport, height, count, overscan], expected) => {
    expect(rowWindow(top, viewport, height, count, overscan)).toEqual(expected);
  });

  it.each<[number, number, number | null]>([
    [5, 0, null],
    [9, 0, null],
    [10, 0, 60],
    [2, 300, 120],
    [8, 300, null],
  ])('row %i from scroll %i', (index, top, expected) => {
    expect(scrollToShow(index, top, 600, 60)).toBe(expected);
  });

  // Drawn window 42–69 (scrolled to 3000 px, 60 px rows, 600 px viewport, overscan 8).
  it.each<[string, number, boolean]>([
    ['where it was drawn', 3000, true],
    ['a few rows further', 3000 + 5 * 60, true],
    ['close to its far edge', 3000 + 7 * 60, false],
    ['a few rows back', 3000 - 5 * 60, true],
    ['close to its near edge', 3000 - 7 * 60, false],
    ['far away', 9000, false],
  ])('the drawn window holds the view %s', (_name, top, holds) => {
    const drawn = rowWindow(3000, 600, 60, 200, 8);
    expect(windowHolds(drawn, top, 600, 60, 200)).toBe(holds);
  });

  // First drawn for the window's height (900 px) before the list's own size (600 px) is known.
  const first: ListView = { top: 0, viewport: 900, rowHeight: 60 };
  it.each<[string, ListView, number, 'kept' | 'new']>([
    ['the list turns out smaller than the window', { top: 0, viewport: 600, rowHeight: 60 }, 200, 'kept'],
    ['scrolled a little within the drawn rows', { top: 300, viewport: 600, rowHeight: 60 }, 200, 'kept'],
    ['scrolled past the drawn rows', { top: 1200, viewport: 600, rowHeight: 60 }, 200, 'new'],
    ['the list grew taller than what was drawn', { top: 0, viewport: 1600, rowHeight: 60 }, 200, 'new'],
    ['the rows changed height', { top: 0, viewport: 600, rowHeight: 76 }, 200, 'new'],
    ['fewer rows than the window holds', { top: 0, viewport: 600, rowHeight: 60 }, 5, 'kept'],
  ])('after %s the view is %s', (_name, next, count, expected) => {
    expect(nextView(first, next, count)).toBe(expected === 'kept' ? first : next);
  });
});
