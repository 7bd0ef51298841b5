import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { degrees, PDFDocument, PDFName, StandardFonts } from 'pdf-lib';
import { getDocument, OPS } from 'pdfjs-dist/legacy/build/pdf.mjs';
import { describe, expect, it } from 'vitest';
import { LIBERATION_DIR } from '../../shell/fonts/liberationFontsPlugin';
import { initialEditState, insertPages, removePage, rotatePage, type EditState, type PageEntry } from './editState';
import { buildSavedPdf, displayToUser, ENCRYPTED_MESSAGE, loadPdf, readFormFields, type PageBox } from './pdfSave';

const FONT = new Uint8Array(readFileSync(`${LIBERATION_DIR}/LiberationSans-Regular.ttf`));
const STANDARD_FONTS = fileURLToPath(new URL('../../node_modules/pdfjs-dist/standard_fonts/', import.meta.url));
const loadFont = () => Promise.resolve(FONT);

// A 1 × 1 red PNG.
const PNG = Uint8Array.from(
  atob('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAIAAACQd1PeAAAADElEQVR4nGP4z8AAAAMBAQDJ/pLvAAAAAElFTkSuQmCC'),
  (c) => c.charCodeAt(0),
);

/**
 * Three pages: a form on a plain Letter page, a page turned 90° by its own
 * /Rotate, and a page whose MediaBox starts away from the origin, turned 270°.
 */
async function fixture(): Promise<Uint8Array> {
  const doc = await PDFDocument.create();
  doc.setTitle('Fixture title');
  doc.setAuthor('Tester');
  const font = await doc.embedFont(StandardFonts.Helvetica);
  const p1 = doc.addPage([612, 792]);
  p1.drawText('page one', { x: 50, y: 700, size: 12, font });
  const form = doc.getForm();
  form.createTextField('name').addToPage(p1, { x: 50, y: 600, width: 200, height: 24 });
  form.createCheckBox('agree').addToPage(p1, { x: 50, y: 560, width: 16, height: 16 });
  const radio = form.createRadioGroup('choice');
  radio.addOptionToPage('a', p1, { x: 50, y: 520, width: 16, height: 16 });
  radio.addOptionToPage('b', p1, { x: 80, y: 520, width: 16, height: 16 });
  const dd = form.createDropdown('colour');
  dd.addOptions(['red', 'green']);
  dd.addToPage(p1, { x: 50, y: 480, width: 100, height: 20 });
  const p2 = doc.addPage([600, 400]);
  p2.setRotation(degrees(90));
  p2.drawText('page two', { x: 50, y: 300, size: 12, font });
  const p3 = doc.addPage([500, 300]);
  p3.setMediaBox(100, 200, 500, 300);
  p3.node.set(PDFName.of('Rotate'), doc.context.obj(270));
  p3.drawText('page three', { x: 150, y: 400, size: 12, font });
  return doc.save();
}

const readBack = (bytes: Uint8Array) => PDFDocument.load(bytes, { updateMetadata: false });

async function pdfjs(bytes: Uint8Array) {
  return getDocument({ data: bytes.slice(), isEvalSupported: false, enableXfa: false, useSystemFonts: false, disableFontFace: true, standardFontDataUrl: STANDARD_FONTS }).promise;
}

/** Text runs of a page as the reader sees them: top-left origin, in points. */
async function textAt(bytes: Uint8Array, pageNumber: number) {
  const doc = await pdfjs(bytes);
  const page = await doc.getPage(pageNumber);
  const viewport = page.getViewport({ scale: 1 });
  const content = await page.getTextContent();
  const runs = content.items.flatMap((item) => {
    if (!('str' in item) || item.str.trim() === '') return [];
    const [x, y] = viewport.convertToViewportPoint(item.transform[4], item.transform[5]);
    return [{ str: item.str, x, y, width: viewport.width, height: viewport.height }];
  });
  await doc.destroy();
  return runs;
}

type Matrix = [number, number, number, number, number, number];
const multiply = (m: Matrix, n: Matrix): Matrix => [
  m[0] * n[0] + m[2] * n[1],
  m[1] * n[0] + m[3] * n[1],
  m[0] * n[2] + m[2] * n[3],
  m[1] * n[2] + m[3] * n[3],
  m[0] * n[4] + m[2] * n[5] + m[4],
  m[1] * n[4] + m[3] * n[5] + m[5],
];

