import { describe, expect, it } from 'vitest';
import { fitWithin, MAX_STORED_SIDE, MIN_SIDE, PLACED_BOX } from './sheetImages';

describe('picture sizes', () => {
  it.each([
    ['a small picture keeps its size', 200, 100, PLACED_BOX, MIN_SIDE, { w: 200, h: 100 }],
    ['a wide one fits the box by its width', 1200, 600, PLACED_BOX, MIN_SIDE, { w: 360, h: 180 }],
    ['a tall one fits the box by its height', 500, 1000, PLACED_BOX, MIN_SIDE, { w: 180, h: 360 }],
    ['a thin line is kept at least the smallest side', 3000, 10, PLACED_BOX, MIN_SIDE, { w: 360, h: 24 }],
    ['a tiny one is not enlarged but kept at the smallest side', 8, 8, PLACED_BOX, MIN_SIDE, { w: 24, h: 24 }],
    ['a large one is redrawn at most 1600 on its longer side', 4000, 3000, MAX_STORED_SIDE, 0, { w: 1600, h: 1200 }],
  ])('%s', (_name, w, h, max, min, expected) => {
    expect(fitWithin(w, h, max, min)).toEqual(expected);
  });
});
