// Slides in Chromium: placing, moving and rotating elements, binding a
// connector, editing a table, presenting, and the print page.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Locator, Page } from 'playwright-core';
import { openDesktop, openFromLauncher, startHarness, windowOf, type Desktop, type Harness } from './harness';

const DRAFT = 'orlinde-workspace-slides-v1';

let h: Harness;

beforeAll(async () => {
  h = await startHarness();
});

afterAll(async () => {
  await h?.close();
});

interface El {
  id: string;
  type: string;
  x: number;
  y: number;
  w: number;
  h: number;
  rotation?: number;
  [key: string]: unknown;
}

async function openSlides(storage: Record<string, string> = {}) {
  const d = await openDesktop(h, { storage });
  await openFromLauncher(d.page, 'slides');
  const win = windowOf(d.page, 'slides');
  await win.getByTestId('slides-stage').waitFor();
  return { d, win, page: d.page };
}

/** The elements of the current deck as the draft holds them once it is written. */
async function draftElements(d: Desktop, slide = 0): Promise<El[]> {
  const text = await d.storage(DRAFT);
  if (!text) return [];
  return (JSON.parse(text) as { deck: { slides: Array<{ elements: El[] }> } }).deck.slides[slide]?.elements ?? [];
}

async function settledElements(d: Desktop, check: (els: El[]) => boolean, slide = 0): Promise<El[]> {
  await expect.poll(async () => check(await draftElements(d, slide)), { timeout: 5000 }).toBe(true);
  return draftElements(d, slide);
}

/** The canvas scale and the screen point of a canvas point. */
async function stagePoint(win: Locator, x: number, y: number) {
  const stage = win.getByTestId('slides-stage');
  const box = (await stage.boundingBox())!;
  const scale = box.width / 960;
  return { x: box.x + x * scale, y: box.y + y * scale, scale };
}

async function drag(page: Page, from: { x: number; y: number }, to: { x: number; y: number }, opts: { shift?: boolean } = {}) {
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  if (opts.shift) await page.keyboard.down('Shift');
  await page.mouse.move(to.x, to.y, { steps: 8 });
  await page.mouse.up();
  if (opts.shift) await page.keyboard.up('Shift');
}

