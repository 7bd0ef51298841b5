// The PDF Editor in Chromium against a scripted shell in local mode: a PDF
// built here is opened, edited through the views, saved, and the written
// bytes are read back with pdf-lib and pdf.js.
import { degrees, PDFDocument, StandardFonts } from 'pdf-lib';
import { getDocument } from 'pdfjs-dist/legacy/build/pdf.mjs';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { openDesktop, openFromLauncher, startHarness, windowOf, type Desktop, type Harness } from './harness';

const PENDING = 'orlinde-workspace-pdf-viewer-pending-open';
const SIGNATURES = 'ow.settings.pdfSignatures';
const PATH = '/home/tester/form.pdf';
const STANDARD_FONTS = fileURLToPath(new URL('../node_modules/pdfjs-dist/standard_fonts/', import.meta.url));
const T = { timeout: 15_000 };

let h: Harness;
let fixture: Uint8Array;

/** The fixture encrypted by qpdf with AES-256: with a password to open it, or with only an owner password. */
function encrypted(userPassword: string): Uint8Array {
  const dir = mkdtempSync(join(tmpdir(), 'pdf-e2e-'));
  try {
    writeFileSync(join(dir, 'in.pdf'), fixture);
    execFileSync('qpdf', ['--encrypt', userPassword, 'owner-secret', '256', '--', join(dir, 'in.pdf'), join(dir, 'out.pdf')]);
    return new Uint8Array(readFileSync(join(dir, 'out.pdf')));
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

async function buildFixture(): Promise<Uint8Array> {
  const doc = await PDFDocument.create();
  doc.setTitle('Form fixture');
  const font = await doc.embedFont(StandardFonts.Helvetica);
  const p1 = doc.addPage([612, 792]);
  p1.drawText('first page', { x: 50, y: 740, size: 14, font });
  const form = doc.getForm();
  form.createTextField('name').addToPage(p1, { x: 50, y: 600, width: 200, height: 24 });
  form.createCheckBox('agree').addToPage(p1, { x: 50, y: 560, width: 16, height: 16 });
  const dd = form.createDropdown('colour');
  dd.addOptions(['red', 'green']);
  dd.addToPage(p1, { x: 50, y: 500, width: 100, height: 20 });
  form.createTextField('hidden note').addToPage(p1, { x: 300, y: 600, width: 100, height: 20, hidden: true });
  const p2 = doc.addPage([600, 400]);
  p2.setRotation(degrees(90));
  p2.drawText('second page', { x: 50, y: 300, size: 14, font });
  doc.addPage([612, 792]).drawText('third page', { x: 50, y: 740, size: 14, font });
  return doc.save();
}

beforeAll(async () => {
  h = await startHarness();
  fixture = await buildFixture();
});
afterAll(async () => {
  await h?.close();
});

const editorOf = (page: Page) => windowOf(page, 'pdf-viewer');

/** Opens the editor with `bytes` served for PATH, and writes kept for reading back. */
async function openEditor(bytes: Uint8Array | null, storage: Record<string, string> = {}) {
  const pending = bytes ? { [PENDING]: JSON.stringify({ path: PATH, filename: 'form.pdf' }) } : {};
  const d = await openDesktop(h, { storage: { ...pending, ...storage }, viewport: { width: 1400, height: 900 } });
  await d.page.evaluate((data) => {
    const files = new Map<string, number[]>();
    if (data) files.set('/home/tester/form.pdf', data);
    const control = window.__ORLINDE_TEST__;
    control.handlers.native_read_binary_file = (args) => {
      const file = files.get((args as { path: string }).path);
      if (!file) throw 'No such file or directory (os error 2)';
      return file;
    };
    control.handlers.native_write_binary_file = (args) => {
      const { path, bytes: written } = args as { path: string; bytes: number[] };
      files.set(path, written);
      (window as unknown as { __written: Record<string, number[]> }).__written = Object.fromEntries(files);
      return null;
    };
  }, bytes ? Array.from(bytes) : null);
  await openFromLauncher(d.page, 'pdf-viewer');
  const editor = editorOf(d.page);
  if (bytes) await expect.poll(() => editor.locator('[data-page-number="1"]').getAttribute('data-painted'), T).toBe('true');
  return { d, editor };
}

async function written(d: Desktop, path = PATH): Promise<Uint8Array> {
  await expect.poll(() => d.page.evaluate((p) => (window as unknown as { __written?: Record<string, number[]> }).__written?.[p]?.length ?? 0, path), T).toBeGreaterThan(0);
  return Uint8Array.from(await d.page.evaluate((p) => (window as unknown as { __written: Record<string, number[]> }).__written[p]!, path));
}

async function textRuns(bytes: Uint8Array, pageNumber: number) {
  const doc = await getDocument({ data: bytes.slice(), isEvalSupported: false, standardFontDataUrl: STANDARD_FONTS }).promise;
  const page = await doc.getPage(pageNumber);
  const viewport = page.getViewport({ scale: 1 });
  const content = await page.getTextContent();
  const runs = content.items.flatMap((item) => {
    if (!('str' in item) || !item.str.trim()) return [];
    const [x, y] = viewport.convertToViewportPoint(item.transform[4], item.transform[5]);
    return [{ str: item.str, fx: x / viewport.width, fy: y / viewport.height }];
  });
  await doc.destroy();
  return runs;
}

const status = (editor: ReturnType<typeof editorOf>) => editor.getByTestId('pdf-status').textContent();

describe('opening', () => {
  it('shows the pages, the page count, the form badge and the overlaid widgets', async () => {
    const { d, editor } = await openEditor(fixture);
    expect(await editor.locator('.ow-pdf__name').textContent()).toBe('form.pdf');
    expect(await editor.locator('.ow-pdf__count').textContent()).toBe('3 pages');
    await expect.poll(() => editor.getByRole('button', { name: 'Fill form fields (4)' }).count(), T).toBe(1);
    // The second page is a landscape sheet its own /Rotate stands upright;
    // its size is known once it comes near the view.
    await editor.locator('[data-page-number="2"]').scrollIntoViewIfNeeded();
    await expect.poll(async () => (await editor.locator('[data-page-number="2"]').boundingBox())?.width, T).toBe(400 * 1.2);
    expect((await editor.locator('[data-page-number="2"]').boundingBox())!.height).toBe(600 * 1.2);
    // Widgets of page 1 are inputs over the page; the hidden one is left out.
    await expect.poll(() => editor.locator('.ow-pdf__widget').count(), T).toBe(3);
    expect(await editor.locator('.ow-pdf__thumb').count()).toBe(3);
    await d.close();
  });

  const ENCRYPTED = 'This PDF is encrypted. The PDF Editor cannot open encrypted PDFs.';
  it.each([
    ['an unreadable file', () => null as Uint8Array | null, `Could not open “${PATH.split('/').pop()}”: the file no longer exists.`],
    ['bytes that are no PDF', () => new TextEncoder().encode('not a pdf at all'), null],
    ['a PDF that needs a password', () => encrypted('user-secret'), ENCRYPTED],
    ['a PDF encrypted with only an owner password', () => encrypted(''), ENCRYPTED],
  ])('%s leaves no document and says why', async (_name, make, message) => {
    const bytes = make();
    const d = await openDesktop(h, { storage: { [PENDING]: JSON.stringify({ path: PATH }) } });
    await d.page.evaluate((data) => {
      window.__ORLINDE_TEST__.handlers.native_read_binary_file = () => {
        if (!data) throw 'No such file or directory (os error 2)';
        return data;
      };
    }, bytes ? Array.from(bytes) : null);
    await openFromLauncher(d.page, 'pdf-viewer');
    const editor = editorOf(d.page);
    await expect.poll(() => status(editor), T).not.toBe('');
    if (message) expect(await status(editor)).toBe(message);
    expect(await editor.getByText('No PDF open.').count()).toBe(1);
    await d.close();
  });

  it('draws each thumbnail in its own page\'s orientation, also before the page itself is drawn', async () => {
    // Seven portrait pages, then a landscape one far below the view.
    const doc = await PDFDocument.create();
    for (let i = 0; i < 7; i += 1) doc.addPage([612, 792]);
    doc.addPage([792, 400]);
    doc.addPage([300, 600]).setRotation(degrees(90));
    const { d, editor } = await openEditor(await doc.save());
    const thumbBox = async (n: number) => {
      const thumb = editor.getByRole('button', { name: `Page ${n}`, exact: true }).and(editor.locator('.ow-pdf__thumb-page'));
      await thumb.scrollIntoViewIfNeeded();
      await expect.poll(() => thumb.locator('canvas').count(), T).toBe(1);
      return (await thumb.boundingBox())!;
    };
    for (const [n, aspect] of [
      [8, 792 / 400],
      [9, 600 / 300],
      [1, 612 / 792],
    ] as const) {
      // The box's 2 px border aside.
      await expect.poll(async () => {
        const box = await thumbBox(n);
        return (box.width - 4) / (box.height - 4);
      }, T).toBeCloseTo(aspect, 1);
    }
    expect(await editor.locator('[data-page-number="8"]').getAttribute('data-painted')).toBe('false');
    await d.close();
  });

  it('asks before another file replaces changed pages, and a file that fails to open leaves the document as it was', async () => {
    const { d, editor } = await openEditor(fixture);
    const handOver = (path: string) =>
      d.page.evaluate((detail) => window.dispatchEvent(new CustomEvent('orlinde:pdf-viewer-open-file', { detail })), { path });
    await editor.getByRole('button', { name: 'Remove page 3' }).click();
    expect(await editor.locator('.ow-pdf__count').textContent()).toBe('2 pages');

    await handOver('/home/tester/other.pdf');
    const ask = editor.getByRole('alertdialog');
    expect(await ask.textContent()).toContain('Discard the unsaved changes to form.pdf?');
    await ask.getByRole('button', { name: 'Cancel' }).click();
    expect(await ask.count()).toBe(0);
    expect(await editor.locator('.ow-pdf__count').textContent()).toBe('2 pages');
    expect(await editor.locator('.ow-pdf__dirty').count()).toBe(1);
    // The Open button asks before it shows the file picker.
    await editor.getByRole('button', { name: 'Open a PDF', exact: true }).click();
    expect(await ask.textContent()).toContain('Discard the unsaved changes to form.pdf?');
    expect(await d.page.getByTestId('file-picker').count()).toBe(0);
    await ask.getByRole('button', { name: 'Cancel' }).click();

    // Discarded, the open fails (no such file): the changed document stays, undo and all.
    await handOver('/home/tester/other.pdf');
    await ask.getByRole('button', { name: 'Discard' }).click();
    await expect.poll(() => status(editor), T).toBe('Could not open “other.pdf”: the file no longer exists.');
    expect(await editor.locator('.ow-pdf__name').textContent()).toBe('form.pdf●');
    expect(await editor.locator('.ow-pdf__count').textContent()).toBe('2 pages');
    await editor.getByRole('button', { name: 'Undo', exact: true }).click();
    expect(await editor.locator('.ow-pdf__count').textContent()).toBe('3 pages');

    // Unchanged, the next file opens without a question.
    await handOver(PATH);
    await expect.poll(() => editor.locator('[data-page-number="1"]').getAttribute('data-painted'), T).toBe('true');
    expect(await ask.count()).toBe(0);
    await d.close();
  });
});

describe('editing and saving', () => {
  it('fills the form, stamps text where it was clicked, undoes in steps, and saves over the file', async () => {
    const { d, editor } = await openEditor(fixture);
    await editor.getByRole('button', { name: 'Fill form fields (4)' }).click();
    const panel = editor.getByRole('complementary', { name: 'Form fields' });
    await panel.getByRole('textbox', { name: 'name', exact: true }).fill('Zoë Łukasiewicz');
    await panel.getByRole('checkbox').check();
    await panel.getByRole('combobox').selectOption('green');
    // The overlay on the page shows the same value.
    expect(await editor.locator('.ow-pdf__widget[aria-label="name"]').inputValue()).toBe('Zoë Łukasiewicz');
    expect(await editor.locator('.ow-pdf__dirty').count()).toBe(1);

    await editor.getByRole('button', { name: 'Add free text — fills flat/scanned forms' }).click();
    const page1 = editor.locator('[data-page-number="1"]');
    const box = (await page1.boundingBox())!;
    await d.page.mouse.click(box.x + box.width * 0.5, box.y + box.height * 0.25);
    await d.page.keyboard.type('Stamp Ł');
    await d.page.keyboard.press('Enter');
    await d.page.keyboard.type('два');
    expect(await editor.getByPlaceholder('Type text…').inputValue()).toBe('Stamp Ł\nдва');

    // Typing was one step: undo takes the whole text, a second the empty stamp.
    await editor.locator('.ow-pdf__view').click({ position: { x: 5, y: 5 } });
    await editor.getByRole('button', { name: 'Undo', exact: true }).click();
    expect(await editor.getByPlaceholder('Type text…').inputValue()).toBe('');
    await editor.getByRole('button', { name: 'Redo', exact: true }).click();
    expect(await editor.getByPlaceholder('Type text…').inputValue()).toBe('Stamp Ł\nдва');

    await editor.getByRole('button', { name: 'Save', exact: true }).click();
    await expect.poll(() => status(editor), T).toBe('Saved form.pdf');
    expect(await editor.locator('.ow-pdf__dirty').count()).toBe(0);
    const bytes = await written(d);
    const saved = await PDFDocument.load(bytes);
    const form = saved.getForm();
    expect(form.getTextField('name').getText()).toBe('Zoë Łukasiewicz');
    expect(form.getCheckBox('agree').isChecked()).toBe(true);
    expect(form.getDropdown('colour').getSelected()).toEqual(['green']);
    expect(saved.getTitle()).toBe('Form fixture');
    const runs = await textRuns(bytes, 1);
    const first = runs.find((r) => r.str === 'Stamp Ł')!;
    const second = runs.find((r) => r.str === 'два')!;
    expect(first.fx).toBeCloseTo(0.5, 2);
    // The baseline sits one font size (14 pt) below where the click was.
    expect(first.fy).toBeCloseTo(0.25 + 14 / 792, 2);
    expect((second.fy - first.fy) * 792).toBeCloseTo(16.8, 1);
    await d.close();
  });

  it('removes and adds pages and rotates one, saving a copy under a new name', async () => {
    const { d, editor } = await openEditor(fixture);
    await editor.getByRole('button', { name: 'Remove page 2' }).click();
    expect(await editor.locator('.ow-pdf__count').textContent()).toBe('2 pages');
    await editor.getByRole('button', { name: 'Page 1', exact: true }).first().click();
    await editor.getByRole('button', { name: 'Add pages' }).click();
    await editor.getByRole('menuitem', { name: 'Blank page' }).click();
    expect(await editor.locator('.ow-pdf__count').textContent()).toBe('3 pages');
    await editor.locator('[data-page-number="3"]').click();
    await editor.getByRole('button', { name: 'Rotate the selected page right' }).click();
    await editor.getByRole('button', { name: 'Save a copy (Save As…)' }).click();
    const picker = d.page.getByTestId('file-picker');
    await picker.waitFor();
    await picker.getByRole('textbox').fill('copy.pdf');
    await picker.getByRole('button', { name: 'Save' }).click();
    const bytes = await written(d, '/home/tester/copy.pdf');
    const saved = await PDFDocument.load(bytes);
    expect(saved.getPages().map((p) => [p.getWidth(), p.getHeight(), p.getRotation().angle])).toEqual([
      [612, 792, 0],
      [612, 792, 0],
      [612, 792, 90],
    ]);
    expect((await textRuns(bytes, 3)).map((r) => r.str)).toEqual(['third page']);
    await expect.poll(() => editor.locator('.ow-pdf__name').textContent(), T).toBe('copy.pdf');
    await d.close();
  });

  it('draws a signature, keeps it for next time, and moves it onto another page by its thumbnail', async () => {
    const { d, editor } = await openEditor(fixture);
    await editor.getByRole('button', { name: 'Signature — pick a saved one, draw, or upload' }).click();
    const dialog = d.page.getByRole('dialog', { name: 'Signatures' });
    await dialog.getByText('No saved signatures yet. Draw or upload one and it will be kept here for next time.').waitFor();
    await dialog.getByRole('button', { name: 'Draw new…' }).click();
    const draw = d.page.getByRole('dialog', { name: 'Draw your signature' });
    expect(await draw.getByRole('button', { name: 'Use signature' }).isDisabled()).toBe(true);
    const pad = (await draw.getByLabel('Signature drawing area').boundingBox())!;
    await d.page.mouse.move(pad.x + 100, pad.y + 100);
    await d.page.mouse.down();
    await d.page.mouse.move(pad.x + 300, pad.y + 60, { steps: 5 });
    await d.page.mouse.move(pad.x + 400, pad.y + 120, { steps: 5 });
    await d.page.mouse.up();
    await draw.getByRole('button', { name: 'Use signature' }).click();
    const sig = editor.locator('.ow-pdf__signature');
    await sig.waitFor();
    const kept = JSON.parse((await d.storage(SIGNATURES))!) as { format: string; width: number; height: number }[];
    expect(kept).toHaveLength(1);
    expect(kept[0]).toMatchObject({ format: 'png', width: 324, height: 84 });

    // A quick drag, released before the next frame, leaves it where the pointer let go.
    await sig.scrollIntoViewIfNeeded();
    const before = (await sig.boundingBox())!;
    await d.page.mouse.move(before.x + 20, before.y + 20);
    await d.page.mouse.down();
    // The move and the release in one task: no frame comes between them.
    await editor.locator('.ow-pdf__body').evaluate((body, { x, y }) => {
      for (const type of ['pointermove', 'pointerup']) {
        body.dispatchEvent(new PointerEvent(type, { bubbles: true, pointerId: 1, pointerType: 'mouse', isPrimary: true, clientX: x, clientY: y, button: type === 'pointerup' ? 0 : -1 }));
      }
    }, { x: before.x - 40, y: before.y - 20 });
    await d.page.mouse.up();
    await expect.poll(async () => {
      const after = (await sig.boundingBox())!;
      return [Math.round(after.x - before.x), Math.round(after.y - before.y)];
    }, T).toEqual([-60, -40]);

    // Onto the third page's thumbnail: same place, other page.
    const placed = (await sig.boundingBox())!;
    const thumb = (await editor.locator('[data-thumb-page-id="orig-2"] .ow-pdf__thumb-page').boundingBox())!;
    await d.page.mouse.move(placed.x + placed.width / 2, placed.y + placed.height / 2);
    await d.page.mouse.down();
    await d.page.mouse.move(thumb.x + thumb.width / 2, thumb.y + thumb.height / 2, { steps: 10 });
    await d.page.mouse.up();
    await expect.poll(() => editor.locator('[data-page-number="3"] .ow-pdf__signature').count(), T).toBe(1);

    await editor.getByRole('button', { name: 'Save', exact: true }).click();
    await expect.poll(() => status(editor), T).toBe('Saved form.pdf');
    const saved = await PDFDocument.load(await written(d));
    expect(saved.getPageCount()).toBe(3);

    // The kept signature is offered the next time.
    await editor.getByRole('button', { name: 'Signature — pick a saved one, draw, or upload' }).click();
    await expect.poll(() => d.page.getByRole('dialog', { name: 'Signatures' }).getByRole('button', { name: 'Use this signature' }).count(), T).toBe(1);
    await d.page.keyboard.press('Escape');
    expect(await d.page.getByRole('dialog', { name: 'Signatures' }).count()).toBe(0);
    await d.close();
  });
});
