import { describe, expect, it } from 'vitest';
import { clampBox, fitScale, rotationTowards } from './geometry';
import { ICON_CATEGORIES, ICONS, iconById, searchIcons } from './icons/icons';
import { shapeOutline } from './shapes';

describe('shape outlines', () => {
  it.each([
    ['rect', 100, 50, 4, { tag: 'rect', x: 2, y: 2, width: 96, height: 46, rx: 0 }],
    ['roundRect', 100, 50, 2, { tag: 'rect', x: 1, y: 1, width: 98, height: 48, rx: 8 }],
    ['ellipse', 100, 50, 2, { tag: 'ellipse', cx: 50, cy: 25, rx: 49, ry: 24 }],
    ['triangle', 100, 50, 2, { tag: 'polygon', points: '50,0 100,50 0,50' }],
    ['diamond', 33.333, 10, 2, { tag: 'polygon', points: '16.67,0 33.33,5 16.67,10 0,5' }],
    ['arrow', 100, 50, 2, { tag: 'polygon', points: '0,10 60,10 60,0 100,25 60,50 60,40 0,40' }],
    ['rect', 3, 3, 10, { tag: 'rect', x: 5, y: 5, width: 0, height: 0, rx: 0 }],
  ] as const)('%s of %d × %d, stroke %d', (shape, w, h, stroke, outline) => {
    expect(shapeOutline(shape, w, h, stroke)).toEqual(outline);
  });
});

describe('canvas geometry', () => {
  it.each([
    [1008, 588, 1],
    [528, 588, 0.5],
    [10, 10, 1 / 960],
    [0, 0, 1 / 960],
  ])('a view of %d × %d shows the canvas at %d', (w, h, scale) => {
    expect(fitScale(w, h)).toBeCloseTo(scale);
  });

  it.each([
    ['inside', { x: 10, y: 20, w: 100, h: 50 }, { x: 10, y: 20, w: 100, h: 50 }],
    ['past the right and bottom', { x: 900, y: 530, w: 100, h: 50 }, { x: 860, y: 490, w: 100, h: 50 }],
    ['past the left and top', { x: -5, y: -9, w: 100, h: 50 }, { x: 0, y: 0, w: 100, h: 50 }],
    ['too small', { x: 10, y: 10, w: 2, h: -4 }, { x: 10, y: 10, w: 8, h: 8 }],
    ['too large', { x: 10, y: 10, w: 2000, h: 900 }, { x: 0, y: 0, w: 960, h: 540 }],
  ])('a box %s is clamped', (_what, box, expected) => {
    expect(clampBox(box)).toEqual(expected);
  });

  it.each([
    ['straight below', 0, 10, false, 0],
    ['to the left', -10, 0, false, 90],
    ['straight above', 0, -10, false, 180],
    ['to the right', 10, 0, false, 270],
    ['at 7° with Shift', Math.sin((-7 * Math.PI) / 180) * 10, Math.cos((7 * Math.PI) / 180) * 10, true, 0],
    ['at 38° with Shift', -Math.sin((38 * Math.PI) / 180) * 10, Math.cos((38 * Math.PI) / 180) * 10, true, 45],
    ['at 38° without Shift', -Math.sin((38 * Math.PI) / 180) * 10, Math.cos((38 * Math.PI) / 180) * 10, false, 38],
  ])('a pointer %s rotates to %d', (_what, dx, dy, snap, deg) => {
    expect(rotationTowards(100, 100, 100 + dx, 100 + dy, snap)).toBeCloseTo(deg);
  });
});

describe('icons', () => {
  it('has 89 icons with unique ids in the nine categories, each with three to five keywords', () => {
    expect(ICONS).toHaveLength(89);
    expect(new Set(ICONS.map((i) => i.id)).size).toBe(89);
    expect(ICON_CATEGORIES.map((c) => ICONS.filter((i) => i.category === c).length)).toEqual([6, 10, 7, 10, 8, 9, 8, 8, 23]);
    for (const icon of ICONS) {
      expect(icon.keywords.length, icon.id).toBeGreaterThanOrEqual(3);
      expect(icon.keywords.length, icon.id).toBeLessThanOrEqual(5);
      expect(icon.keywords.every((k) => k === k.toLowerCase())).toBe(true);
      expect(icon.path, icon.id).toMatch(/^[Mm][-0-9.,\sMmLlHhVvCcSsQqTtAaZz]+$/);
    }
  });

  it.each([
    ['at-sign', 'At sign'],
    ['speaker', 'Presenter'],
    ['arrow-right', 'Arrow right'],
    ['wifi', 'Wi-Fi'],
  ])('names %s %j', (id, name) => {
    expect(iconById(id)?.name).toBe(name);
  });

  it('searches the name, the id and the keywords within a category', () => {
    expect(searchIcons('  PIE ', 'All').map((i) => i.id)).toEqual(['chart-pie']);
    expect(searchIcons('wi-fi', 'All').map((i) => i.id)).toEqual(['wifi']);
    expect(searchIcons('', 'Nature')).toHaveLength(8);
    expect(searchIcons('chart', 'Nature')).toEqual([]);
    expect(iconById('nope')).toBeUndefined();
  });

  it('starts every joined piece of path data at an absolute point', () => {
    // The arrow's head is a path of its own that began with a relative move.
    expect(iconById('arrow-right')?.path).toBe('M5 12h14M12 5l 7 7-7 7');
  });
});