describe('Slides editing', () => {
  it('places, moves, rotates and deletes elements, and binds a connector', async () => {
    const { d, win, page } = await openSlides();
    const button = (name: string) => win.getByRole('button', { name, exact: true });

    await button('Add rectangle').click();
    let [rect] = await settledElements(d, (els) => els.length === 1);
    expect(rect).toMatchObject({ type: 'rect', x: 288, y: 189, w: 288, h: 135, rotation: 0, fill: '#3b82f6' });
    expect(await win.locator('.ow-slides__el.is-selected').count()).toBe(1);
    expect(await win.getByTestId('slides-document').textContent()).toBe('● Untitled.owslide');
    expect(await win.locator('.ow-window__title').textContent()).toBe('● Untitled.owslide — Slides');

    // Moving by 96 × 54 canvas units; then far past the corner, where it stops at the edge.
    const centre = await stagePoint(win, 288 + 144, 189 + 67);
    await drag(page, centre, { x: centre.x + 96 * centre.scale, y: centre.y + 54 * centre.scale });
    [rect] = await settledElements(d, (els) => Math.round(els[0]!.x) === 384);
    expect(Math.round(rect!.y)).toBe(243);
    const moved = await stagePoint(win, 384 + 144, 243 + 67);
    await drag(page, moved, { x: moved.x + 2000, y: moved.y + 2000 });
    [rect] = await settledElements(d, (els) => els[0]!.x === 960 - 288);
    expect(rect!.y).toBe(540 - 135);

    // Rotating: a pointer right of the centre is 270°; with Shift it snaps to 15° steps.
    await button('Add text box').click();
    await settledElements(d, (els) => els.length === 2);
    const handle = win.getByTestId('slides-rotate-handle');
    const hb = (await handle.boundingBox())!;
    const textCentre = await stagePoint(win, 144 + 240, 216 + 40);
    await drag(page, { x: hb.x + hb.width / 2, y: hb.y + hb.height / 2 }, { x: textCentre.x + 200, y: textCentre.y });
    await settledElements(d, (els) => Math.round(els[1]!.rotation ?? 0) === 270);
    const hb2 = (await handle.boundingBox())!;
    const a = (37 * Math.PI) / 180;
    await drag(page, { x: hb2.x + hb2.width / 2, y: hb2.y + hb2.height / 2 }, { x: textCentre.x - 150 * Math.sin(a), y: textCentre.y + 150 * Math.cos(a) }, { shift: true });
    let [, text] = await settledElements(d, (els) => els[1]!.rotation === 30);
    expect(text!.rotation).toBe(30);

    // Editing the text in place: Escape cancels, leaving commits.
    await win.locator(`[data-element-id="${text!.id}"]`).dblclick();
    const editor = win.getByTestId('slides-text-editor');
    await editor.fill('Discarded');
    await editor.press('Escape');
    await win.locator(`[data-element-id="${text!.id}"]`).dblclick();
    await editor.fill('Agenda');
    await win.getByTestId('slides-canvas').click({ position: { x: 5, y: 5 } });
    [, text] = await settledElements(d, (els) => els[1]!.text === 'Agenda');

    // A connector whose end is dropped near the middle of the rectangle's right edge binds to "right".
    await button('Add connector').click();
    let [, , connector] = await settledElements(d, (els) => els.length === 3);
    expect(connector).toMatchObject({ type: 'connector', start: { kind: 'free', x: 288, y: 243 }, end: { kind: 'free', x: 576, y: 324 }, arrowEnd: true });
    const end = win.getByTestId('slides-connector-end');
    const eb = (await end.boundingBox())!;
    const rightMiddle = await stagePoint(win, 960 - 4, 540 - 135 / 2 + 3);
    await drag(page, { x: eb.x + eb.width / 2, y: eb.y + eb.height / 2 }, rightMiddle);
    [, , connector] = await settledElements(d, (els) => (els[2]!.end as { kind: string }).kind === 'shape');
    expect(connector!.end).toEqual({ kind: 'shape', ref: rect!.id, anchor: 'right' });

    // Elbow routing from the toolbar: the drawn line gets four points.
    await button('Elbow routing').click();
    await expect.poll(() => win.getByTestId('slides-canvas').locator(`[data-connector="${connector!.id}"] polyline`).getAttribute('points').then((p) => p?.split(' ').length)).toBe(4);

    // Deleting the rectangle leaves the bound end free where it was.
    await win.locator(`[data-element-id="${rect!.id}"]`).click({ position: { x: 8, y: 8 } });
    await page.keyboard.press('Delete');
    [, connector] = await settledElements(d, (els) => els.length === 2);
    expect(connector!.end).toEqual({ kind: 'free', x: 960, y: 540 - 135 / 2 });

    // Escape deselects; a click on the empty canvas does too.
    await win.locator(`[data-element-id="${text!.id}"]`).click();
    await page.keyboard.press('Escape');
    expect(await win.locator('.ow-slides__el.is-selected').count()).toBe(0);
    await d.close();
  });

  it('edits a table: cells, merges, pasted and copied text, column widths, rows', async () => {
    const { d, win, page } = await openSlides();
    await win.getByRole('button', { name: 'Add table', exact: true }).click();
    let [table] = await settledElements(d, (els) => els.length === 1);
    expect(table).toMatchObject({ rows: 3, cols: 3, headerRow: true, h: 138 });
    const cell = (r: number, c: number) => win.getByTestId('slides-canvas').locator(`[data-cell="${r},${c}"]`);

    await cell(0, 0).dblclick();
    await page.keyboard.type('Name');
    await page.keyboard.press('Shift+Enter');
    await page.keyboard.type('and role');
    await page.keyboard.press('Enter');
    await settledElements(d, (els) => (els[0]!.cells as Array<Array<{ text: string }>>)[0]![0]!.text === 'Name\nand role');

    // Escape in a cell restores its text.
    await cell(1, 1).dblclick();
    await page.keyboard.type('gone');
    await page.keyboard.press('Escape');
    expect(await cell(1, 1).textContent()).toBe('');

    // Paste tab-separated text at the range's top-left, clipped to the table.
    await cell(1, 1).click();
    await win.getByTestId('slides-table').evaluate((el) => {
      const data = new DataTransfer();
      data.setData('text/plain', 'a\tb\tclipped\nc\td');
      el.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
    });
    [table] = await settledElements(d, (els) => (els[0]!.cells as Array<Array<{ text: string }>>)[2]![2]!.text === 'd');
    expect((table!.cells as Array<Array<{ text: string }>>).map((r) => r.map((c) => c.text))).toEqual([
      ['Name\nand role', '', ''],
      ['', 'a', 'b'],
      ['', 'c', 'd'],
    ]);

    // Copy the range as tab-separated lines.
    await cell(2, 2).click({ modifiers: ['Shift'] });
    const copied = await win.getByTestId('slides-table').evaluate((el) => {
      const data = new DataTransfer();
      el.dispatchEvent(new ClipboardEvent('copy', { clipboardData: data, bubbles: true, cancelable: true }));
      return data.getData('text/plain');
    });
    expect(copied).toBe('a\tb\nc\td');

    // Merge the range; the covered cells are not drawn.
    await win.getByRole('button', { name: 'Merge cells', exact: true }).click();
    [table] = await settledElements(d, (els) => (els[0]!.merges as unknown[]).length === 1);
    expect(table!.merges).toEqual([{ r: 1, c: 1, rowSpan: 2, colSpan: 2 }]);
    expect(await cell(1, 1).getAttribute('rowspan')).toBe('2');
    expect(await cell(2, 2).count()).toBe(0);

    // A column handle moves the border between the first two columns.
    const handle = win.getByTestId('slides-column-handle').first();
    const hb = (await handle.boundingBox())!;
    const target = await stagePoint(win, 144 + 672 * 0.5, 200);
    await drag(page, { x: hb.x + hb.width / 2, y: hb.y + hb.height / 2 }, { x: target.x, y: hb.y + hb.height / 2 });
    [table] = await settledElements(d, (els) => Math.abs((els[0]!.colFractions as number[])[0]! - 0.5) < 0.01);
    const fractions = table!.colFractions as number[];
    expect(fractions[1]).toBeCloseTo(2 / 3 - 0.5, 2);
    expect(fractions[2]).toBeCloseTo(1 / 3, 5);

    // Delete rows down to one; "Delete row" then is not offered.
    const deleteRow = win.getByRole('button', { name: 'Delete row', exact: true });
    for (let i = 0; i < 2; i += 1) await deleteRow.click();
    [table] = await settledElements(d, (els) => els[0]!.rows === 1);
    expect(table!.merges).toEqual([]);
    expect(await deleteRow.isDisabled()).toBe(true);
    await d.close();
  });
});

