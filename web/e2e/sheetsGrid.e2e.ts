// Sheets grid editing in a browser: typing and automatic formats, merges,
// the fill handle, the clipboard, sorting, duplicates and the filter, rows
// deleted under formulas, rows and columns moved by their headers, sheet
// tabs, undo, charts, pivot tables, text boxes and dropped pictures.
import type { Locator, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { openDesktop, openFromLauncher, startHarness, windowOf, type Desktop, type Harness } from './harness';
import { png } from '../shell/testing/png';

let h: Harness;

beforeAll(async () => {
  h = await startHarness();
});

afterAll(async () => {
  await h?.close();
});

interface Sheets {
  d: Desktop;
  page: Page;
  win: Locator;
  cell(key: string): Locator;
  text(key: string): Promise<string | null>;
  click(key: string, modifiers?: ('Shift' | 'Control')[]): Promise<void>;
  enter(...texts: string[]): Promise<void>;
  /** Types fields left to right (Tab between them) and ends with Enter. */
  line(...fields: string[]): Promise<void>;
  tab(name: 'File' | 'Home' | 'Insert' | 'Data'): Promise<void>;
  button(name: string): Locator;
  info(): Promise<string | null>;
}

async function openSheets(): Promise<Sheets> {
  const d = await openDesktop(h, {
    results: { native_get_runtime_context: { value: { shellMode: 'local', homeDirectory: '/home/u', platform: 'linux' } } },
  });
  await openFromLauncher(d.page, 'sheets');
  const win = windowOf(d.page, 'sheets');
  const grid = win.getByTestId('sheets-grid');
  await grid.waitFor();
  const position = async (key: string) => {
    const m = /^([A-Z]+)(\d+)$/.exec(key)!;
    const col = m[1]!.charCodeAt(0) - 65;
    const row = Number(m[2]) - 1;
    const box = (await grid.boundingBox())!;
    const scroll = await grid.evaluate((el) => ({ x: el.scrollLeft, y: el.scrollTop }));
    return { x: box.x + 44 + col * 96 + 30 - scroll.x, y: box.y + 24 + row * 24 + 12 - scroll.y };
  };
  const s: Sheets = {
    d,
    page: d.page,
    win,
    cell: (key) => win.locator(`[data-cell="${key}"]`),
    text: async (key) => ((await win.locator(`[data-cell="${key}"]`).count()) ? win.locator(`[data-cell="${key}"]`).textContent() : null),
    click: async (key, modifiers = []) => {
      const p = await position(key);
      for (const m of modifiers) await d.page.keyboard.down(m);
      await d.page.mouse.click(p.x, p.y);
      for (const m of modifiers) await d.page.keyboard.up(m);
    },
    enter: async (...texts) => {
      for (const t of texts) {
        await d.page.keyboard.type(t);
        await d.page.keyboard.press('Enter');
      }
    },
    line: async (...fields) => {
      for (const [i, f] of fields.entries()) {
        await d.page.keyboard.type(f);
        await d.page.keyboard.press(i === fields.length - 1 ? 'Enter' : 'Tab');
      }
    },
    tab: async (name) => {
      await win.getByRole('tab', { name, exact: true }).click();
    },
    button: (name) => win.getByRole('button', { name, exact: true }),
    info: async () => {
      const el = win.getByTestId('sheets-info');
      return (await el.count()) ? el.textContent() : null;
    },
  };
  (s as unknown as { position: typeof position }).position = position;
  return s;
}

async function stored(s: Sheets): Promise<{ sheets: { name: string; cells: Record<string, Record<string, unknown>>; merges?: string[]; filter?: unknown; pivots?: unknown[]; objects?: unknown[] }[] }> {
  // The draft is written from the model once typing pauses, and at once when the page goes away.
  return s.page.evaluate(() => {
    window.dispatchEvent(new Event('pagehide'));
    return JSON.parse(localStorage.getItem('orlinde-workspace-sheets-v1') ?? 'null').workbook;
  });
}

describe('Sheets grid', () => {
  it('types with automatic formats, merges, fills and undoes', async () => {
    const s = await openSheets();
    await s.click('A1');
    await s.enter('2024-3-4', '12:30:15', 'https://example.com/x', '3/4/2024');
    expect(await s.text('A1')).toBe('2024-03-04');
    const book = await stored(s);
    expect(book.sheets[0]!.cells.A1).toEqual({ raw: '2024-03-04', format: 'date' });
    expect(book.sheets[0]!.cells.A2).toEqual({ raw: '12:30', format: 'time' });
    expect(book.sheets[0]!.cells.A3).toEqual({ raw: 'https://example.com/x', link: 'https://example.com/x' });
    expect(book.sheets[0]!.cells.A4).toEqual({ raw: '3/4/2024' });

    // Merge B2:C3, then moving right from B2 lands on D2.
    await s.click('B2');
    await s.click('C3', ['Shift']);
    await s.tab('Home');
    await s.button('Merge cells').click();
    expect((await stored(s)).sheets[0]!.merges).toEqual(['B2:C3']);
    await s.win.getByTestId('sheets-grid').focus();
    await s.page.keyboard.press('ArrowRight');
    await expect.poll(() => s.win.getByTestId('sheets-name-box').textContent()).toBe('D2');

    // Bold from the toolbar, then undo and redo it.
    await s.click('A4');
    await s.button('Bold').click();
    await expect.poll(() => s.cell('A4').evaluate((el) => getComputedStyle(el).fontWeight)).toBe('700');
    await s.win.getByTestId('sheets-grid').focus();
    await s.page.keyboard.press('Control+z');
    await expect.poll(() => s.cell('A4').evaluate((el) => getComputedStyle(el).fontWeight)).toBe('400');
    await s.page.keyboard.press('Control+Shift+z');
    await expect.poll(() => s.cell('A4').evaluate((el) => getComputedStyle(el).fontWeight)).toBe('700');

    // Fill down from 1 and 3 gives 5, 7, 9; copy cells repeats them instead.
    await s.click('E1');
    await s.enter('1', '3', 'Jan');
    await s.click('E1');
    await s.click('E2', ['Shift']);
    const handle = s.win.getByTestId('sheets-fill-handle');
    const hb = (await handle.boundingBox())!;
    const target = await (s as unknown as { position: (k: string) => Promise<{ x: number; y: number }> }).position('E5');
    await s.page.mouse.move(hb.x + 3, hb.y + 3);
    await s.page.mouse.down();
    await s.page.mouse.move(target.x, target.y, { steps: 5 });
    await s.page.mouse.up();
    await expect.poll(() => s.text('E5')).toBe('9');
    expect([await s.text('E3'), await s.text('E4')]).toEqual(['5', '7']);
    await s.win.getByTestId('sheets-fill-bar').getByRole('button', { name: 'Copy cells' }).click();
    await expect.poll(() => s.text('E4')).toBe('3');
    expect([await s.text('E3'), await s.text('E5')]).toEqual(['1', '1']);
    await s.d.close();
  });

  it('copies and pastes, sorts, removes duplicates, filters and rewrites references of deleted rows', async () => {
    const s = await openSheets();
    await s.click('A1');
    await s.line('Name', 'Score');
    await s.click('A2');
    await s.line('Cy', '9');
    await s.click('A3');
    await s.line('Ann', '3');
    await s.click('A4');
    await s.line('Bob', '5');
    await s.click('A5');
    await s.line('Ann', '3');
    await s.click('D1');
    await s.enter('=B3*10');
    await expect.poll(() => s.text('D1')).toBe('30');

    // Copy A2:B2 and paste it onto F1:G2: a 1 × 2 clip fills both rows.
    await s.click('A2');
    await s.click('B2', ['Shift']);
    await s.page.keyboard.press('Control+c');
    await s.click('F1');
    await s.click('G2', ['Shift']);
    await s.page.keyboard.press('Control+v');
    await expect.poll(() => s.text('G2')).toBe('9');
    expect([await s.text('F1'), await s.text('G1'), await s.text('F2')]).toEqual(['Cy', '9', 'Cy']);

    // Sort by Score keeps the header; the formula follows its cell.
    await s.click('B2');
    await s.tab('Data');
    await s.button('Sort A→Z').click();
    await expect.poll(() => s.info()).toBe('Sorted A→Z by column B.');
    expect([await s.text('A2'), await s.text('A3'), await s.text('A4'), await s.text('A5')]).toEqual(['Ann', 'Ann', 'Bob', 'Cy']);
    expect((await stored(s)).sheets[0]!.cells.D1!.raw).toBe('=B2*10');
    expect(await s.text('D1')).toBe('30');

    await s.button('Remove duplicates').click();
    await expect.poll(() => s.info()).toBe('Removed 1 duplicate row.');
    expect([await s.text('A4'), await s.text('A5')]).toEqual(['Cy', null]);

    // Filter the region, hide "Bob": its row is not drawn.
    await s.button('Filter').click();
    await s.win.getByTestId('sheets-filter-A').click();
    const popup = s.win.getByTestId('sheets-filter-popup');
    await popup.getByLabel('Bob').uncheck();
    await popup.getByRole('button', { name: 'Done' }).click();
    await expect.poll(() => s.cell('A3').count()).toBe(0);
    expect(await s.text('A4')).toBe('Cy');
    // The list also closes on a press elsewhere and on Escape.
    await s.win.getByTestId('sheets-filter-A').click();
    await s.click('D1');
    await expect.poll(() => popup.count()).toBe(0);
    await s.win.getByTestId('sheets-filter-A').click();
    await popup.getByLabel('Cy').focus();
    await s.page.keyboard.press('Escape');
    await expect.poll(() => popup.count()).toBe(0);
    expect(await s.cell('A3').count()).toBe(0);
    await s.button('Filter').click();
    await expect.poll(() => s.text('A3')).toBe('Bob');

    // Deleting row 2 turns the formula's reference into #REF!.
    await s.win.locator('[data-row-head="2"]').click({ button: 'right' });
    await s.page.getByRole('menuitem', { name: 'Delete row' }).click();
    await expect.poll(() => s.text('D1')).toBe('#REF!');
    expect((await stored(s)).sheets[0]!.cells.D1!.raw).toBe('=#REF!*10');
    await s.d.close();
  });

  it('clips the texts that run past their cell, and keeps its rows and keyboard while scrolling far', async () => {
    const s = await openSheets();
    await s.click('A1');
    await s.line('A text that runs well past the edge of its cell', '12', '=A1&"!"', '1234567890123456789');
    await s.click('A2');
    await s.line('Wide', 'W'.repeat(9), '-0.5', 'i'.repeat(12));
    await expect.poll(() => s.text('D2')).toBe('i'.repeat(12));
    // Every drawn text either fits inside its cell's padding or is clipped with an ellipsis.
    const cells = await s.win.locator('[data-cell]').evaluateAll((els) =>
      els.map((el) => {
        const range = document.createRange();
        range.selectNodeContents(el);
        const style = getComputedStyle(el);
        return { key: el.getAttribute('data-cell'), clipped: style.overflow === 'hidden' && style.textOverflow === 'ellipsis', text: range.getBoundingClientRect().width, room: el.clientWidth - 8 };
      }),
    );
    expect(cells.length).toBe(8);
    for (const c of cells) expect(c.clipped || c.text <= c.room, `${c.key}: ${c.text} px in ${c.room} px`).toBe(true);
    expect(cells.filter((c) => c.clipped).map((c) => c.key).sort()).toEqual(expect.arrayContaining(['A1', 'B2', 'C1']));

    // Scrolling to the foot of the sheet, a few rows a frame, the same row
    // elements show other rows: none is built, dropped or moved among the
    // others. The keyboard still moves the selection.
    const grid = s.win.getByTestId('sheets-grid');
    const changed = await grid.evaluate(async (el) => {
      const rows = el.querySelector('.ow-sheets__rows')!;
      const before = [...rows.querySelectorAll(':scope > .ow-sheets__row')];
      let changes = 0;
      const observer = new MutationObserver((list) => (changes += list.filter((m) => m.type === 'childList').length));
      observer.observe(rows, { childList: true });
      while (el.scrollTop + el.clientHeight < el.scrollHeight) {
        el.scrollTop += 100;
        await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
      }
      await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
      observer.disconnect();
      const after = [...rows.querySelectorAll(':scope > .ow-sheets__row')];
      return { changes, same: after.length === before.length && after.every((e, i) => e === before[i]) };
    });
    expect(changed).toEqual({ changes: 0, same: true });
    await expect.poll(() => s.win.locator('[data-row-head="50"]').count()).toBe(1);
    await s.click('B48');
    await s.page.keyboard.press('ArrowDown');
    await s.page.keyboard.press('ArrowRight');
    await expect.poll(() => s.win.getByTestId('sheets-name-box').textContent()).toBe('C49');
    await s.page.keyboard.type('7');
    await s.page.keyboard.press('Enter');
    await expect.poll(() => s.text('C49')).toBe('7');
    await s.d.close();
  });

  it('draws each cell at its own column, across empty cells, merges and sideways scrolling', async () => {
    const s = await openSheets();
    await s.click('A1');
    await s.enter('left', '1');
    await s.click('C1');
    await s.enter('99');
    await s.click('D2');
    await s.enter('wrapped text that needs two lines');
    await s.click('D2');
    await s.tab('Home');
    await s.button('Wrap text').click();
    await s.button('Bold').click();
    await s.click('E1');
    await s.enter('centred');
    await s.click('E1');
    await s.button('Align center').click();
    await s.click('E1');
    await s.click('F2', ['Shift']);
    await s.button('Merge cells').click();
    await s.click('G3');
    await s.enter('far');
    const grid = s.win.getByTestId('sheets-grid');
    /** Every drawn cell's box and text box, relative to where its column and row start. */
    const drawn = () =>
      grid.evaluate((el) => {
        const g = el.getBoundingClientRect();
        return Object.fromEntries(
          [...el.querySelectorAll<HTMLElement>('[data-cell]')].map((c) => {
            const m = /^([A-Z])(\d+)$/.exec(c.dataset.cell!)!;
            const x0 = g.left + 44 + (m[1]!.charCodeAt(0) - 65) * 96 - el.scrollLeft;
            const y0 = g.top + 24 + (Number(m[2]) - 1) * 24 - el.scrollTop;
            const b = c.getBoundingClientRect();
            const range = document.createRange();
            range.selectNodeContents(c);
            const t = range.getBoundingClientRect();
            const r = (n: number) => Math.round(n);
            return [c.dataset.cell!, { x: r(b.left - x0), y: r(b.top - y0), w: r(b.width), h: r(b.height), textLeft: r(t.left - b.left), textRight: r(b.right - t.right), lines: r(t.height / 14) }];
          }),
        );
      });
    await expect.poll(async () => Object.keys(await drawn()).sort()).toEqual(['A1', 'A2', 'C1', 'D2', 'E1', 'G3']);
    const at = await drawn();
    for (const key of ['A1', 'A2', 'C1', 'D2', 'G3']) expect(at[key], key).toMatchObject({ x: 0, y: 0, w: 96, h: 24 });
    expect(at.E1).toMatchObject({ x: 0, y: 0, w: 192, h: 48 });
    // Text left, numbers right (4 px padding), centred in its merge, wrapped onto two lines.
    expect(at.A1!.textLeft).toBe(4);
    expect([at.A2!.textRight, at.C1!.textRight]).toEqual([4, 4]);
    expect(Math.abs(at.E1!.textLeft - at.E1!.textRight)).toBeLessThanOrEqual(1);
    expect(at.D2!.lines).toBeGreaterThanOrEqual(2);
    expect(await s.cell('D2').evaluate((el) => getComputedStyle(el).fontWeight)).toBe('700');

    // Scrolled sideways past column A, the cells left in view stay at their columns.
    await grid.evaluate((el) => (el.scrollLeft = 96 * 2 + 10));
    await expect.poll(async () => Object.keys(await drawn()).includes('A1')).toBe(false);
    const moved = await drawn();
    for (const key of ['C1', 'D2', 'G3']) expect(moved[key], key).toMatchObject({ x: 0, y: 0, w: 96, h: 24 });
    expect(moved.E1).toMatchObject({ x: 0, y: 0, w: 192, h: 48 });
    // The active cell's frame sits on the drawn cell.
    await s.click('G3');
    const frame = (await s.win.getByTestId('sheets-active-cell').boundingBox())!;
    const cell = (await s.cell('G3').boundingBox())!;
    expect([Math.round(frame.x + 1 - cell.x), Math.round(frame.y + 1 - cell.y)]).toEqual([0, 0]);
    await s.d.close();
  });

  it('adds, renames, duplicates and deletes sheet tabs', async () => {
    const s = await openSheets();
    await s.click('A1');
    await s.enter('x');
    await s.button('Add sheet').click();
    await expect.poll(() => s.win.getByRole('tab', { name: 'Sheet2' }).getAttribute('aria-selected')).toBe('true');
    await s.win.getByRole('tab', { name: 'Sheet2' }).dblclick();
    await s.win.getByLabel('Sheet name').fill('Q1!');
    await s.page.keyboard.press('Enter');
    await expect.poll(() => s.win.getByRole('tab', { name: 'Q1' }).count()).toBe(1);
    await s.win.getByRole('tab', { name: 'Sheet1' }).dblclick();
    await s.win.getByLabel('Sheet name').fill('q1');
    await s.page.keyboard.press('Enter');
    await expect.poll(() => s.win.getByTestId('sheets-error').textContent()).toBe('A sheet named "q1" already exists.');
    await s.win.getByRole('tab', { name: 'Sheet1' }).click({ button: 'right' });
    await s.page.getByRole('menuitem', { name: 'Duplicate' }).click();
    await expect.poll(() => s.win.getByRole('tab', { name: 'Sheet1 (copy)' }).getAttribute('aria-selected')).toBe('true');
    expect(await s.text('A1')).toBe('x');
    await s.button('Delete sheet Sheet1 (copy)').click();
    await s.win.getByRole('alertdialog').getByText('Delete sheet "Sheet1 (copy)"? This can\'t be undone.').waitFor();
    await s.win.getByRole('alertdialog').getByRole('button', { name: 'Delete' }).click();
    await expect.poll(async () => (await stored(s)).sheets.map((x) => x.name)).toEqual(['Sheet1', 'Q1']);

    // Printing writes the page from the model into a frame of its own, texts escaped, no script allowed.
    await s.click('A2');
    await s.enter('<img src=x onerror=alert(1)>');
    await s.tab('File');
    await s.button('Export PDF').click();
    const printed = () => s.page.evaluate(() => document.querySelector<HTMLIFrameElement>('iframe[aria-hidden="true"]')?.contentDocument?.documentElement.outerHTML ?? '');
    // The frame goes a second after printing: the assertions read one capture of it.
    let html = '';
    await expect.poll(async () => (html = await printed())).toContain("script-src 'none'");
    expect(html).toContain('&lt;img src=x onerror=alert(1)&gt;');
    expect(html).toContain('<title>Untitled</title>');
    await expect.poll(() => s.info()).toBe('Opened the print dialog — choose "Print to File".');
    await s.d.close();
  });

  it('inserts a chart and a pivot table whose panel rewrites it', async () => {
    const s = await openSheets();
    await s.click('A1');
    await s.line('Region', 'Sales');
    for (const [i, line] of ['North\t10', 'South\t5', 'North\t7', 'East\t2'].entries()) {
      await s.click(`A${i + 2}`);
      await s.line(...line.split('\t'));
    }
    // With the data selected the chart lands at the active cell, beside the cells edited below.
    await s.click('A1');
    await s.click('B5', ['Shift']);
    await s.tab('Insert');
    await s.button('Insert chart').click();
    const dialog = s.win.getByTestId('sheets-chart-dialog');
    expect(await dialog.getByLabel('Data range').inputValue()).toBe('A1:B5');
    expect(await dialog.getByLabel('First row holds labels').isChecked()).toBe(true);
    await dialog.getByRole('button', { name: 'Insert' }).click();
    const chart = s.win.getByTestId('sheets-object-chart');
    await chart.waitFor();
    expect(await chart.locator('rect').count()).toBeGreaterThanOrEqual(4);
    expect(await chart.locator('text').allTextContents()).toEqual(expect.arrayContaining(['North', 'South', 'East', '0', '10']));

    // The chart follows edits of its data.
    await s.click('B2');
    await s.enter('40');
    await expect.poll(() => chart.locator('text').allTextContents()).toContain('40');

    await s.button('Insert pivot table').click();
    const pd = s.win.getByTestId('sheets-pivot-dialog');
    expect(await pd.getByLabel('Output cell (top-left)').inputValue()).toBe('D1');
    await pd.getByLabel('Output cell (top-left)').fill('B2');
    await pd.getByRole('button', { name: 'Insert' }).click();
    await expect.poll(() => pd.getByRole('alert').textContent()).toBe('The output cell overlaps the source range — pick a cell outside it.');
    await pd.getByLabel('Output cell (top-left)').fill('H1');
    await pd.getByRole('button', { name: 'Insert' }).click();
    await expect.poll(() => s.info()).toBe('Pivot table written at H1. ⌘Z to undo.');
    // The panel narrows the grid: the table's last column lies past its right
    // edge, where no cell is drawn, and is read with the grid scrolled to it.
    const grid = s.win.getByTestId('sheets-grid');
    /** A cell's text read with the grid scrolled sideways to show its column, and scrolled back. */
    const textFar = (key: string) =>
      grid.evaluate(async (el, [key, right]) => {
        const drawn = async () => {
          for (let i = 0; i < 3; i++) await new Promise((r) => requestAnimationFrame(r));
        };
        const was = el.scrollLeft;
        el.scrollLeft = right - el.clientWidth;
        await drawn();
        const text = el.querySelector(`[data-cell="${key}"]`)?.textContent ?? null;
        el.scrollLeft = was;
        await drawn();
        return text;
      }, [key, 44 + 96 * (key.charCodeAt(0) - 64)] as const);
    expect([await s.text('H1'), await s.text('I1'), await textFar('J1')]).toEqual(['Region', 'Sum of Sales', 'Total']);
    expect([await s.text('H3'), await s.text('I3')]).toEqual(['North', '47']);
    expect([await s.text('H5'), await textFar('J5')]).toEqual(['Total', '54']);

    // The panel: Count instead of Sum rewrites the table at once.
    const panel = s.win.getByTestId('sheets-pivot-panel');
    await panel.getByLabel('Aggregation').selectOption('count');
    await expect.poll(() => s.text('I1')).toBe('Count of Sales');
    expect(await s.text('I3')).toBe('2');
    // A value filter on the row totals keeps the regions counted more than once.
    await panel.getByRole('button', { name: 'Options for Region' }).click();
    const popup = panel.getByTestId('sheets-pivot-popup');
    await popup.getByLabel('Value filter numbers').fill('1');
    await popup.getByLabel('Value filter', { exact: true }).selectOption('gt');
    await expect.poll(() => s.text('H3')).toBe('Total');
    expect([await s.text('H2'), await textFar('J3')]).toEqual(['North', '2']);
    await popup.getByLabel('Value filter', { exact: true }).selectOption('');
    await expect.poll(() => s.text('H3')).toBe('North');
    // A label filter's operator chosen before its text is kept: "Begins with" s is South, not East.
    await popup.getByLabel('Label filter', { exact: true }).selectOption('beginsWith');
    await popup.getByLabel('Label filter text').fill('s');
    await popup.getByLabel('Label filter text').press('Enter');
    await expect.poll(() => s.text('H2')).toBe('South');
    expect(await popup.getByLabel('Label filter', { exact: true }).inputValue()).toBe('beginsWith');
    await popup.getByLabel('Label filter text').fill('');
    await popup.getByLabel('Label filter text').press('Enter');
    await expect.poll(() => s.text('H3')).toBe('North');
    await popup.getByRole('button', { name: 'Done' }).click();
    // Static until refreshed.
    await s.click('B4');
    await s.enter('1');
    expect(await textFar('J5')).toBe('4');
    await s.tab('Data');
    await s.button('Refresh pivot tables on this sheet').click();
    await expect.poll(() => s.info()).toBe('Refreshed 1 pivot table.');
    await panel.getByRole('button', { name: 'Delete pivot table' }).click();
    await expect.poll(() => s.text('H1')).toBe(null);
    expect(await s.info()).toBe('Pivot table deleted. ⌘Z to undo.');
    await s.d.close();
  });

  it('moves rows and columns by dragging their headers, and formulas follow their cells', async () => {
    const s = await openSheets();
    await s.click('A1');
    await s.enter('1', '2', '=A1+A2');
    await s.click('B1');
    await s.enter('=A3*10');
    const rowHead = (n: number) => s.win.locator(`[data-row-head="${n}"]`);
    const colHead = (c: string) => s.win.locator(`[data-col-head="${c}"]`);
    // Row 3 onto the top half of row 1: it lands first.
    await rowHead(3).dragTo(rowHead(1), { targetPosition: { x: 20, y: 4 } });
    await expect.poll(() => s.text('A1')).toBe('3');
    let book = await stored(s);
    expect(book.sheets[0]!.cells.A1).toEqual({ raw: '=A2+A3' });
    expect(book.sheets[0]!.cells.B2).toEqual({ raw: '=A1*10' });
    expect(await s.text('B2')).toBe('30');
    await expect.poll(() => s.win.getByTestId('sheets-name-box').textContent()).toBe('A1');
    // Column A onto the right half of column C: it lands after C, and B's formula follows.
    await colHead('A').dragTo(colHead('C'), { targetPosition: { x: 80, y: 12 } });
    await expect.poll(() => s.text('C1')).toBe('3');
    book = await stored(s);
    expect(book.sheets[0]!.cells.A2).toEqual({ raw: '=C1*10' });
    expect(book.sheets[0]!.cells.C1).toEqual({ raw: '=C2+C3' });
    // Onto itself nothing moves; undo puts column A back.
    await colHead('C').dragTo(colHead('C'), { targetPosition: { x: 10, y: 12 } });
    expect(await s.text('C1')).toBe('3');
    await s.win.getByTestId('sheets-grid').focus();
    await s.page.keyboard.press('Control+z');
    await expect.poll(() => s.text('A1')).toBe('3');
    await s.d.close();
  });

  it('opens a new text box for typing, places a dropped picture, and sorts and filters a pivot from the ▾ on its cells', async () => {
    const s = await openSheets();
    await s.click('B3');
    await s.tab('Insert');
    await s.button('Insert text box').click();
    const box = s.win.getByTestId('sheets-object-text');
    await expect.poll(() => box.getByLabel('Text box').evaluate((el) => el === document.activeElement)).toBe(true);
    await s.page.keyboard.type('Quarterly notes');
    await s.click('F10');
    await expect.poll(async () => (await stored(s)).sheets[0]!.objects).toEqual([
      expect.objectContaining({ type: 'text', x: 104, y: 56, text: 'Quarterly notes' }),
    ]);

    // Dragged by its body it moves; dragged by its corner it grows; a press alone changes nothing.
    const size = (await stored(s)).sheets[0]!.objects![0]! as { w: number; h: number };
    const drag = async (x: number, y: number, dx: number, dy: number) => {
      await s.page.mouse.move(x, y);
      await s.page.mouse.down();
      await s.page.mouse.move(x + dx / 2, y + dy / 2);
      await s.page.mouse.move(x + dx, y + dy);
      await s.page.mouse.up();
    };
    const at = (await box.boundingBox())!;
    await drag(at.x + 10, at.y + 10, 40, 20);
    await expect.poll(async () => (await stored(s)).sheets[0]!.objects).toEqual([expect.objectContaining({ x: 144, y: 76, w: size.w, h: size.h })]);
    const corner = (await box.locator('.ow-sheets__object-resize').boundingBox())!;
    await drag(corner.x + corner.width / 2, corner.y + corner.height / 2, 30, 10);
    await expect.poll(async () => (await stored(s)).sheets[0]!.objects).toEqual([expect.objectContaining({ x: 144, y: 76, w: size.w + 30, h: size.h + 10 })]);
    const moved = (await box.boundingBox())!;
    await drag(moved.x + 10, moved.y + 10, 0, 0);
    expect((await stored(s)).sheets[0]!.objects).toEqual([expect.objectContaining({ x: 144, y: 76, w: size.w + 30, h: size.h + 10 })]);

    // A 720 × 360 picture dropped from the Files app lands at the pointer, fitted into 360 × 360.
    await s.d.setResult('native_read_binary_file', { value: [...png(720, 360)] });
    const drop = (name: string, x: number, y: number) =>
      s.win.getByTestId('sheets-grid').evaluate(
        (el, [file, cx, cy]) => {
          const data = new DataTransfer();
          data.setData('application/x-ow-drive-file', JSON.stringify({ source: 'local', path: `/home/u/${file}`, name: file }));
          el.dispatchEvent(new DragEvent('drop', { dataTransfer: data, bubbles: true, cancelable: true, clientX: cx as number, clientY: cy as number }));
        },
        [name, x, y] as const,
      );
    const grid = (await s.win.getByTestId('sheets-grid').boundingBox())!;
    await drop('notes.txt', grid.x + 300, grid.y + 200);
    await expect.poll(() => s.win.getByTestId('sheets-error').textContent()).toBe('Only image files can be dropped onto the sheet.');
    await drop('chart.png', grid.x + 44 + 250, grid.y + 24 + 100);
    const picture = s.win.getByTestId('sheets-object-image');
    await picture.waitFor();
    const objects = (await stored(s)).sheets[0]!.objects as { type: string; x: number; y: number; w: number; h: number; src: string }[];
    expect(objects[1]).toMatchObject({ type: 'image', x: 250, y: 100, w: 360, h: 180 });
    expect(objects[1]!.src.startsWith('data:image/png;base64,')).toBe(true);
    expect(await s.d.callsOf('native_read_binary_file')).toEqual([{ path: '/home/u/chart.png' }]);
    await s.win.getByTestId('sheets-grid').focus();
    await s.page.keyboard.press('Delete');
    await expect.poll(() => picture.count()).toBe(0);

    // A pivot: ▾ on its row field header opens the field's sort and filter popup there.
    await s.click('A12');
    await s.line('Region', 'Product', 'Sales');
    for (const [i, line] of ['North\tPens\t10', 'South\tInk\t5', 'North\tInk\t7'].entries()) {
      await s.click(`A${13 + i}`);
      await s.line(...line.split('\t'));
    }
    await s.click('A12');
    await s.click('C15', ['Shift']);
    await s.button('Insert pivot table').click();
    const pd = s.win.getByTestId('sheets-pivot-dialog');
    await pd.getByLabel('Output cell (top-left)').fill('E12');
    await pd.getByRole('button', { name: 'Insert' }).click();
    await expect.poll(() => s.text('E12')).toBe('Region');
    expect(await s.text('E13')).toBe('North');
    await s.win.getByTestId('sheets-pivot-btn-E12').click();
    const popup = s.win.locator('.ow-sheets__pivot-anchor').getByTestId('sheets-pivot-popup');
    await popup.getByRole('button', { name: 'Z→A' }).click();
    await expect.poll(() => s.text('E13')).toBe('South');
    await popup.getByRole('checkbox', { name: 'South' }).uncheck();
    await expect.poll(() => s.text('E13')).toBe('North');
    expect(await s.text('E14')).toBe('Total');
    await s.page.keyboard.press('Escape');
    await expect.poll(() => popup.count()).toBe(0);
    await s.d.close();
  });
});