/** The box each image covers on a page as the reader sees it (fractions of the page). */
async function imageBoxes(bytes: Uint8Array, pageNumber: number) {
  const doc = await pdfjs(bytes);
  const page = await doc.getPage(pageNumber);
  const viewport = page.getViewport({ scale: 1 });
  const ops = await page.getOperatorList();
  const stack: Matrix[] = [];
  let ctm: Matrix = [1, 0, 0, 1, 0, 0];
  const boxes: { x: number; y: number; w: number; h: number }[] = [];
  ops.fnArray.forEach((fn, i) => {
    const args = ops.argsArray[i] as unknown[];
    if (fn === OPS.save) stack.push(ctm);
    else if (fn === OPS.restore) ctm = stack.pop() ?? ctm;
    else if (fn === OPS.transform) ctm = multiply(ctm, args as Matrix);
    else if (fn === OPS.paintImageXObject) {
      const corners = [
        [0, 0],
        [1, 0],
        [0, 1],
        [1, 1],
      ].map(([u, v]) => viewport.convertToViewportPoint(ctm[0] * u! + ctm[2] * v! + ctm[4], ctm[1] * u! + ctm[3] * v! + ctm[5]));
      const xs = corners.map((c) => c[0]!);
      const ys = corners.map((c) => c[1]!);
      const x = Math.min(...xs);
      const y = Math.min(...ys);
      boxes.push({ x: x / viewport.width, y: y / viewport.height, w: (Math.max(...xs) - x) / viewport.width, h: (Math.max(...ys) - y) / viewport.height });
    }
  });
  await doc.destroy();
  return boxes;
}

function withEdits(state: EditState, edit: Partial<EditState>): EditState {
  return { ...state, ...edit };
}

describe('reading a form', () => {
  it('lists every field with its type, options and value', async () => {
    const fields = readFormFields(await loadPdf(await fixture()));
    expect(fields).toEqual([
      { name: 'name', type: 'text', options: [], value: '' },
      { name: 'agree', type: 'checkbox', options: [], value: 'off' },
      { name: 'choice', type: 'radio', options: ['a', 'b'], value: '' },
      { name: 'colour', type: 'dropdown', options: ['red', 'green'], value: '' },
    ]);
  });

  it('refuses an encrypted file with a clear message', async () => {
    const bytes = await fixture();
    const doc = await PDFDocument.load(bytes);
    // An /Encrypt entry in the trailer is what marks a file as encrypted.
    doc.context.trailerInfo.Encrypt = doc.context.obj({ Filter: 'Standard', V: 1, R: 2, O: 'x', U: 'y', P: -4 });
    const encrypted = await doc.save({ useObjectStreams: false });
    await expect(loadPdf(encrypted)).rejects.toThrow(ENCRYPTED_MESSAGE);
  });
});

describe('mapping a point as the reader sees it to user space', () => {
  const box: PageBox = { x: 100, y: 200, width: 400, height: 300, rotation: 0 };
  it.each([
    [0, { x: 110, y: 480 }],
    [90, { x: 120, y: 210 }],
    [180, { x: 490, y: 220 }],
    [270, { x: 480, y: 490 }],
  ])('rotation %i', (rotation, expected) => {
    expect(displayToUser({ ...box, rotation }, 10, 20)).toEqual(expected);
  });
});

describe('saving with the original pages', () => {
  it('keeps pages, form and metadata and only adds the rotation', async () => {
    const original = await fixture();
    const state = rotatePage(initialEditState(3), 'orig-0', 90);
    const saved = await readBack(await buildSavedPdf({ original, pageCount: 3, state, docs: new Map(), loadFont }));
    expect(saved.getPageCount()).toBe(3);
    expect(saved.getPages().map((p) => p.getRotation().angle)).toEqual([90, 90, 270]);
    expect(saved.getTitle()).toBe('Fixture title');
    expect(saved.getAuthor()).toBe('Tester');
    expect(readFormFields(saved).map((f) => f.name)).toEqual(['name', 'agree', 'choice', 'colour']);
  });

  it('fills every kind of field, a checkbox "true" counting as checked', async () => {
    const original = await fixture();
    const state = withEdits(initialEditState(3), { formValues: { name: 'Łukasz Жуков', agree: 'true', choice: 'b', colour: 'green', missing: 'x' } });
    const saved = await readBack(await buildSavedPdf({ original, pageCount: 3, state, docs: new Map(), loadFont }));
    expect(readFormFields(saved).map((f) => [f.name, f.value])).toEqual([
      ['name', 'Łukasz Жуков'],
      ['agree', 'on'],
      ['choice', 'b'],
      ['colour', 'green'],
    ]);
  });

  it('flattening leaves no fields and keeps the filled text on the page', async () => {
    const original = await fixture();
    const state = withEdits(initialEditState(3), { formValues: { name: 'Ada' }, flatten: true });
    const bytes = await buildSavedPdf({ original, pageCount: 3, state, docs: new Map(), loadFont });
    expect(readFormFields(await readBack(bytes))).toEqual([]);
    expect((await textAt(bytes, 1)).map((r) => r.str)).toContain('Ada');
  });
});

