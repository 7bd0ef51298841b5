import { describe, expect, it } from 'vitest';
import {
  commit,
  fitWidthScale,
  initialEditState,
  insertPages,
  isChanged,
  movePage,
  newHistory,
  redo,
  removePage,
  resizedSignature,
  rotatePage,
  signaturePlacement,
  undo,
  unrotateFraction,
  updateText,
  zoomStep,
  type EditState,
} from './editState';

const ids = (s: EditState) => s.pages.map((p) => p.id);
const blank = (id: string) => ({ id, kind: 'blank' as const, width: 612, height: 792 });

describe('what counts as a change', () => {
  const base = initialEditState(3);
  it.each<[string, EditState, boolean]>([
    ['nothing', base, false],
    ['pages reordered', movePage(base, 'orig-2', 0), true],
    ['a page added', insertPages(base, [blank('blank-1')], null), true],
    ['a rotation turned back to 0', rotatePage(rotatePage(base, 'orig-0', 90), 'orig-0', -90), false],
    ['a rotation', rotatePage(base, 'orig-1', -90), true],
    ['a blank stamp', { ...base, texts: [{ id: 't', pageId: 'orig-0', text: '  \n', x: 0, y: 0, size: 14 }] }, false],
    ['a stamp with text', { ...base, texts: [{ id: 't', pageId: 'orig-0', text: 'x', x: 0, y: 0, size: 14 }] }, true],
    ['a form value', { ...base, formValues: { a: '' } }, true],
    ['flatten', { ...base, flatten: true }, true],
  ])('%s', (_name, state, changed) => {
    expect(isChanged(state, 3)).toBe(changed);
  });
});

describe('page list', () => {
  const base = initialEditState(3);
  it.each<[string, (s: EditState) => EditState, string[]]>([
    ['insert after the selected page', (s) => insertPages(s, [blank('blank-1'), blank('blank-2')], 'orig-0'), ['orig-0', 'blank-1', 'blank-2', 'orig-1', 'orig-2']],
    ['insert at the end without a selection', (s) => insertPages(s, [blank('blank-1')], null), ['orig-0', 'orig-1', 'orig-2', 'blank-1']],
    ['move the last page first', (s) => movePage(s, 'orig-2', 0), ['orig-2', 'orig-0', 'orig-1']],
    ['move past the end', (s) => movePage(s, 'orig-0', 9), ['orig-1', 'orig-2', 'orig-0']],
    ['remove the middle page', (s) => removePage(s, 'orig-1'), ['orig-0', 'orig-2']],
    ['the last page stays', (s) => removePage(removePage(removePage(s, 'orig-0'), 'orig-1'), 'orig-2'), ['orig-2']],
  ])('%s', (_name, edit, expected) => {
    expect(ids(edit(base))).toEqual(expected);
  });

  it('removing a page removes what was placed on it and its rotation', () => {
    let s = rotatePage(initialEditState(2), 'orig-1', 90);
    s = { ...s, texts: [{ id: 't', pageId: 'orig-1', text: 'x', x: 0, y: 0, size: 14 }] };
    s = removePage(s, 'orig-1');
    expect(s.texts).toEqual([]);
    expect(s.rotations).toEqual({});
  });

  it.each([
    [90, 90],
    [-90, 270],
    [360, 0],
  ])('rotating by %i gives %i', (delta, expected) => {
    expect(rotatePage(initialEditState(1), 'orig-0', delta).rotations['orig-0'] ?? 0).toBe(expected);
  });
});

