// The Letters PDF export: the editor's document laid out on A4 pages by a
// layout engine of its own and written with pdf-lib, with subsets of the
// Liberation faces embedded. Loaded only when an export is asked for.
import fontkit from '@pdf-lib/fontkit';
import { beginText, endText, PDFDocument, rgb, setFillingColor, setFontAndSize, setTextMatrix, showText, type PDFFont, type PDFImage, type PDFName, type PDFPage, type RGB } from 'pdf-lib';
import { loadFont, type LiberationFace } from '../../../shell/fonts';
import { breakLines, codeRuns, facesUsed, familyOf, runsOf, styleOf, type DocNode, type Family, type FaceStyle as Style, type Run, type Token } from './pdfLayout';

export const PAGE_WIDTH = 595.28;
export const PAGE_HEIGHT = 841.89;
export const MARGIN = 56;
export const CONTENT_WIDTH = PAGE_WIDTH - 2 * MARGIN;
export const TOP = PAGE_HEIGHT - MARGIN;

const TEXT = rgb(0.12, 0.16, 0.22);
const LINK = rgb(0.15, 0.39, 0.92);
const QUOTED = rgb(0.28, 0.34, 0.41);
const RULE = rgb(0.8, 0.84, 0.88);
const BODY_SIZE = 11;
const BODY_FACTOR = 1.4;
const CODE_SIZE = 10;

const FAMILY_FILES: Record<Family, string> = { sans: 'LiberationSans', serif: 'LiberationSerif', mono: 'LiberationMono' };

export interface DecodedImage {
  /** PNG or JPEG bytes that pdf-lib embeds as they are. */
  bytes: Uint8Array;
  kind: 'png' | 'jpg';
  width: number;
  height: number;
}

export interface PdfOptions {
  loadFont?: (face: LiberationFace) => Promise<Uint8Array>;
  decodeImage?: (src: string) => Promise<DecodedImage | null>;
}

export interface LettersPdf {
  bytes: Uint8Array;
  /** Characters that no embedded face could show (left blank), each once. */
  unshowable: string[];
}

interface Face {
  pdf: PDFFont;
  has(cp: number): boolean;
  widths: Map<string, { text: string; width: number }>;
}

interface Chunk {
  text: string;
  x: number;
  face: Face;
  color: RGB;
}

interface BlockStyle {
  size: number;
  factor: number;
  align: string;
  family: Family;
  indent: number;
  marker?: string;
  color: RGB;
  keepLeadingSpace?: boolean;
}

function numberAttr(value: unknown): number | null {
  const n = typeof value === 'number' ? value : typeof value === 'string' && value.trim() !== '' ? Number(value) : NaN;
  return Number.isFinite(n) ? n : null;
}

function dataUrlBytes(src: string): { type: string; bytes: Uint8Array } | null {
  const m = /^data:([^;,]+)(;base64)?,(.*)$/s.exec(src);
  if (!m) return null;
  const payload = m[3]!;
  if (m[2]) {
    const binary = atob(payload.replace(/\s+/g, ''));
    const bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
    return { type: m[1]!.toLowerCase(), bytes };
  }
  return { type: m[1]!.toLowerCase(), bytes: new TextEncoder().encode(decodeURIComponent(payload)) };
}

/**
 * Decodes an image in the page. PNG and JPEG go in as they are (their pixel
 * size read from the file); anything else is drawn at its natural size and
 * re-encoded as PNG.
 */
async function decodeInPage(src: string): Promise<DecodedImage | null> {
  const data = dataUrlBytes(src);
  if (!data || !data.type.startsWith('image/')) return null;
  const blob = new Blob([data.bytes as BlobPart], { type: data.type });
  const bitmap = await createImageBitmap(blob);
  try {
    const { width, height } = bitmap;
    if (data.type === 'image/jpeg') return { bytes: data.bytes, kind: 'jpg', width, height };
    if (data.type === 'image/png') return { bytes: data.bytes, kind: 'png', width, height };
    const canvas = new OffscreenCanvas(width, height);
    const context = canvas.getContext('2d');
    if (!context) return null;
    context.drawImage(bitmap, 0, 0);
    const png = await canvas.convertToBlob({ type: 'image/png' });
    return { bytes: new Uint8Array(await png.arrayBuffer()), kind: 'png', width, height };
  } finally {
    bitmap.close();
  }
}

class Layout {
  page: PDFPage;
  y = TOP;
  /** The open quote's top on the current page, and whether a line of it is there yet. */
  quote: { top: number; drawn: boolean } | null = null;
  readonly unshowable = new Set<string>();
  /** The page's resource name of each font it uses. */
  fontKeys = new Map<PDFFont, PDFName>();

