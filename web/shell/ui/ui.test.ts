import { describe, expect, it } from 'vitest';
import { firstLetter, safeThemeColor } from './AppIcon';
import { placeMenu, placeSubmenu } from './menuPlacement';

describe('context menu placement', () => {
  const viewport = { width: 1280, height: 800 };
  it.each([
    ['in the open', 100, 100, { left: 100, top: 100 }],
    ['at the bottom-right corner', 1279, 799, { left: 1280 - 200 - 8, top: 800 - 150 - 8 }],
    ['past the top-left edge', -5, 2, { left: 8, top: 8 }],
  ])('%s', (_name, x, y, pos) => {
    expect(placeMenu(x, y, { width: 200, height: 150 }, viewport)).toEqual(pos);
  });

  it('opens submenus to the right, flips left near the edge and moves up near the bottom', () => {
    expect(placeSubmenu({ left: 100, right: 300, top: 200 }, { width: 160, height: 100 }, viewport)).toEqual({ left: 300, top: 200, flipped: false });
    expect(placeSubmenu({ left: 1000, right: 1200, top: 200 }, { width: 160, height: 100 }, viewport)).toEqual({ left: 840, top: 200, flipped: true });
    expect(placeSubmenu({ left: 100, right: 300, top: 750 }, { width: 160, height: 100 }, viewport).top).toBe(692);
  });
});

describe('web app theme colours', () => {
  it.each([
    ['#1a73e8', '#1a73e8'],
    ['rgb(10, 20, 30)', 'rgb(10, 20, 30)'],
    ['teal', 'teal'],
    ['url(https://x.example/p.gif)', '#64748b'],
    ['red; position: fixed', '#64748b'],
    [undefined, '#64748b'],
  ])('%j is painted as %s', (value, colour) => {
    expect(safeThemeColor(value)).toBe(colour);
  });
});

describe('web app fallback letter', () => {
  it.each([
    ['wiki', 'w'],
    ['  Élan', 'É'],
    ['😀 Smiles', '😀'],
    ['   ', '?'],
  ])('%j shows %j', (title, letter) => {
    expect(firstLetter(title)).toBe(letter);
  });
});
