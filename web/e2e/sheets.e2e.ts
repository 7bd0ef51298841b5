// Sheets in a browser against the loopback workspace-server stand-in: typing
// formulas, saving, opening again, CSV out and in; and in the shell's local
// mode, a document handed over by path.
import { describe, expect, it } from 'vitest';
import { openDesktop, openFromLauncher, withHarnessAndBackend, windowOf, type Harness } from './harness';
import { png } from '../shell/testing/png';
import { serveTextTree, type TestServer } from './testServer';

const HOME = '/home/user';
const TOKEN_KEY = 'orlinde-workspace-auth-token';

let h: Harness;
let server: TestServer;
/** The server's files: path → text, or null for a folder. */
let tree: Map<string, string | null>;

withHarnessAndBackend((harness, backend) => {
  h = harness;
  server = backend;
  serveTextTree(server, () => tree);
  server.on('GET', '/api/preferences', { body: {} });
  server.on('GET', '/api/files/download', (req) => {
    const path = req.query.get('path') ?? '';
    if (req.headers.authorization !== 'Bearer tok') return { status: 401 };
    if (path.endsWith('locked.png')) return { status: 403 };
    return { body: png(2000, 1000), headers: { 'content-type': 'application/octet-stream' } };
  });
});


async function openSheets(storage: Record<string, string> = {}) {
  tree = new Map<string, string | null>([
    [HOME, null],
    [`${HOME}/data.csv`, 'name,"a, b",=1+1\r\nx,"say ""hi"""\r\n'],
  ]);
  server.requests.length = 0;
  const d = await openDesktop(h, { browser: true, storage: { [TOKEN_KEY]: 'tok', ...storage } });
  await openFromLauncher(d.page, 'sheets');
  const sheets = windowOf(d.page, 'sheets');
  await sheets.getByTestId('sheets-grid').waitFor();
  return {
    d,
    sheets,
    cell: (key: string) => sheets.locator(`[data-cell="${key}"]`),
    title: () => sheets.locator('.ow-window__title').textContent(),
    info: () => sheets.getByTestId('sheets-info').textContent(),
  };
}

async function type(page: import('playwright-core').Page, text: string) {
  await page.keyboard.type(text);
  await page.keyboard.press('Enter');
}

