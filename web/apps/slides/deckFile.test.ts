import { describe, expect, it } from 'vitest';
import { completeFileName, isSafeColour, printTitle, readDeck, serializeDeck } from './deckFile';
import { readDraft } from './draft';
import type { Deck, SlideElement } from './model';

/** The page's colour parser, as far as these cases need it. */
const supports = (v: string) => /^(red|transparent|rgb\([^)]*\)|var\([^)]*\)|url\([^)]*\))$/i.test(v);

const readOne = (el: unknown): SlideElement | undefined => readDeck({ slides: [{ elements: [el] }] }, supports).slides[0]!.elements[0];

describe('reading a deck', () => {
  it.each([
    ['null', null],
    ['an array', []],
    ['no slides', {}],
    ['empty slides', { slides: [] }],
    ['slides not an array', { slides: 'x' }],
  ])('%s gives one empty white slide', (_what, value) => {
    const deck = readDeck(value, supports);
    expect(deck.slides).toHaveLength(1);
    expect(deck.slides[0]).toMatchObject({ background: '#ffffff', elements: [] });
    expect(deck.slides[0]!.id).toMatch(/^slide-/);
  });

  it('reads slides field by field, replacing what is unreadable', () => {
    const deck = readDeck({ slides: [7, { id: '', background: 3, elements: 'x' }, { id: 's3', background: '#000', elements: [null, { type: 'video' }] }] }, supports);
    expect(deck.slides.map((s) => [s.background, s.elements.length])).toEqual([['#ffffff', 0], ['#ffffff', 0], ['#000', 0]]);
    expect(deck.slides[2]!.id).toBe('s3');
    expect(deck.slides[1]!.id).not.toBe('');
  });

  it.each<[string, unknown, Partial<SlideElement> | undefined]>([
    ['a text with defaults', { type: 'text' }, { x: 0, y: 0, w: 100, h: 60, rotation: 0, text: 'Text', fontSize: 32, bold: false, italic: false, align: 'left', color: '#1f2937' }],
    ['flags only when exactly true', { type: 'text', bold: 'true', italic: 1, align: 'justify' }, { bold: false, italic: false, align: 'left' }],
    ['centred text', { type: 'text', align: 'center', bold: true, fontSize: 'big', x: Infinity }, { align: 'center', bold: true, fontSize: 32, x: 0 }],
    ['an image without a source', { type: 'image' }, undefined],
    ['an image from the web', { type: 'image', src: 'https://example.com/a.png' }, undefined],
    ['an image from a script URL', { type: 'image', src: 'javascript:alert(1)' }, undefined],
    ['an inline image', { type: 'image', src: 'data:image/png;base64,AA==' }, { src: 'data:image/png;base64,AA==' }],
    ['an unknown shape', { type: 'shape', shape: 'star' }, { shape: 'rect', fill: '#dbeafe', stroke: '#2563eb', strokeWidth: 2, text: '', fontSize: 20 }],
    ['a shape without fill', { type: 'shape', shape: 'ellipse', fill: 'none' }, { shape: 'ellipse', fill: 'none' }],
    ['an icon without id', { type: 'icon', iconId: '' }, undefined],
    ['an icon', { type: 'icon', iconId: 'star', strokeWidth: 3 }, { iconId: 'star', color: '#374151', strokeWidth: 3 }],
    ['an element of another type', { type: 'chart' }, undefined],
    ['an element without id', { type: 'rect', id: 5 }, { type: 'rect', fill: '#3b82f6' }],
  ])('%s', (_what, input, expected) => {
    const el = readOne(input);
    if (expected === undefined) expect(el).toBeUndefined();
    else expect(el).toMatchObject(expected);
  });

  it.each([
    ['hex', '#abc', '#abc'],
    ['long hex', '#A1B2C3D4', '#A1B2C3D4'],
    ['a named colour', 'red', 'red'],
    ['a functional colour', 'rgb(1, 2, 3)', 'rgb(1, 2, 3)'],
    ['a url', 'url(https://x/y.png)', '#3b82f6'],
    ['a url hidden in a colour function', 'rgb(url(x))', '#3b82f6'],
    ['style injection', 'red; background: url(x)', '#3b82f6'],
    ['markup', '"><script>', '#3b82f6'],
    ['not a colour', 'banana', '#3b82f6'],
    ['a number', 12, '#3b82f6'],
  ])('a fill given as %s reads as %j', (_what, fill, expected) => {
    expect(readOne({ type: 'rect', fill })).toMatchObject({ fill: expected });
  });

  it('checks every colour of a slide, and leaves out unsafe cell colours', () => {
    const deck = readDeck({
      slides: [{
        background: 'url(x)',
        elements: [
          { type: 'table', color: 'url(x)', borderColor: 'url(y)', cells: [[{ text: 'a', bg: 'url(x)', color: '#f00' }]] },
          { type: 'connector', stroke: 'expression(x)' },
          { type: 'icon', iconId: 'star', color: 'url(x)' },
        ],
      }],
    }, supports);
    const [table, line, icon] = deck.slides[0]!.elements;
    expect(deck.slides[0]!.background).toBe('#ffffff');
    expect(table).toMatchObject({ color: '#1f2937', borderColor: '#9ca3af', cells: [[{ text: 'a', color: '#f00' }]] });
    expect((table as { cells: object[][] }).cells[0]![0]).not.toHaveProperty('bg');
    expect(line).toMatchObject({ stroke: '#374151' });
    expect(icon).toMatchObject({ color: '#374151' });
  });

  it('accepts only hex colours where the page has no colour parser', () => {
    expect(isSafeColour('#fff')).toBe(true);
    expect(isSafeColour('red')).toBe(false);
  });
});

