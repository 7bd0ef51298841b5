// The .owslide file: the deck as two-space JSON, and a reader that takes
// whatever it is given and never fails. Values that end up in styles and
// sources are checked here once: colours must be colours (no url()), and
// images must be inline data images; anything else takes its default.
import {
  ANCHORS, DEFAULT_BACKGROUND, DEFAULTS, equalFractions, newDeck, newId, newSlide, SHAPE_KINDS,
  type Anchor, type ConnectorElement, type Deck, type Endpoint, type Merge, type ShapeKind, type Slide, type SlideElement,
  type TableCell, type TableElement,
} from './model';

export const MAX_TABLE_SIZE = 50;

type Obj = Record<string, unknown>;

function isObject(v: unknown): v is Obj {
  return typeof v === 'object' && v !== null && !Array.isArray(v);
}

function finite(v: unknown): v is number {
  return typeof v === 'number' && Number.isFinite(v);
}

const HEX = /^#(?:[0-9a-f]{3,4}|[0-9a-f]{6}|[0-9a-f]{8})$/i;

export type ColourCheck = (value: string) => boolean;

/** The page's own colour parser where there is one; without it only hex colours pass. */
export function pageSupportsColour(value: string): boolean {
  const css = (globalThis as { CSS?: { supports?: (p: string, v: string) => boolean } }).CSS;
  return typeof css?.supports === 'function' ? css.supports('color', value) : false;
}