describe('Sheets with the workspace server', () => {
  it('computes typed formulas, saves, and opens the file again', async () => {
    const { d, sheets, cell, info, title } = await openSheets();
    await sheets.getByTestId('sheets-grid').focus();
    await type(d.page, '2');
    await type(d.page, '=A1*21');
    await type(d.page, '=SUM(A1:A2)&" total"');
    await type(d.page, '=1/0');
    await expect.poll(() => cell('A2').textContent()).toBe('42');
    expect(await cell('A3').textContent()).toBe('44 total');
    expect(await cell('A4').textContent()).toBe('#DIV/0');
    expect(await sheets.getByTestId('sheets-document').textContent()).toBe('● Untitled.owsheet');
    expect(await title()).toBe('● Untitled.owsheet — Sheets');

    // No source yet: Ctrl+S asks where to save.
    await d.page.keyboard.press('Control+s');
    const picker = d.page.getByTestId('file-picker');
    await picker.waitFor();
    await picker.getByRole('textbox').fill('Budget');
    await picker.getByRole('button', { name: 'Save' }).click();
    await expect.poll(info).toBe('Saved Budget.owsheet.');
    const saved = JSON.parse(tree.get(`${HOME}/Budget.owsheet`)!);
    expect(Object.keys(saved)).toEqual(['sheets', 'activeId']);
    expect(saved.sheets[0].cells.A2).toEqual({ raw: '=A1*21' });
    const request = server.requests.find((r) => r.path === '/api/files/text/save')!;
    expect((request.json() as { appId: string }).appId).toBe('sheets');
    expect(request.headers.authorization).toBe('Bearer tok');
    expect(await sheets.getByTestId('sheets-document').textContent()).toBe('Budget.owsheet');
    expect(await title()).toBe('Budget.owsheet — Sheets');

    await sheets.getByRole('button', { name: 'New' }).click();
    await expect.poll(info).toBe('Started a new spreadsheet.');
    expect(await cell('A2').count()).toBe(0);

    await sheets.getByRole('button', { name: 'Open…' }).click();
    await picker.locator('[data-name="Budget.owsheet"]').dblclick();
    await expect.poll(info).toBe('Opened Budget.owsheet.');
    expect(await cell('A2').textContent()).toBe('42');
    await d.close();
  });

  it('exports computed values as CSV without renaming the document, and imports CSV', async () => {
    const { d, sheets, cell, info } = await openSheets();
    await sheets.getByTestId('sheets-grid').focus();
    await type(d.page, '3');
    await type(d.page, '=A1*2');
    await sheets.getByRole('button', { name: 'Export CSV…' }).click();
    const picker = d.page.getByTestId('file-picker');
    expect(await picker.getByRole('textbox').inputValue()).toBe('Untitled.csv');
    await picker.getByRole('button', { name: 'Save' }).click();
    await expect.poll(info).toBe('Saved Untitled.csv.');
    expect(tree.get(`${HOME}/Untitled.csv`)).toBe('3\r\n6');
    expect(await sheets.getByTestId('sheets-document').textContent()).toBe('● Untitled.owsheet');

    await sheets.getByRole('button', { name: 'Import CSV…' }).click();
    await picker.locator('[data-name="data.csv"]').dblclick();
    await expect.poll(info).toBe('Imported data.csv.');
    expect(await cell('B1').textContent()).toBe('a, b');
    expect(await cell('C1').textContent()).toBe('2');
    expect(await cell('B2').textContent()).toBe('say "hi"');
    await d.close();
  });

  it('reads a long CSV in slices that can be cancelled, and keeps no path to a file it cut', async () => {
    const { d, sheets, cell, info } = await openSheets();
    tree.set(`${HOME}/wide.csv`, Array.from({ length: 4000 }, (_, i) => `${i + 1}${',x'.repeat(250)}`).join('\n'));
    tree.set(`${HOME}/big.csv`, Array.from({ length: 200_000 }, (_, i) => `${i + 1},row ${i + 1}`).join('\n'));
    const picker = d.page.getByTestId('file-picker');
    const progress = sheets.getByTestId('sheets-progress');

    await sheets.getByRole('button', { name: 'Open…' }).click();
    await picker.locator('[data-name="wide.csv"]').dblclick();
    await progress.waitFor();
    // The page answers between slices.
    expect(await d.page.evaluate(() => 1 + 1)).toBe(2);
    await progress.getByRole('button', { name: 'Cancel' }).click();
    await expect.poll(info).toBe('Stopped reading wide.csv; nothing changed.');
    expect(await sheets.getByTestId('sheets-document').textContent()).toBe('Untitled.owsheet');

    await sheets.getByRole('button', { name: 'Open…' }).click();
    await picker.locator('[data-name="big.csv"]').dblclick();
    await expect.poll(info, { timeout: 60_000 }).toBe(
      'Opened big.csv: a sheet holds 4,096 rows and 256 columns, and the rest was left out. Save it under a new name to keep this part.',
    );
    expect(await cell('B1').textContent()).toBe('row 1');
    // Saving asks for a name instead of writing 4,096 rows over 200,000.
    await sheets.getByTestId('sheets-save').click();
    await picker.waitFor();
    expect(tree.get(`${HOME}/big.csv`)!.length).toBeGreaterThan(2_000_000);
    await picker.getByRole('button', { name: 'Cancel' }).click();
    await d.close();
  });

  it('shows the reason when a file cannot be opened', async () => {
    const { d, sheets } = await openSheets();
    tree.set(`${HOME}/Folder.owsheet`, null);
    await sheets.getByRole('button', { name: 'Open…' }).click();
    const picker = d.page.getByTestId('file-picker');
    await picker.getByRole('button', { name: 'Cancel' }).click();
    await d.page.evaluate(() => {
      localStorage.setItem('orlinde-workspace-sheets-pending-open', JSON.stringify({ path: '/home/user/Folder.owsheet' }));
      window.dispatchEvent(new CustomEvent('orlinde:sheets-open-file', { detail: { path: '/home/user/Folder.owsheet' } }));
    });
    await expect.poll(() => sheets.getByTestId('sheets-error').textContent()).toBe('Could not open “Folder.owsheet”: it is a folder, not a file.');
    await d.close();
  });

  it('asks before replacing an edited workbook, and a failed open keeps it', async () => {
    const { d, sheets, cell, info, title } = await openSheets();
    tree.set(`${HOME}/Broken.owsheet`, '{"sheets": [');
    await sheets.getByTestId('sheets-grid').focus();
    await type(d.page, '7');
    const discard = sheets.getByTestId('discard-changes');
    const picker = d.page.getByTestId('file-picker');
    const kept = async () => {
      expect(await cell('A1').textContent()).toBe('7');
      expect(await title()).toBe('● Untitled.owsheet — Sheets');
    };

    await sheets.getByRole('button', { name: 'New' }).click();
    expect(await discard.textContent()).toContain('Discard the unsaved changes to Untitled.owsheet?');
    await discard.getByRole('button', { name: 'Cancel' }).click();
    await kept();

    await d.page.evaluate(() => window.dispatchEvent(new CustomEvent('orlinde:sheets-open-file', { detail: { path: '/home/user/data.csv' } })));
    await discard.getByRole('button', { name: 'Cancel' }).click();
    await kept();

    await sheets.getByRole('button', { name: 'Open…' }).click();
    expect(await picker.count()).toBe(0);
    await discard.getByRole('button', { name: 'Discard' }).click();
    await picker.locator('[data-name="Broken.owsheet"]').dblclick();
    await expect.poll(() => sheets.getByTestId('sheets-error').textContent()).toBe('“Broken.owsheet” is not a Sheets workbook, or it is damaged.');
    await kept();
    // The workbook is still the edited one: undo takes back the typing.
    await sheets.getByRole('button', { name: 'Undo' }).click();
    await expect.poll(() => cell('A1').count()).toBe(0);

    await sheets.getByTestId('sheets-grid').focus();
    await type(d.page, '8');
    await sheets.getByRole('button', { name: 'New' }).click();
    await discard.getByRole('button', { name: 'Discard' }).click();
    await expect.poll(info).toBe('Started a new spreadsheet.');
    expect(await cell('A1').count()).toBe(0);
    await d.close();
  });
});