  constructor(
    readonly pdf: PDFDocument,
    readonly faceOf: (family: Family, style: Style) => Face,
  ) {
    this.page = pdf.addPage([PAGE_WIDTH, PAGE_HEIGHT]);
  }

  newPage(): void {
    if (this.quote?.drawn) this.quoteBar(this.y, this.quote.top);
    this.page = this.pdf.addPage([PAGE_WIDTH, PAGE_HEIGHT]);
    this.fontKeys = new Map();
    this.y = TOP;
    if (this.quote) this.quote = { top: TOP, drawn: false };
  }

  quoteBar(endY: number, top: number): void {
    const bottom = endY + 2;
    if (bottom < top) this.page.drawRectangle({ x: MARGIN, y: bottom, width: 3, height: top - bottom, color: RULE });
  }

  /** The token's text as drawable in the face (unshowable characters as spaces) and its width. */
  measure(face: Face, text: string, size: number): { text: string; width: number } {
    let known = face.widths.get(text);
    if (!known) {
      let drawable = '';
      for (const ch of text) {
        const cp = ch.codePointAt(0)!;
        if (face.has(cp)) drawable += ch;
        else {
          if (!/\s/.test(ch)) this.unshowable.add(ch);
          drawable += ' ';
        }
      }
      known = { text: drawable, width: face.pdf.widthOfTextAtSize(drawable, 1) };
      face.widths.set(text, known);
    }
    return { text: known.text, width: known.width * size };
  }

  block(runs: Run[], s: BlockStyle): void {
    const lineWidth = CONTENT_WIDTH - s.indent;
    const x0 = MARGIN + s.indent;
    const faceFor = (run: Run) => this.faceOf(s.family, styleOf(run.bold, run.italic));
    const lines = breakLines(runs, lineWidth, (text, run) => this.measure(faceFor(run), text, s.size), s.keepLeadingSpace);
    lines.forEach((line, index) => {
      if (this.y - s.size * s.factor < MARGIN) this.newPage();
      const baseline = this.y - 0.8 * s.size;
      const textWidth = line.reduce((sum, t) => sum + t.width, 0);
      let x = x0;
      let extra = 0;
      if (s.align === 'center') x += (lineWidth - textWidth) / 2;
      else if (s.align === 'right') x += lineWidth - textWidth;
      else if (s.align === 'justify' && index < lines.length - 1) {
        const spaces = line.filter((t) => t.space).length;
        if (spaces > 0) extra = (lineWidth - textWidth) / spaces;
      }
      if (index === 0 && s.marker) {
        const face = this.faceOf(s.family, 'Regular');
        const marker = this.measure(face, s.marker, s.size);
        this.showChunks([{ text: marker.text, x: x0 - 5 - marker.width, face, color: s.color }], baseline, s.size);
      }
      this.drawLine(line, x, baseline, extra, s, faceFor);
      if (this.quote) this.quote.drawn = true;
      this.y -= s.size * s.factor;
    });
  }

  /** Draws a line's tokens; neighbours in one face and colour share one text operation when nothing stretches them. */
  drawLine(line: Token[], x: number, baseline: number, extra: number, s: BlockStyle, faceFor: (run: Run) => Face): void {
    const chunks: Chunk[] = [];
    let pending: Chunk | null = null;
    for (const token of line) {
      const face = faceFor(token.run);
      const color = token.run.link ? LINK : s.color;
      if (pending !== null && pending.face === face && pending.color === color && extra === 0) {
        pending.text += token.text;
      } else {
        pending = { text: token.text, x, face, color };
        chunks.push(pending);
      }
      if (!token.space) {
        if (token.run.underline || token.run.link) this.rule(x, x + token.width, baseline - 1.5, color);
        if (token.run.strike) this.rule(x, x + token.width, baseline + 0.28 * s.size, color);
      }
      x += token.width + (token.space ? extra : 0);
    }
    this.showChunks(chunks.filter((c) => c.text.trim() !== ''), baseline, s.size);
  }

