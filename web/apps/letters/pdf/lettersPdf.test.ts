// The PDF export read back: text positions through pdf.js, images and bars
// through the operator list, embedded faces through pdffonts and the file's
// structure through qpdf.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import fontkit from '@pdf-lib/fontkit';
import { getDocument, OPS } from 'pdfjs-dist/legacy/build/pdf.mjs';
import { describe, expect, it } from 'vitest';
import { LIBERATION_DIR } from '../../../shell/fonts/liberationFontsPlugin';
import { png as pngFile } from '../../../shell/testing/png';
import { CONTENT_WIDTH, generateLettersPdf, MARGIN, TOP, type DecodedImage } from './lettersPdf';
import type { DocNode } from './pdfLayout';

const sans = fontkit.create(readFileSync(`${LIBERATION_DIR}/LiberationSans-Regular.ttf`)) as unknown as {
  unitsPerEm: number;
  glyphForCodePoint(cp: number): { advanceWidth: number };
};
const sansWidth = (text: string, size: number) =>
  (Array.from(text).reduce((w, ch) => w + sans.glyphForCodePoint(ch.codePointAt(0)!).advanceWidth, 0) / sans.unitsPerEm) * size;

const loadFont = async (face: string) => new Uint8Array(readFileSync(`${LIBERATION_DIR}/${face}.ttf`));

/** A grey PNG of the given size, as the editor holds it. */
const png = (width: number, height: number) => `data:image/png;base64,${pngFile(width, height).toString('base64')}`;

async function decodeImage(src: string): Promise<DecodedImage | null> {
  const m = /^data:image\/png;base64,(.*)$/.exec(src);
  if (!m) return null;
  const bytes = Buffer.from(m[1]!, 'base64');
  return { bytes: new Uint8Array(bytes), kind: 'png', width: bytes.readUInt32BE(16), height: bytes.readUInt32BE(20) };
}

const text = (t: string, marks: string[] = []): DocNode => ({ type: 'text', text: t, marks: marks.map((type) => ({ type })) });
const para = (t: string, attrs: Record<string, unknown> = {}): DocNode => ({ type: 'paragraph', attrs, content: t ? [text(t)] : [] });
const doc = (...content: DocNode[]): DocNode => ({ type: 'doc', content });
const words = (n: number) => Array.from({ length: n }, (_, i) => `word${i % 7 === 0 ? 'longer' : ''}${i}`).join(' ');

interface Item {
  str: string;
  x: number;
  y: number;
  width: number;
}

async function readBack(bytes: Uint8Array) {
  const pdf = await getDocument({ data: bytes.slice(), useSystemFonts: false, isEvalSupported: false }).promise;
  const pages: { items: Item[]; ops: { fn: number; args: unknown }[]; size: number[] }[] = [];
  for (let n = 1; n <= pdf.numPages; n++) {
    const page = await pdf.getPage(n);
    const content = await page.getTextContent();
    const items = (content.items as { str: string; transform: number[]; width: number }[])
      .filter((i) => i.str.trim() !== '')
      .map((i) => ({ str: i.str, x: i.transform[4]!, y: i.transform[5]!, width: i.width }));
    const list = await page.getOperatorList();
    pages.push({ items, ops: list.fnArray.map((fn, i) => ({ fn, args: list.argsArray[i] })), size: page.view });
  }
  return pages;
}

async function render(d: DocNode) {
  const result = await generateLettersPdf(d, { loadFont: loadFont as never, decodeImage });
  return { ...result, pages: await readBack(result.bytes) };
}

/** The matrix each image is painted with (the product of the transforms since the last save). */
function imagePlacements(ops: { fn: number; args: unknown }[]): number[][] {
  return placements(ops, OPS.paintImageXObject).map((p) => p.m);
}

/** Rectangles of the paths drawn, on the page: [x, y, width, height]. */
function pathBoxes(ops: { fn: number; args: unknown }[]): number[][] {
  return placements(ops, OPS.constructPath).map(({ m, args }) => {
    const [x1, y1, x2, y2] = (args as [unknown, unknown, number[]])[2];
    return [m[4]! + x1! * m[0]!, m[5]! + y1! * m[3]!, (x2! - x1!) * m[0]!, (y2! - y1!) * m[3]!];
  });
}