describe('Sheets in the shell, local mode', () => {
  it('opens a handed-over file through the shell and saves it back there', async () => {
    const file = JSON.stringify({ sheets: [{ id: 's1', name: 'Data', cells: { A1: { raw: '5' }, B1: { raw: '=A1^2' } } }], activeId: 's1' });
    const d = await openDesktop(h, {
      results: {
        native_get_runtime_context: { value: { shellMode: 'local', homeDirectory: '/home/u', platform: 'linux' } },
        native_read_text_file: { value: file },
        native_write_file: { value: null },
      },
      storage: { 'orlinde-workspace-sheets-pending-open': JSON.stringify({ path: '/home/u/Plan.owsheet' }) },
    });
    await openFromLauncher(d.page, 'sheets');
    const sheets = windowOf(d.page, 'sheets');
    await expect.poll(() => sheets.locator('[data-cell="B1"]').textContent()).toBe('25');
    expect(await d.callsOf('native_read_text_file')).toEqual([{ path: '/home/u/Plan.owsheet' }]);
    expect(await d.storage('orlinde-workspace-sheets-pending-open')).toBeNull();
    await sheets.locator('[data-cell="A1"]').click();
    await d.page.keyboard.type('6');
    await d.page.keyboard.press('Enter');
    await d.page.keyboard.press('Control+s');
    await expect.poll(() => sheets.getByTestId('sheets-info').textContent()).toBe('Saved Plan.owsheet.');
    const [write] = (await d.callsOf('native_write_file')) as { path: string; content: string }[];
    expect(write!.path).toBe('/home/u/Plan.owsheet');
    expect(JSON.parse(write!.content).sheets[0].cells.A1).toEqual({ raw: '6' });
    await d.close();
  });

  it('inserts a picture from the drive, redrawn at 1600 px and fitted to the sheet, and names a failed download', async () => {
    const { d, sheets } = await openSheets();
    tree.set(`${HOME}/wide.png`, '');
    tree.set(`${HOME}/locked.png`, '');
    const picker = d.page.getByTestId('file-picker');
    await sheets.getByRole('tab', { name: 'Insert', exact: true }).click();
    await sheets.getByRole('button', { name: 'Insert image from your drive' }).click();
    await picker.locator('[data-name="locked.png"]').dblclick();
    await expect.poll(() => sheets.getByTestId('sheets-error').textContent()).toBe('Failed to load the image (403).');

    await sheets.getByRole('button', { name: 'Insert image from your drive' }).click();
    await picker.locator('[data-name="wide.png"]').dblclick();
    const picture = sheets.getByTestId('sheets-object-image');
    await picture.waitFor();
    expect(await picture.evaluate((el: HTMLElement) => [el.offsetWidth, el.offsetHeight])).toEqual([360, 180]);
    const img = picture.locator('img');
    await expect.poll(() => img.evaluate((el: HTMLImageElement) => [el.naturalWidth, el.naturalHeight, el.src.slice(0, 22)])).toEqual([1600, 800, 'data:image/png;base64,']);
    expect(server.requests.filter((r) => r.path === '/api/files/download').map((r) => r.query.get('path'))).toEqual([`${HOME}/locked.png`, `${HOME}/wide.png`]);
    await d.close();
  });
});