describe('reading tables', () => {
  const table = (input: object) => readOne({ type: 'table', ...input }) as Extract<SlideElement, { type: 'table' }>;

  it('clamps the size to 50 and rebuilds the cells to rows × cols', () => {
    const t = table({ rows: 80, cols: 2, cells: [['a', { text: 'b', bg: '#fff' }, 'dropped'], 7] });
    expect([t.rows, t.cols, t.cells.length, t.cells.every((r) => r.length === 2)]).toEqual([50, 2, 50, true]);
    expect(t.cells[0]).toEqual([{ text: 'a' }, { text: 'b', bg: '#fff' }]);
    expect(t.cells[1]).toEqual([{ text: '' }, { text: '' }]);
  });

  it.each([
    ['the size from the cells', { cells: [['a', 'b'], ['c', 'd'], ['e', 'f']] }, [3, 2]],
    ['the default size', {}, [3, 3]],
    ['a size below one', { rows: 0, cols: -4 }, [1, 1]],
  ])('takes %s', (_what, input, size) => {
    const t = table(input);
    expect([t.rows, t.cols]).toEqual(size);
  });

  it.each([
    ['scaled to sum 1', [2, 2], [0.5, 0.5]],
    ['missing ones as 0', [3], [1, 0]],
    ['equal when nothing is positive', [0, 0], [0.5, 0.5]],
    ['equal when not numbers', ['a', null], [0.5, 0.5]],
    ['negative ones as 0', [-1, 1], [0, 1]],
  ])('column fractions %s', (_what, colFractions, expected) => {
    expect(table({ cols: 2, rows: 1, colFractions }).colFractions).toEqual(expected);
  });

  it('keeps merges that fit, are bigger than a cell and overlap no earlier one', () => {
    const t = table({
      rows: 4, cols: 4,
      merges: [
        { r: 0, c: 0, rowSpan: 2, colSpan: 2 },
        { r: 1, c: 1, rowSpan: 2, colSpan: 1 }, // overlaps the first
        { r: 3, c: 3 }, // one cell
        { r: 2, c: 3, rowSpan: 3 }, // outside
        { r: 'x', c: 0, colSpan: 2 }, // no row
        { r: 3, c: 0, colSpan: 3, rowSpan: 'a' },
      ],
    });
    expect(t.merges).toEqual([{ r: 0, c: 0, rowSpan: 2, colSpan: 2 }, { r: 3, c: 0, rowSpan: 1, colSpan: 3 }]);
  });

  it('takes headerRow as true unless exactly false', () => {
    expect([table({}).headerRow, table({ headerRow: 0 }).headerRow, table({ headerRow: false }).headerRow]).toEqual([true, true, false]);
  });
});

describe('reading connectors', () => {
  it.each([
    ['a bound end', { kind: 'shape', ref: 'r1', anchor: 'left' }, { kind: 'shape', ref: 'r1', anchor: 'left' }],
    ['an unknown anchor', { kind: 'shape', ref: 'r1', anchor: 'middle' }, { kind: 'shape', ref: 'r1', anchor: 'center' }],
    ['a bound end without ref', { kind: 'shape', x: 4, y: 'a' }, { kind: 'free', x: 4, y: 0 }],
    ['a free end', { x: 10, y: 20 }, { kind: 'free', x: 10, y: 20 }],
    ['a missing end', undefined, { kind: 'free', x: 0, y: 0 }],
  ])('%s', (_what, start, expected) => {
    const c = readOne({ type: 'connector', start, routing: 'curvy', rotation: 45 });
    expect(c).toMatchObject({ start: expected, end: { kind: 'free', x: 0, y: 0 }, routing: 'straight', arrowStart: false, arrowEnd: false });
    expect(c).not.toHaveProperty('rotation');
  });
});

describe('the file', () => {
  it('writes the deck as two-space JSON with the one key slides, and reads it back the same', () => {
    const deck: Deck = readDeck({ slides: [{ id: 's', elements: [{ id: 't', type: 'text', text: 'Hi' }] }] }, supports);
    const text = serializeDeck(deck);
    expect(Object.keys(JSON.parse(text))).toEqual(['slides']);
    expect(text.split('\n')[1]).toBe('  "slides": [');
    expect(readDeck(JSON.parse(text), supports)).toEqual(deck);
  });

  it.each([
    ['Plan', 'Plan.owslide'],
    ['Plan.owslide', 'Plan.owslide'],
    ['Plan.JSON', 'Plan.JSON'],
    ['Plan.OwSlide', 'Plan.OwSlide'],
    ['Plan.txt', 'Plan.txt.owslide'],
  ])('the name %j is saved as %j', (name, expected) => {
    expect(completeFileName(name)).toBe(expected);
  });

  it.each([
    ['Plan.owslide', 'Plan'],
    ['Plan.json', 'Plan'],
    ['.owslide', 'Presentation'],
    ['Untitled.owslide', 'Untitled'],
  ])('prints %j as %j', (name, title) => {
    expect(printTitle(name)).toBe(title);
  });
});

describe('the draft', () => {
  it.each([
    ['nothing', null, 'Untitled.owslide', null],
    ['a name without a path', { filename: 'A.owslide' }, 'Untitled.owslide', null],
    ['a path with an empty name', { filename: '', sourcePath: '/w/a.owslide' }, 'Untitled.owslide', '/w/a.owslide'],
    ['a name and a path', { filename: 'A.owslide', sourcePath: '/w/A.owslide' }, 'A.owslide', '/w/A.owslide'],
  ])('%s', (_what, stored, filename, sourcePath) => {
    const draft = readDraft(stored);
    expect([draft.filename, draft.sourcePath, draft.deck.slides.length]).toEqual([filename, sourcePath, 1]);
  });
});