function placements(ops: { fn: number; args: unknown }[], kind: number): { m: number[]; args: unknown }[] {
  const out: { m: number[]; args: unknown }[] = [];
  const stack: number[][] = [];
  let m = [1, 0, 0, 1, 0, 0];
  for (const op of ops) {
    if (op.fn === OPS.save) stack.push(m);
    else if (op.fn === OPS.restore) m = stack.pop() ?? [1, 0, 0, 1, 0, 0];
    else if (op.fn === OPS.transform) {
      const [a, b, c, d, e, f] = op.args as number[];
      m = [a! * m[0]! + b! * m[2]!, a! * m[1]! + b! * m[3]!, c! * m[0]! + d! * m[2]!, c! * m[1]! + d! * m[3]!, e! * m[0]! + f! * m[2]! + m[4]!, e! * m[1]! + f! * m[3]! + m[5]!];
    } else if (op.fn === kind) out.push({ m, args: op.args });
  }
  return out;
}

/** The distinct baselines of a page, top down. */
const baselines = (items: Item[]) => [...new Set(items.map((i) => i.y.toFixed(2)))].map(Number).sort((a, b) => b - a);

describe('PDF layout', () => {
  it('gives an empty document one blank A4 page', async () => {
    const { pages } = await render(doc());
    expect(pages).toHaveLength(1);
    expect(pages[0]!.size.map((v) => +v.toFixed(2))).toEqual([0, 0, 595.28, 841.89]);
    expect(pages[0]!.items).toEqual([]);
  });

  it('places a heading and a paragraph on their baselines at the margin', async () => {
    const { pages } = await render(doc({ type: 'heading', attrs: { level: 1 }, content: [text('Offer')] }, para('Dear Ms Smith,'), { type: 'heading', attrs: { level: 2 }, content: [text('Terms')] }));
    const [h1, p, h2] = pages[0]!.items;
    // heading: 6 above, baseline 0.8 × 20 below the top, 20 × 1.25 tall, 4 below
    expect(h1).toMatchObject({ str: 'Offer' });
    expect(h1!.x).toBeCloseTo(MARGIN, 2);
    expect(h1!.y).toBeCloseTo(TOP - 6 - 16, 2);
    const afterHeading = TOP - 6 - 25 - 4;
    expect(p!.str).toBe('Dear Ms Smith,');
    expect(p!.x).toBeCloseTo(MARGIN, 2);
    expect(p!.y).toBeCloseTo(afterHeading - 8.8, 2);
    const afterParagraph = afterHeading - 15.4 - 6;
    expect(h2!.y).toBeCloseTo(afterParagraph - 6 - 12.8, 2);
  });

  it('aligns lines right, centred and justified, leaving the last justified line alone', async () => {
    const { pages } = await render(
      doc(para('Right', { textAlign: 'right' }), para('Centre', { textAlign: 'center' }), para(`${words(60)} end`, { textAlign: 'justify' }), para('Single', { textAlign: 'justify' })),
    );
    const items = pages[0]!.items;
    const right = items.find((i) => i.str === 'Right')!;
    expect(right.x + right.width).toBeCloseTo(MARGIN + CONTENT_WIDTH, 1);
    const centre = items.find((i) => i.str === 'Centre')!;
    expect(centre.x + centre.width / 2).toBeCloseTo(MARGIN + CONTENT_WIDTH / 2, 1);
    const justified = items.filter((i) => i.str.startsWith('word') || i.str === 'end');
    const lines = baselines(justified);
    expect(lines.length).toBeGreaterThan(2);
    for (const y of lines.slice(0, -1)) {
      const line = justified.filter((i) => i.y.toFixed(2) === y.toFixed(2));
      expect(line[0]!.x).toBeCloseTo(MARGIN, 2);
      expect(line.at(-1)!.x + line.at(-1)!.width).toBeCloseTo(MARGIN + CONTENT_WIDTH, 1);
    }
    const last = justified.filter((i) => i.y.toFixed(2) === lines.at(-1)!.toFixed(2));
    expect(last.at(-1)!.str.endsWith('end')).toBe(true);
    expect(last.at(-1)!.x + last.at(-1)!.width).toBeLessThan(MARGIN + CONTENT_WIDTH - 20);
    expect(items.find((i) => i.str === 'Single')!.x).toBeCloseTo(MARGIN, 2);
  });

  it('breaks a long paragraph onto the next page where the next line would pass the bottom margin', async () => {
    const { pages } = await render(doc(para(words(1200))));
    expect(pages.length).toBeGreaterThan(1);
    const first = baselines(pages[0]!.items);
    // 11 pt at 1.4: lines 15.4 apart while the line's bottom stays above the margin
    expect(first).toHaveLength(Math.floor((TOP - MARGIN - 15.4) / 15.4) + 1);
    expect(first[0]).toBeCloseTo(TOP - 8.8, 2);
    expect(first.at(-1)! - 0.2 * 11).toBeGreaterThanOrEqual(MARGIN);
    expect(baselines(pages[1]!.items)[0]).toBeCloseTo(TOP - 8.8, 2);
    for (const page of pages) for (const item of page.items) expect(item.x + item.width).toBeLessThanOrEqual(MARGIN + CONTENT_WIDTH + 0.01);
  });

  it('numbers a 40-item list on across a page break, markers ending 5 pt before the indented text', async () => {
    const items = Array.from({ length: 40 }, (_, i) => ({ type: 'listItem', content: [para(`Item ${i + 1}`)] }));
    const nested = { type: 'listItem', content: [para('Parent'), { type: 'bulletList', content: [{ type: 'listItem', content: [para('Child')] }] }] };
    const { pages } = await render(doc(para(words(150)), { type: 'orderedList', attrs: { start: 1 }, content: [...items, nested] }));
    expect(pages).toHaveLength(2);
    // pdf.js joins a marker and its item's text into one item: "10. Item 10".
    const all = pages.flatMap((p) => p.items).filter((i) => !i.str.startsWith('word'));
    const markers = all.map((i) => /^(\d+\.)\s*Item/.exec(i.str)?.[1]).filter(Boolean);
    expect(markers).toEqual(Array.from({ length: 40 }, (_, i) => `${i + 1}.`));
    const ten = all.find((i) => i.str.startsWith('10.'))!;
    expect(ten.x + sansWidth('10.', 11)).toBeCloseTo(MARGIN + 18 - 5, 2);
    expect(ten.x + ten.width).toBeCloseTo(MARGIN + 18 + sansWidth('Item 10', 11), 1);
    expect(/^\d+\./.test(pages[1]!.items[0]!.str)).toBe(true);
    expect(pages[1]!.items[0]!.y).toBeCloseTo(TOP - 8.8, 2);
    const parent = all.find((i) => i.str.includes('Parent'))!;
    expect(parent.str).toMatch(/^41\.\s*Parent$/);
    const child = all.find((i) => i.str.includes('Child'))!;
    expect(child.str).toMatch(/^•\s*Child$/);
    expect(child.x + sansWidth('•', 11)).toBeCloseTo(MARGIN + 36 - 5, 2);
  });

  it('scales images: half the pixel width capped at the content width, a width attribute at 0.75, a tall one to the page', async () => {
    const { pages } = await render(
      doc(
        { type: 'image', attrs: { src: png(1200, 300) } },
        { type: 'image', attrs: { src: png(200, 100), width: 300, align: 'right' } },
        { type: 'image', attrs: { src: png(100, 4000) } },
        { type: 'image', attrs: { src: 'data:image/png;base64,bm90IGFuIGltYWdl' } },
      ),
    );
    const placed = pages.flatMap((p, page) => imagePlacements(p.ops).map((m) => ({ page, m })));
    expect(placed.map((p) => p.page)).toEqual([0, 0, 1]);
    const [wide, small, tall] = placed.map((p) => p.m);
    // [width, 0, 0, height, x, y]
    expect(wide![0]).toBeCloseTo(483.28, 2);
    expect(wide![3]).toBeCloseTo(483.28 / 4, 2);
    expect(wide![4]).toBeCloseTo(MARGIN, 2);
    expect(wide![5]).toBeCloseTo(TOP - 483.28 / 4, 2);
    expect(small![0]).toBeCloseTo(225, 2);
    expect(small![4]).toBeCloseTo(MARGIN + CONTENT_WIDTH - 225, 2);
    expect(tall![3]).toBeCloseTo(TOP - MARGIN - 8, 2);
    expect(tall![5]).toBeCloseTo(MARGIN + 8, 2);
  });

  it('draws the quote bar on every page the quote spans', async () => {
    const quote = { type: 'blockquote', content: [para(words(700)), para(words(300))] };
    const { pages } = await render(doc(para('Before'), quote));
    expect(pages.length).toBeGreaterThan(1);
    for (const page of pages) {
      const bars = pathBoxes(page.ops).filter(([x, , w]) => Math.abs(x! - MARGIN) < 0.01 && Math.abs(w! - 3) < 0.01);
      expect(bars).toHaveLength(1);
      expect(bars[0]![1]).toBeGreaterThanOrEqual(MARGIN - 0.01);
      expect(bars[0]![1]! + bars[0]![3]!).toBeLessThanOrEqual(TOP + 0.01);
    }
    const quoted = pages[0]!.items.find((i) => i.str.startsWith('word'))!;
    expect(quoted.x).toBeCloseTo(MARGIN + 16, 2);
  });

  it('sets code blocks in mono keeping their indentation, and reports characters no face can show, once', async () => {
    const { pages, unshowable } = await render(
      doc({ type: 'codeBlock', content: [text('if (x) {\n    return 1;\n}')] }, para('Grüße 中文 and 中 again'), para('')),
    );
    expect(unshowable).toEqual(['中', '文']);
    const items = pages[0]!.items;
    const ret = items.find((i) => i.str.includes('return'))!;
    const first = items.find((i) => i.str.startsWith('if'))!;
    expect(ret.x === first.x ? ret.str.startsWith('    ') : ret.x > first.x).toBe(true);
    expect(items.some((i) => i.str.includes('Grüße'))).toBe(true);
  });
});