  /**
   * One text object for a line. Written with the text operators directly:
   * pdf-lib's drawText adds a fresh font entry to the page's resources on
   * every call.
   */
  showChunks(chunks: Chunk[], baseline: number, size: number): void {
    if (chunks.length === 0) return;
    const ops = [beginText()];
    let font: Face | null = null;
    let color: RGB | null = null;
    for (const chunk of chunks) {
      if (chunk.face !== font) {
        font = chunk.face;
        let key = this.fontKeys.get(font.pdf);
        if (!key) {
          key = this.page.node.newFontDictionary(font.pdf.name, font.pdf.ref);
          this.fontKeys.set(font.pdf, key);
        }
        ops.push(setFontAndSize(key, size));
      }
      if (chunk.color !== color) {
        color = chunk.color;
        ops.push(setFillingColor(color));
      }
      ops.push(setTextMatrix(1, 0, 0, 1, chunk.x, baseline), showText(font.pdf.encodeText(chunk.text)));
    }
    ops.push(endText());
    this.page.pushOperators(...ops);
  }

  rule(x1: number, x2: number, y: number, color: RGB): void {
    this.page.drawLine({ start: { x: x1, y }, end: { x: x2, y }, thickness: 0.5, color });
  }
}

function textBlockStyle(node: DocNode, size: number, factor: number, extra: Partial<BlockStyle> = {}): BlockStyle {
  const align = typeof node.attrs?.textAlign === 'string' ? node.attrs.textAlign : 'left';
  return { size, factor, align, family: familyOf(node.attrs?.fontFamily), indent: 0, color: TEXT, ...extra };
}

function paragraphFactor(node: DocNode): number {
  return numberAttr(node.attrs?.lineHeight) ?? BODY_FACTOR;
}

async function layoutList(layout: Layout, list: DocNode, depth: number): Promise<void> {
  const start = list.type === 'orderedList' ? (numberAttr(list.attrs?.start) ?? 1) : 1;
  for (const [index, item] of (list.content ?? []).entries()) {
    let first = true;
    for (const child of item.content ?? []) {
      if (child.type === 'bulletList' || child.type === 'orderedList') {
        await layoutList(layout, child, depth + 1);
        first = false;
        continue;
      }
      const marker = first ? (list.type === 'orderedList' ? `${start + index}.` : '•') : undefined;
      layout.block(runsOf(child), textBlockStyle(child, BODY_SIZE, paragraphFactor(child), { indent: 18 * (depth + 1), ...(marker ? { marker } : {}) }));
      layout.y -= 2;
      first = false;
    }
  }
  layout.y -= 4;
}

async function layoutImage(layout: Layout, node: DocNode, images: Map<string, Promise<PDFImage | null>>, decode: (src: string) => Promise<DecodedImage | null>): Promise<void> {
  const src = node.attrs?.src;
  if (typeof src !== 'string' || !src.startsWith('data:')) return;
  let pending = images.get(src);
  if (!pending) {
    pending = (async () => {
      try {
        const decoded = await decode(src);
        if (!decoded) return null;
        return decoded.kind === 'jpg' ? await layout.pdf.embedJpg(decoded.bytes) : await layout.pdf.embedPng(decoded.bytes);
      } catch {
        return null;
      }
    })();
    images.set(src, pending);
  }
  const image = await pending;
  if (!image) return;
  const requested = numberAttr(node.attrs?.width);
  let width = Math.min(requested !== null ? requested * 0.75 : image.width * 0.5, CONTENT_WIDTH);
  let height = (width * image.height) / image.width;
  // Taller than a page: scaled down to fit one.
  const room = TOP - MARGIN - 8;
  if (height > room) {
    width *= room / height;
    height = room;
  }
  if (layout.y - (height + 8) < MARGIN) layout.newPage();
  const align = node.attrs?.align;
  const x = align === 'center' ? MARGIN + (CONTENT_WIDTH - width) / 2 : align === 'right' ? MARGIN + CONTENT_WIDTH - width : MARGIN;
  layout.page.drawImage(image, { x, y: layout.y - height, width, height });
  layout.y -= height + 8;
}