describe('placing and sizing', () => {
  it.each([
    // aspects are width / height
    ['Letter page, wide image', 612 / 792, 4, { x: 0.62, y: 0.78, h: (0.3 * 612) / 792 / 4 }],
    ['tall image is capped', 612 / 792, 0.1, { x: 0.62, y: 0.1, h: 0.9 }],
    ['very wide image has a floor', 1, 100, { x: 0.62, y: 0.78, h: 0.03 }],
  ])('%s', (_name, pageAspect, imageAspect, expected) => {
    const placed = signaturePlacement(pageAspect, imageAspect);
    expect(placed.w).toBe(0.3);
    expect(placed.x).toBe(expected.x);
    expect(placed.y).toBeCloseTo(expected.y, 9);
    expect(placed.h).toBeCloseTo(expected.h, 9);
  });

  it.each([
    ['keeps aspect', { x: 0.1, y: 0.1 }, 0.4, { w: 0.4, h: 0.2 }],
    ['stops at the right edge', { x: 0.8, y: 0.1 }, 0.5, { w: 0.2, h: 0.1 }],
    ['stops at the bottom edge', { x: 0.1, y: 0.95 }, 0.4, { w: 0.4, h: 0.05 }],
    ['never smaller than the floor', { x: 0.1, y: 0.1 }, 0, { w: 0.03, h: 0.03 }],
  ])('resize %s', (_name, at, wanted, expected) => {
    const got = resizedSignature(at, wanted, 1, 2);
    expect(got.w).toBeCloseTo(expected.w, 9);
    expect(got.h).toBeCloseTo(expected.h, 9);
  });

  it('text size stays within 6..96', () => {
    const s = { ...initialEditState(1), texts: [{ id: 't', pageId: 'orig-0', text: '', x: 0, y: 0, size: 94 }] };
    expect(updateText(s, 't', { size: 98 }).texts[0]!.size).toBe(96);
    expect(updateText(s, 't', { size: 2 }).texts[0]!.size).toBe(6);
  });

  it.each([
    [1.2, 1, 1.4],
    [3.9, 1, 4],
    [0.5, -1, 0.4],
    [1.4, -1, 1.2],
  ])('zoom from %f by %i step gives %f', (from, dir, to) => {
    expect(zoomStep(from, dir as 1 | -1)).toBe(to);
  });

  it.each([
    [648, 612, false, 1],
    [632, 612, true, 1],
    [100, 612, false, 0.4],
  ])('fit width of a %i-px view to a %i-pt page (narrow %s)', (view, page, narrow, scale) => {
    expect(fitWidthScale(view, page, narrow)).toBe(scale);
  });
});

describe('undo history', () => {
  const base = initialEditState(2);
  const typed = (text: string): EditState => ({ ...base, texts: [{ id: 't', pageId: 'orig-0', text, x: 0, y: 0, size: 14 }] });

  it('changes with the same key are one step; another key starts a new one', () => {
    let h = newHistory(base);
    h = commit(h, typed(''));
    h = commit(h, typed('a'), 'text:t');
    h = commit(h, typed('ab'), 'text:t');
    h = commit(h, rotatePage(typed('ab'), 'orig-1', 90), null);
    expect(h.past).toHaveLength(3);
    h = undo(h);
    expect(h.present.texts[0]!.text).toBe('ab');
    h = undo(h);
    expect(h.present.texts[0]!.text).toBe('');
    h = redo(h);
    expect(h.present.texts[0]!.text).toBe('ab');
    // Typing after an undo starts a new step even with the same key.
    h = commit(h, typed('abc'), 'text:t');
    expect(h.future).toEqual([]);
    expect(undo(h).present.texts[0]!.text).toBe('ab');
  });

  it('keeps at most 100 earlier states', () => {
    let h = newHistory(base);
    for (let i = 0; i < 130; i += 1) h = commit(h, typed(String(i)));
    expect(h.past).toHaveLength(100);
    expect(h.past[0]!.texts[0]!.text).toBe('29');
  });
});

describe('a click on a turned page', () => {
  // The page's top-left corner, as it shows after each turn, maps back to (0, 0).
  it.each([
    [0, 0.1, 0.2, { x: 0.1, y: 0.2 }],
    [90, 0.98, 0.01, { x: 0.01, y: 0.02 }],
    [180, 0.75, 0.5, { x: 0.25, y: 0.5 }],
    [270, 0.01, 0.98, { x: 0.02, y: 0.01 }],
  ])('turned %i: (%f, %f)', (extra, u, v, expected) => {
    const got = unrotateFraction(u, v, extra);
    expect(got.x).toBeCloseTo(expected.x, 9);
    expect(got.y).toBeCloseTo(expected.y, 9);
  });
});