describe('the written file', () => {
  it('embeds subsets of the faces chosen by font family and passes qpdf --check', async () => {
    const { bytes } = await generateLettersPdf(
      doc(
        para('Sans'),
        { type: 'paragraph', attrs: { fontFamily: 'Arial, Helvetica, sans-serif' }, content: [text('bold', ['bold'])] },
        para('Serif', { fontFamily: 'Georgia, serif' }),
        { type: 'paragraph', attrs: { fontFamily: '"Times New Roman", Times, serif' }, content: [text('it', ['italic', 'bold'])] },
        para('Mono', { fontFamily: '"Courier New", monospace' }),
        { type: 'paragraph', content: [text('link', ['link']), text(' under', ['underline']), text(' struck', ['strike'])] },
      ),
      { loadFont: loadFont as never, decodeImage },
    );
    const file = join(mkdtempSync(join(tmpdir(), 'letters-pdf-')), 'out.pdf');
    writeFileSync(file, bytes);
    const fonts = execFileSync('pdffonts', [file], { encoding: 'utf8' })
      .split('\n')
      .slice(2)
      .filter(Boolean)
      .map((line) => {
        const [name, type] = line.split(/\s+/);
        return { face: name!.replace(/^[A-Z]{6}\+/, '').replace(/-\d+$/, ''), subset: /^[A-Z]{6}\+/.test(name!), type, embedded: / yes yes /.test(line) };
      })
      .sort((a, b) => a.face.localeCompare(b.face));
    expect(fonts.map((f) => f.face)).toEqual(['LiberationMono', 'LiberationSans', 'LiberationSans-Bold', 'LiberationSerif', 'LiberationSerif-BoldItalic']);
    expect(fonts.every((f) => f.subset && f.embedded)).toBe(true);
    expect(execFileSync('qpdf', ['--check', file], { encoding: 'utf8' })).toContain('No syntax or stream encoding errors found');
  });
});