describe('Slides files', () => {
  it('asks before replacing a changed deck, and a failed open keeps it', async () => {
    const { d, win } = await openSlides();
    const discard = win.getByTestId('discard-changes');
    const error = win.getByTestId('slides-error');
    const handOver = (path: string) =>
      d.page.evaluate((p) => window.dispatchEvent(new CustomEvent('orlinde:slides-open-file', { detail: { path: p } })), path);
    await win.getByRole('button', { name: 'Add rectangle', exact: true }).click();
    await settledElements(d, (els) => els.length === 1);

    await win.getByRole('button', { name: 'New', exact: true }).click();
    expect(await discard.textContent()).toContain('Discard the unsaved changes to Untitled.owslide?');
    await discard.getByRole('button', { name: 'Cancel' }).click();
    await win.getByRole('button', { name: 'Open…' }).click();
    await discard.getByRole('button', { name: 'Cancel' }).click();
    expect(await d.page.getByTestId('file-picker').count()).toBe(0);

    await d.queue('native_read_text_file', [
      { error: 'Failed to read file /home/tester/Locked.owslide: Permission denied (os error 13)' },
      { value: '{"slides": [' },
      { value: JSON.stringify({ slides: [{ id: 's1', background: '#000000', elements: [] }] }) },
    ]);
    for (const [file, shown] of [
      ['Locked.owslide', 'Could not open “Locked.owslide”: you do not have permission to read it.'],
      ['Bad.owslide', '“Bad.owslide” is not a Slides presentation, or it is damaged.'],
    ]) {
      await handOver(`/home/tester/${file}`);
      await discard.getByRole('button', { name: 'Discard' }).click();
      await expect.poll(() => error.textContent()).toBe(shown);
      expect(await win.getByTestId('slides-document').textContent()).toBe('● Untitled.owslide');
      expect(await win.getByTestId('slides-stage').locator('.ow-slides__el').count()).toBe(1);
    }
    await handOver('/home/tester/Good.owslide');
    await discard.getByRole('button', { name: 'Discard' }).click();
    await expect.poll(() => win.getByTestId('slides-info').textContent()).toBe('Opened Good.owslide.');
    expect(await win.getByTestId('slides-stage').locator('.ow-slides__el').count()).toBe(0);
    await d.close();
  });
});