/** A colour safe to place in a style: hex, or one the colour parser accepts that loads nothing. */
export function isSafeColour(value: unknown, supports: ColourCheck = pageSupportsColour): value is string {
  if (typeof value !== 'string' || value.trim() === '') return false;
  if (HEX.test(value)) return true;
  if (/url\s*\(/i.test(value) || /[;{}<>\\]/.test(value)) return false;
  return supports(value);
}

export function isImageSource(value: unknown): value is string {
  return typeof value === 'string' && /^data:image\//i.test(value);
}

interface Reader {
  colour(v: unknown, fallback: string): string;
}

function text(v: unknown, fallback: string): string {
  return typeof v === 'string' ? v : fallback;
}

function size(v: unknown, fallback: number): number {
  return finite(v) ? v : fallback;
}

function readEndpoint(v: unknown): Endpoint {
  if (isObject(v) && v.kind === 'shape' && typeof v.ref === 'string') {
    const anchor = ANCHORS.includes(v.anchor as Anchor) ? (v.anchor as Anchor) : 'center';
    return { kind: 'shape', ref: v.ref, anchor };
  }
  if (isObject(v)) return { kind: 'free', x: finite(v.x) ? v.x : 0, y: finite(v.y) ? v.y : 0 };
  return { kind: 'free', x: 0, y: 0 };
}

function readCell(v: unknown, r: Reader): TableCell {
  if (typeof v === 'string') return { text: v };
  if (!isObject(v)) return { text: '' };
  const cell: TableCell = { text: text(v.text, '') };
  if (typeof v.bg === 'string' && isSafeColourFor(r, v.bg)) cell.bg = v.bg;
  if (typeof v.color === 'string' && isSafeColourFor(r, v.color)) cell.color = v.color;
  return cell;
}

/** A cell's own colours are optional: an unsafe one is left out rather than replaced. */
function isSafeColourFor(r: Reader, v: string): boolean {
  return r.colour(v, '') !== '';
}

function clampCount(v: number): number {
  return Math.min(MAX_TABLE_SIZE, Math.max(1, Math.trunc(v)));
}

/** Fractions scaled to sum 1, equal shares when they sum to nothing. */
export function normalizeFractions(values: readonly number[], cols: number): number[] {
  const raw = Array.from({ length: cols }, (_, i) => {
    const v = values[i];
    return finite(v) && v > 0 ? v : 0;
  });
  const sum = raw.reduce((a, b) => a + b, 0);
  if (!(sum > 0)) return equalFractions(cols);
  return raw.map((v) => v / sum);
}

export function mergesOverlap(a: Merge, b: Merge): boolean {
  return a.r < b.r + b.rowSpan && b.r < a.r + a.rowSpan && a.c < b.c + b.colSpan && b.c < a.c + a.colSpan;
}

function readMerges(v: unknown, rows: number, cols: number): Merge[] {
  if (!Array.isArray(v)) return [];
  const accepted: Merge[] = [];
  for (const m of v) {
    if (!isObject(m) || !finite(m.r) || !finite(m.c)) continue;
    const span = (s: unknown) => (finite(s) ? Math.max(1, Math.trunc(s)) : 1);
    const merge: Merge = { r: Math.trunc(m.r), c: Math.trunc(m.c), rowSpan: span(m.rowSpan), colSpan: span(m.colSpan) };
    if (merge.r < 0 || merge.c < 0 || merge.r + merge.rowSpan > rows || merge.c + merge.colSpan > cols) continue;
    if (merge.rowSpan === 1 && merge.colSpan === 1) continue;
    if (accepted.some((a) => mergesOverlap(a, merge))) continue;
    accepted.push(merge);
  }
  return accepted;
}

function readTable(v: Obj, base: { id: string; x: number; y: number; w: number; h: number; rotation: number }, r: Reader): TableElement {
  const cellRows = Array.isArray(v.cells) ? v.cells : null;
  const rows = clampCount(finite(v.rows) ? v.rows : cellRows && cellRows.length > 0 ? cellRows.length : 3);
  const firstRow = cellRows && Array.isArray(cellRows[0]) ? (cellRows[0] as unknown[]) : null;
  const cols = clampCount(finite(v.cols) ? v.cols : firstRow && firstRow.length > 0 ? firstRow.length : 3);
  const cells = Array.from({ length: rows }, (_, i) => {
    const row = cellRows && Array.isArray(cellRows[i]) ? (cellRows[i] as unknown[]) : [];
    return Array.from({ length: cols }, (_, j) => readCell(row[j], r));
  });
  return {
    ...base,
    type: 'table',
    rows,
    cols,
    cells,
    colFractions: normalizeFractions(Array.isArray(v.colFractions) ? (v.colFractions as number[]) : [], cols),
    merges: readMerges(v.merges, rows, cols),
    borderColor: r.colour(v.borderColor, DEFAULTS.table.borderColor),
    headerRow: v.headerRow !== false,
    fontSize: size(v.fontSize, DEFAULTS.table.fontSize),
    color: r.colour(v.color, DEFAULTS.table.color),
  };
}

function readElement(v: unknown, r: Reader): SlideElement | null {
  if (!isObject(v)) return null;
  const id = typeof v.id === 'string' && v.id !== '' ? v.id : newId('el');
  const box = { x: size(v.x, 0), y: size(v.y, 0), w: size(v.w, 100), h: size(v.h, 60) };
  const base = { id, ...box, rotation: size(v.rotation, 0) };
  switch (v.type) {
    case 'text':
      return {
        ...base, type: 'text', text: text(v.text, DEFAULTS.text.text), fontSize: size(v.fontSize, DEFAULTS.text.fontSize),
        bold: v.bold === true, italic: v.italic === true, align: v.align === 'center' || v.align === 'right' ? v.align : 'left',
        color: r.colour(v.color, DEFAULTS.text.color),
      };
    case 'image':
      // Only inline images: a slide never loads anything from elsewhere.
      return isImageSource(v.src) ? { ...base, type: 'image', src: v.src } : null;
    case 'rect':
      return { ...base, type: 'rect', fill: r.colour(v.fill, DEFAULTS.rect.fill) };
    case 'table':
      return readTable(v, base, r);
    case 'shape':
      return {
        ...base, type: 'shape', shape: SHAPE_KINDS.includes(v.shape as ShapeKind) ? (v.shape as ShapeKind) : 'rect',
        fill: v.fill === 'none' ? 'none' : r.colour(v.fill, DEFAULTS.shape.fill), stroke: r.colour(v.stroke, DEFAULTS.shape.stroke),
        strokeWidth: size(v.strokeWidth, DEFAULTS.shape.strokeWidth), text: text(v.text, ''),
        fontSize: size(v.fontSize, DEFAULTS.shape.fontSize), color: r.colour(v.color, DEFAULTS.shape.color),
      };
    case 'connector': {
      const c: ConnectorElement = {
        id, ...box, type: 'connector', start: readEndpoint(v.start), end: readEndpoint(v.end),
        routing: v.routing === 'elbow' ? 'elbow' : 'straight', stroke: r.colour(v.stroke, DEFAULTS.connector.stroke),
        strokeWidth: size(v.strokeWidth, DEFAULTS.connector.strokeWidth), arrowStart: v.arrowStart === true, arrowEnd: v.arrowEnd === true,
      };
      return c;
    }
    case 'icon':
      if (typeof v.iconId !== 'string' || v.iconId === '') return null;
      return {
        ...base, type: 'icon', iconId: v.iconId, color: r.colour(v.color, DEFAULTS.icon.color),
        strokeWidth: size(v.strokeWidth, DEFAULTS.icon.strokeWidth),
      };
    default:
      return null;
  }
}

function readSlide(v: unknown, r: Reader): Slide {
  if (!isObject(v)) return newSlide();
  const elements = Array.isArray(v.elements) ? v.elements.map((e) => readElement(e, r)).filter((e): e is SlideElement => e !== null) : [];
  return {
    id: typeof v.id === 'string' && v.id !== '' ? v.id : newId('slide'),
    background: r.colour(v.background, DEFAULT_BACKGROUND),
    elements,
  };
}

/** Any value as a deck: what cannot be read becomes its default, never an error. */
export function readDeck(value: unknown, supports: ColourCheck = pageSupportsColour): Deck {
  if (!isObject(value) || !Array.isArray(value.slides) || value.slides.length === 0) return newDeck();
  const reader: Reader = { colour: (v, fallback) => (isSafeColour(v, supports) ? v : fallback) };
  return { slides: value.slides.map((s) => readSlide(s, reader)) };
}

export function serializeDeck(deck: Deck): string {
  return JSON.stringify({ slides: deck.slides }, null, 2);
}

/** A name that is neither .owslide nor .json gets .owslide. */
export function completeFileName(name: string): string {
  return /\.(owslide|json)$/i.test(name) ? name : `${name}.owslide`;
}

/** The name without .owslide or .json, or "Presentation". */
export function printTitle(name: string): string {
  return name.replace(/\.(owslide|json)$/i, '') || 'Presentation';
}