async function layoutNode(layout: Layout, node: DocNode, images: Map<string, Promise<PDFImage | null>>, decode: (src: string) => Promise<DecodedImage | null>): Promise<void> {
  switch (node.type) {
    case 'heading': {
      const level = numberAttr(node.attrs?.level);
      const size = level === 1 ? 20 : level === 2 ? 16 : 13;
      layout.y -= 6;
      layout.block(runsOf(node), textBlockStyle(node, size, 1.25));
      layout.y -= 4;
      return;
    }
    case 'paragraph':
      layout.block(runsOf(node), textBlockStyle(node, BODY_SIZE, paragraphFactor(node)));
      layout.y -= 6;
      return;
    case 'codeBlock':
      layout.block(codeRuns(node), { size: CODE_SIZE, factor: BODY_FACTOR, align: 'left', family: 'mono', indent: 0, color: TEXT, keepLeadingSpace: true });
      layout.y -= 6;
      return;
    case 'bulletList':
    case 'orderedList':
      await layoutList(layout, node, 0);
      return;
    case 'blockquote': {
      const outer = layout.quote;
      const startY = layout.y;
      layout.quote = { top: startY, drawn: false };
      for (const child of node.content ?? []) {
        layout.block(runsOf(child), { size: BODY_SIZE, factor: paragraphFactor(child), align: 'left', family: familyOf(child.attrs?.fontFamily), indent: 16, color: QUOTED });
        layout.y -= 4;
      }
      const quote = layout.quote;
      if (quote.drawn && layout.y < quote.top) layout.quoteBar(layout.y, quote.top);
      layout.quote = outer;
      layout.y -= 4;
      return;
    }
    case 'image':
      await layoutImage(layout, node, images, decode);
      return;
    case 'horizontalRule':
      if (layout.y - 12 < MARGIN) layout.newPage();
      layout.rule(MARGIN, MARGIN + CONTENT_WIDTH, layout.y - 4, RULE);
      layout.y -= 12;
      return;
    case 'text':
      return;
    default:
      for (const child of node.content ?? []) await layoutNode(layout, child, images, decode);
  }
}

interface FontkitGlyph {
  id: number;
}

interface FontkitFont {
  hasGlyphForCodePoint(cp: number): boolean;
  glyphForCodePoint(cp: number): FontkitGlyph;
  layout(text: string, features?: unknown): { glyphs: FontkitGlyph[] };
}

/**
 * The embedded font's own parsed face, set to map each character to its glyph
 * directly. pdf-lib measures and encodes text through the face's full shaping
 * run, which costs far more than the rest of the export together; letters in
 * these faces need nothing of it (pdf-lib applies no kerning either), and
 * measuring and drawing stay the same glyphs.
 */
function characterGlyphs(font: PDFFont): FontkitFont {
  const face = (font as unknown as { embedder: { font: FontkitFont } }).embedder.font;
  face.layout = (text: string) => ({ glyphs: Array.from(text, (ch) => face.glyphForCodePoint(ch.codePointAt(0)!)) });
  return face;
}

/** A subset's name: a tag of six capitals, one per subset in the file, and the face's PostScript name. */
function subsetName(family: Family, style: Style, index: number): string {
  return `${subsetTag(index)}+${FAMILY_FILES[family]}${style === 'Regular' ? '' : `-${style}`}`;
}

function subsetTag(index: number): string {
  let tag = '';
  for (let n = index, i = 0; i < 6; i++, n = Math.floor(n / 26)) tag = String.fromCharCode(65 + (n % 26)) + tag;
  return `ORL${tag.slice(3)}`;
}

/** The PDF of a document in the editor's JSON form. */
export async function generateLettersPdf(doc: DocNode, options: PdfOptions = {}): Promise<LettersPdf> {
  const load = options.loadFont ?? loadFont;
  const decode = options.decodeImage ?? decodeInPage;
  const pdf = await PDFDocument.create();
  pdf.registerFontkit(fontkit);
  pdf.setProducer('Orlinde Razadozaz — Letters');
  pdf.setCreator('Orlinde Razadozaz — Letters');

  // Only the faces the document draws with are fetched and embedded (as subsets).
  const prepared = new Map<string, Face>();
  await Promise.all(
    [...facesUsed(doc)].sort().map(async (key, index) => {
      const [family, style] = key.split('-') as [Family, Style];
      const data = await load(`${FAMILY_FILES[family]}-${style}` as LiberationFace);
      const pdfFont = await pdf.embedFont(data, { subset: true, customName: subsetName(family, style, index) });
      const glyphs = characterGlyphs(pdfFont);
      const known = new Map<number, boolean>();
      prepared.set(key, {
        pdf: pdfFont,
        has: (cp) => {
          let k = known.get(cp);
          if (k === undefined) known.set(cp, (k = glyphs.hasGlyphForCodePoint(cp)));
          return k;
        },
        widths: new Map(),
      });
    }),
  );
  const faceOf = (family: Family, style: Style): Face => {
    const face = prepared.get(`${family}-${style}`);
    if (!face) throw new Error(`The face ${family}-${style} was not prepared.`);
    return face;
  };

  const layout = new Layout(pdf, faceOf);
  const images = new Map<string, Promise<PDFImage | null>>();
  for (const node of doc.content ?? []) await layoutNode(layout, node, images, decode);
  return { bytes: await pdf.save(), unshowable: [...layout.unshowable] };
}