describe('Slides toolbar', () => {
  it('keeps "Present" beside the file commands at the window\'s first size, in two rows', async () => {
    const { d, win } = await openSlides();
    const top = async (name: string) => (await win.getByRole('button', { name, exact: true }).boundingBox())!.y;
    expect(await top('Present')).toBe(await top('New'));
    expect(await top('Insert icon')).toBe(await top('Add text box'));
    expect(await top('Add text box')).toBeGreaterThan(await top('New'));
    // The group is laid out as a toolbar group, not drawn as a connector's end handle.
    const group = win.getByRole('button', { name: 'Present', exact: true }).locator('..');
    expect(await group.evaluate((el) => getComputedStyle(el).cursor)).not.toBe('crosshair');
    await d.close();
  });
});

describe('Slides images', () => {
  it('takes an image dropped from the Files app, centred on the drop point, and refuses other files', async () => {
    const png = [137, 80, 78, 71, 13, 10, 26, 10];
    const { d, win } = await openSlides();
    await d.setResult('native_read_binary_file', { value: png });
    const drop = (name: string, x: number, y: number) =>
      win.getByTestId('slides-canvas').evaluate(
        (el, [file, cx, cy]) => {
          const data = new DataTransfer();
          data.setData('application/x-ow-drive-file', JSON.stringify({ source: 'local', path: `/home/tester/${file}`, name: file }));
          el.dispatchEvent(new DragEvent('drop', { dataTransfer: data, bubbles: true, cancelable: true, clientX: cx as number, clientY: cy as number }));
        },
        [name, x, y] as const,
      );
    const point = await stagePoint(win, 100, 100);
    await drop('notes.txt', point.x, point.y);
    await expect.poll(() => win.getByTestId('slides-error').textContent()).toBe('Only image files can be dropped onto a slide.');
    await drop('photo.PNG', point.x, point.y);
    const [image] = await settledElements(d, (els) => els.length === 1);
    // Centred on (100, 100), then kept inside the canvas.
    expect(image).toMatchObject({ type: 'image', x: 0, y: 0, w: 384, h: 216, src: `data:image/png;base64,${Buffer.from(png).toString('base64')}` });
    expect(await d.callsOf('native_read_binary_file')).toEqual([{ path: '/home/tester/photo.PNG' }]);
    await d.close();
  });
});