describe('stamps and signatures land where they were placed', () => {
  // On every kind of page: plain, turned by its own /Rotate, and with a box away from the origin.
  it.each([1, 2, 3])('page %i', async (pageNumber) => {
    const original = await fixture();
    const pageId = `orig-${pageNumber - 1}`;
    const state = withEdits(initialEditState(3), {
      texts: [{ id: 'txt-1', pageId, text: 'Zażółć\nПривет', x: 0.25, y: 0.2, size: 14 }],
      signatures: [{ id: 'sig-1', pageId, bytes: PNG, format: 'png', x: 0.5, y: 0.6, w: 0.3, h: 0.1 }],
    });
    const bytes = await buildSavedPdf({ original, pageCount: 3, state, docs: new Map(), loadFont });
    const runs = await textAt(bytes, pageNumber);
    const first = runs.find((r) => r.str === 'Zażółć')!;
    const second = runs.find((r) => r.str === 'Привет')!;
    expect(first).toBeDefined();
    expect(first.x / first.width).toBeCloseTo(0.25, 3);
    expect(first.y).toBeCloseTo(0.2 * first.height + 14, 2);
    // The second line sits one line height (1.2 × 14) lower, at the same left edge.
    expect(second.y - first.y).toBeCloseTo(16.8, 2);
    expect(second.x).toBeCloseTo(first.x, 2);
    const [box] = await imageBoxes(bytes, pageNumber);
    expect(box!.x).toBeCloseTo(0.5, 3);
    expect(box!.y).toBeCloseTo(0.6, 3);
    expect(box!.w).toBeCloseTo(0.3, 3);
    expect(box!.h).toBeCloseTo(0.1, 3);
  });

  it('a stamp on a page turned afterwards turns with the page', async () => {
    const original = await fixture();
    let state = withEdits(initialEditState(3), { texts: [{ id: 'txt-1', pageId: 'orig-0', text: 'turned', x: 0.1, y: 0.1, size: 12 }] });
    state = rotatePage(state, 'orig-0', 90);
    const bytes = await buildSavedPdf({ original, pageCount: 3, state, docs: new Map(), loadFont });
    const [run] = (await textAt(bytes, 1)).filter((r) => r.str === 'turned');
    // Turned clockwise: the top-left corner moves to the top-right.
    expect(run!.x / run!.width).toBeGreaterThan(0.8);
    expect(run!.y / run!.height).toBeLessThan(0.2);
  });
});

describe('saving a changed page list', () => {
  it('removing page 2 of 3 keeps pages 1 and 3 and makes a filled form static', async () => {
    const original = await fixture();
    let state = removePage(initialEditState(3), 'orig-1');
    state = withEdits(state, { formValues: { name: 'Grace' } });
    const bytes = await buildSavedPdf({ original, pageCount: 3, state, docs: new Map(), loadFont });
    const saved = await readBack(bytes);
    expect(saved.getPageCount()).toBe(2);
    expect(saved.getPages().map((p) => p.getRotation().angle)).toEqual([0, 270]);
    expect(readFormFields(saved)).toEqual([]);
    expect((await textAt(bytes, 1)).map((r) => r.str)).toContain('Grace');
    expect((await textAt(bytes, 2)).map((r) => r.str)).toContain('page three');
  });

  it('adds blank, image and merged pages in list order, with stamps on them', async () => {
    const original = await fixture();
    const other = await PDFDocument.create();
    const font = await other.embedFont(StandardFonts.Helvetica);
    for (const label of ['merged A', 'merged B']) other.addPage([300, 300]).drawText(label, { x: 20, y: 250, size: 10, font });
    const otherBytes = await other.save();
    const added: PageEntry[] = [
      { id: 'blank-1', kind: 'blank', width: 612, height: 792 },
      { id: 'img-1', kind: 'image', bytes: PNG, format: 'png', width: 200, height: 100 },
      { id: 'pdfp-1', kind: 'pdf', docKey: 'doc-1', index: 1, width: 300, height: 300 },
      { id: 'pdfp-2', kind: 'pdf', docKey: 'doc-1', index: 0, width: 300, height: 300 },
    ];
    let state = insertPages(initialEditState(3), added, 'orig-0');
    state = withEdits(state, { texts: [{ id: 'txt-1', pageId: 'pdfp-2', text: 'on merged', x: 0.5, y: 0.5, size: 10 }] });
    const bytes = await buildSavedPdf({ original, pageCount: 3, state, docs: new Map([['doc-1', otherBytes]]), loadFont });
    const saved = await readBack(bytes);
    expect(saved.getPageCount()).toBe(7);
    expect(saved.getPages().map((p) => [p.getWidth(), p.getHeight()])).toEqual([
      [612, 792],
      [612, 792],
      [200, 100],
      [300, 300],
      [300, 300],
      [600, 400],
      [500, 300],
    ]);
    expect((await textAt(bytes, 4)).map((r) => r.str)).toEqual(['merged B']);
    expect((await textAt(bytes, 5)).map((r) => r.str)).toEqual(['merged A', 'on merged']);
    expect(await imageBoxes(bytes, 3)).toEqual([{ x: 0, y: 0, w: 1, h: 1 }]);
    const doc = await pdfjs(bytes);
    expect(doc.numPages).toBe(7);
    await doc.destroy();
  });
});
