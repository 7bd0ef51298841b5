// The deck: slides of 960 × 540 canvas units holding positioned elements,
// and the elements as they are when first added.

export const CANVAS_W = 960;
export const CANVAS_H = 540;
export const DEFAULT_BACKGROUND = '#ffffff';

export type Align = 'left' | 'center' | 'right';
export type ShapeKind = 'rect' | 'roundRect' | 'ellipse' | 'triangle' | 'diamond' | 'arrow';
export type Anchor = 'top' | 'right' | 'bottom' | 'left' | 'center';
export type Routing = 'straight' | 'elbow';

export const SHAPE_KINDS: readonly ShapeKind[] = ['rect', 'roundRect', 'ellipse', 'triangle', 'diamond', 'arrow'];
export const ANCHORS: readonly Anchor[] = ['top', 'right', 'bottom', 'left', 'center'];

export type Endpoint = { kind: 'free'; x: number; y: number } | { kind: 'shape'; ref: string; anchor: Anchor };

export interface Box {
  x: number;
  y: number;
  w: number;
  h: number;
}

interface Placed extends Box {
  id: string;
  rotation: number;
}

export interface TextElement extends Placed {
  type: 'text';
  text: string;
  fontSize: number;
  bold: boolean;
  italic: boolean;
  align: Align;
  color: string;
}

export interface ImageElement extends Placed {
  type: 'image';
  src: string;
}

export interface RectElement extends Placed {
  type: 'rect';
  fill: string;
}

export interface TableCell {
  text: string;
  bg?: string;
  color?: string;
}

export interface Merge {
  r: number;
  c: number;
  rowSpan: number;
  colSpan: number;
}

export interface TableElement extends Placed {
  type: 'table';
  rows: number;
  cols: number;
  cells: TableCell[][];
  colFractions: number[];
  merges: Merge[];
  borderColor: string;
  headerRow: boolean;
  fontSize: number;
  color: string;
}

export interface ShapeElement extends Placed {
  type: 'shape';
  shape: ShapeKind;
  fill: string;
  stroke: string;
  strokeWidth: number;
  text: string;
  fontSize: number;
  color: string;
}

export interface ConnectorElement extends Box {
  id: string;
  type: 'connector';
  start: Endpoint;
  end: Endpoint;
  routing: Routing;
  stroke: string;
  strokeWidth: number;
  arrowStart: boolean;
  arrowEnd: boolean;
}

export interface IconElement extends Placed {
  type: 'icon';
  iconId: string;
  color: string;
  strokeWidth: number;
}

export type SlideElement = TextElement | ImageElement | RectElement | TableElement | ShapeElement | ConnectorElement | IconElement;
export type PlacedElement = Exclude<SlideElement, ConnectorElement>;

export interface Slide {
  id: string;
  background: string;
  elements: SlideElement[];
}

export interface Deck {
  slides: Slide[];
}

export const DEFAULTS = {
  text: { text: 'Text', fontSize: 32, color: '#1f2937' },
  rect: { fill: '#3b82f6' },
  table: { borderColor: '#9ca3af', fontSize: 18, color: '#1f2937' },
  shape: { fill: '#dbeafe', stroke: '#2563eb', strokeWidth: 2, fontSize: 20, color: '#1f2937' },
  connector: { stroke: '#374151', strokeWidth: 2 },
  icon: { color: '#374151', strokeWidth: 1.8 },
} as const;

let counter = 0;

/** A new element or slide id: the prefix, a hyphen and a random UUID where the page has one. */
export function newId(prefix: string): string {
  const uuid = globalThis.crypto?.randomUUID?.();
  if (uuid) return `${prefix}-${uuid}`;
  counter += 1;
  return `${prefix}-${Date.now().toString(36)}-${counter}`;
}

export function newSlide(): Slide {
  return { id: newId('slide'), background: DEFAULT_BACKGROUND, elements: [] };
}

export function newDeck(): Deck {
  return { slides: [newSlide()] };
}