describe('Slides presenting and printing', () => {
  const deck = {
    slides: [
      { id: 's1', background: '#ffffff', elements: [{ id: 't1', type: 'text', x: 100, y: 100, w: 400, h: 80, text: 'First' }] },
      { id: 's2', background: '#fef3c7', elements: [{ id: 't2', type: 'text', x: 100, y: 100, w: 400, h: 80, text: 'Second' }] },
      {
        id: 's3', background: '#ffffff',
        elements: [{ id: 't3', type: 'text', x: 100, y: 100, w: 400, h: 80, text: '<b>Third</b> & "last"' }, { type: 'image', src: 'https://example.com/x.png' }],
      },
    ],
  };
  const storage = { [DRAFT]: JSON.stringify({ deck, filename: 'Talk.owslide', sourcePath: '/home/tester/Talk.owslide' }) };

  it('presents over the whole page: keys and clicks step, Escape leaves', async () => {
    const { d, win, page } = await openSlides(storage);
    expect(await win.getByTestId('slides-thumbnail').count()).toBe(3);
    expect(await win.getByTestId('slides-document').textContent()).toBe('Talk.owslide');
    await win.getByTestId('slides-thumbnail').nth(1).click();
    await win.getByRole('button', { name: 'Present' }).click();
    const present = page.getByTestId('slides-present');
    const counter = page.getByTestId('slides-present-counter');
    await present.waitFor();
    expect(await present.boundingBox()).toEqual({ x: 0, y: 0, width: 1280, height: 800 });
    expect(await counter.textContent()).toBe('2 / 3');
    expect(await present.getByText('Second').isVisible()).toBe(true);
    for (const [key, n] of [['ArrowRight', 3], ['ArrowRight', 3], ['ArrowLeft', 2], ['PageUp', 1], ['ArrowLeft', 1], [' ', 2], ['PageDown', 3]] as const) {
      await page.keyboard.press(key === ' ' ? 'Space' : key);
      expect(await counter.textContent(), key).toBe(`${n} / 3`);
    }
    expect(await present.getByText('<b>Third</b> & "last"').isVisible()).toBe(true);
    await page.keyboard.press('Escape');
    await present.waitFor({ state: 'detached' });
    expect(await windowOf(page, 'slides').isVisible()).toBe(true);

    await win.getByRole('button', { name: 'Present' }).click();
    await present.click({ position: { x: 300, y: 300 } });
    expect(await counter.textContent()).toBe('3 / 3');
    await page.getByRole('button', { name: 'Exit (Esc)' }).click();
    await present.waitFor({ state: 'detached' });
    await d.close();
  });

  it('prints an escaped page that runs no script', async () => {
    const { d, win, page } = await openSlides(storage);
    await page.evaluate(() => {
      (window as unknown as { __printed: string[] }).__printed = [];
      const observer = new MutationObserver(() => {
        for (const frame of document.querySelectorAll('iframe[aria-hidden="true"]')) {
          const doc = (frame as HTMLIFrameElement).contentDocument;
          if (doc?.documentElement && doc.body?.children.length) (window as unknown as { __printed: string[] }).__printed.push(doc.documentElement.outerHTML);
        }
      });
      observer.observe(document.body, { childList: true, subtree: true });
    });
    await win.getByRole('button', { name: 'Export PDF' }).click();
    await expect.poll(() => win.getByTestId('slides-info').textContent().catch(() => '')).toBe('Opened the print dialog — choose "Print to File".');
    const printed = await page.evaluate(() => (window as unknown as { __printed: string[] }).__printed[0] ?? '');
    expect(printed).toContain('&lt;b&gt;Third&lt;/b&gt; &amp; "last"');
    expect(printed).toContain('<title>Talk</title>');
    expect(printed).not.toContain('example.com');
    expect(printed.match(/<section/g)).toHaveLength(3);
    await d.close();
  });
});