export function newText(): TextElement {
  return {
    id: newId('text'), type: 'text', x: 144, y: 216, w: 480, h: 80, rotation: 0,
    text: DEFAULTS.text.text, fontSize: DEFAULTS.text.fontSize, bold: false, italic: false, align: 'left', color: DEFAULTS.text.color,
  };
}

export function newImage(src: string): ImageElement {
  return { id: newId('image'), type: 'image', x: 288, y: 135, w: 384, h: 216, rotation: 0, src };
}

export function newRect(): RectElement {
  return { id: newId('rect'), type: 'rect', x: 288, y: 189, w: 288, h: 135, rotation: 0, fill: DEFAULTS.rect.fill };
}

export function emptyCells(rows: number, cols: number): TableCell[][] {
  return Array.from({ length: rows }, () => Array.from({ length: cols }, () => ({ text: '' })));
}

export function equalFractions(cols: number): number[] {
  return Array.from({ length: cols }, () => 1 / cols);
}

/** A new table: 1 to 20 rows and columns. */
export function newTable(rows = 3, cols = 3): TableElement {
  const r = Math.min(20, Math.max(1, Math.trunc(rows) || 1));
  const c = Math.min(20, Math.max(1, Math.trunc(cols) || 1));
  return {
    id: newId('table'), type: 'table', x: 144, y: 162, w: 672, h: Math.min(270, r * 46), rotation: 0,
    rows: r, cols: c, cells: emptyCells(r, c), colFractions: equalFractions(c), merges: [],
    borderColor: DEFAULTS.table.borderColor, headerRow: true, fontSize: DEFAULTS.table.fontSize, color: DEFAULTS.table.color,
  };
}

export function newShape(shape: ShapeKind): ShapeElement {
  return {
    id: newId('shape'), type: 'shape', x: 336, y: 189, w: 192, h: 108, rotation: 0, shape,
    fill: DEFAULTS.shape.fill, stroke: DEFAULTS.shape.stroke, strokeWidth: DEFAULTS.shape.strokeWidth,
    text: '', fontSize: DEFAULTS.shape.fontSize, color: DEFAULTS.shape.color,
  };
}

/** The box of a connector's free ends, at least 1 × 1; with no free end the box stays. */
export function withFreeEndsBox(c: ConnectorElement): ConnectorElement {
  const free = [c.start, c.end].filter((e): e is Extract<Endpoint, { kind: 'free' }> => e.kind === 'free');
  if (free.length === 0) return c;
  const xs = free.map((e) => e.x);
  const ys = free.map((e) => e.y);
  const x = Math.min(...xs);
  const y = Math.min(...ys);
  return { ...c, x, y, w: Math.max(1, Math.max(...xs) - x), h: Math.max(1, Math.max(...ys) - y) };
}

function connector(prefix: 'line' | 'connector', from: [number, number], to: [number, number], arrowEnd: boolean): ConnectorElement {
  return withFreeEndsBox({
    id: newId(prefix), type: 'connector', x: 0, y: 0, w: 1, h: 1,
    start: { kind: 'free', x: from[0], y: from[1] }, end: { kind: 'free', x: to[0], y: to[1] },
    routing: 'straight', stroke: DEFAULTS.connector.stroke, strokeWidth: DEFAULTS.connector.strokeWidth,
    arrowStart: false, arrowEnd,
  });
}

export function newLine(): ConnectorElement {
  return connector('line', [288, 270], [576, 270], false);
}

export function newConnector(): ConnectorElement {
  return connector('connector', [288, 243], [576, 324], true);
}

export const ICON_SIZE = 0.22 * CANVAS_H;

export function newIcon(iconId: string): IconElement {
  return {
    id: newId('icon'), type: 'icon', x: (CANVAS_W - ICON_SIZE) / 2, y: (CANVAS_H - ICON_SIZE) / 2, w: ICON_SIZE, h: ICON_SIZE,
    rotation: 0, iconId, color: DEFAULTS.icon.color, strokeWidth: DEFAULTS.icon.strokeWidth,
  };
}

export function isPlaced(el: SlideElement): el is PlacedElement {
  return el.type !== 'connector';
}
