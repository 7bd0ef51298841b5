// Letters in a browser against the loopback workspace-server stand-in: the
// exact file it saves, opening it again without a question, importing a
// hostile page (nothing runs, nothing remote loads), the Tab keys, the PDF
// export with its lazily fetched fonts, and a draft that storage refuses.
import { describe, expect, it } from 'vitest';
import { letterFileText } from '../apps/letters/letterFile';
import { openDesktop, openFromLauncher, withHarnessAndBackend, windowOf, type Harness } from './harness';
import { serveTextTree, type TestServer } from './testServer';

const HOME = '/home/user';
const TOKEN_KEY = 'orlinde-workspace-auth-token';
const TINY_PNG = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==';

const HOSTILE = `<!DOCTYPE html><html><head>
<meta name="generator" content="Other Office 3">
<title>x</title>
<style>@import url("http://tracker.invalid/style.css"); body { background: url(http://tracker.invalid/bg.png) }</style>
<script>window.__pwned = 'head'</script>
<link rel="stylesheet" href="http://tracker.invalid/link.css">
</head><body onload="window.__pwned = 'onload'">
<h1 style="text-align: center; background-image: url(http://tracker.invalid/h.png)">Quarterly note</h1>
<p style="font-family: Georgia, serif; line-height: 2; color: red">Kept <b>bold</b> <a href="javascript:window.__pwned='link'">bad link</a> <a href="https://example.org/">good link</a></p>
<img src="http://tracker.invalid/pixel.gif" onerror="window.__pwned = 'img'">
<img src="${TINY_PNG}" alt="dot">
<iframe src="http://tracker.invalid/frame"></iframe>
<svg><image href="http://tracker.invalid/svg.png"/><script>window.__pwned='svg'</script></svg>
<table><tr><td>Cell one</td><td>Cell two</td></tr></table>
<script>window.__pwned = 'body'</script>
</body></html>`;

let h: Harness;
let server: TestServer;
let tree: Map<string, string | null>;
let binaries: Map<string, Buffer>;

withHarnessAndBackend((harness, backend) => {
  h = harness;
  server = backend;
  serveTextTree(server, () => tree);
  server.on('GET', '/api/files/download', (req) => {
    const file = req.query.get('path') ?? '';
    return tree.has(file) ? { body: Buffer.from(TINY_PNG.split(',')[1]!, 'base64') } : { status: 404, body: 'no such file' };
  });
  server.on('POST', '/api/files/binary/save', (req) => {
    const { path, contentBase64 } = req.json() as { path: string; contentBase64: string };
    binaries.set(path, Buffer.from(contentBase64, 'base64'));
    tree.set(path, '(binary)');
    return { body: { path } };
  });
  server.on('GET', '/api/preferences', { body: {} });
  server.on('GET', '/api/ai/health', { body: { status: 'ok' } });
  server.on('GET', '/api/ai/models', { body: { models: [{ modelId: 'm1', displayName: 'Model', source: 'local' }] } });
  server.on('POST', '/api/ai/chat', () => aiAnswers.shift() ?? { status: 500, body: { error: 'no answer queued' } });
});

let aiAnswers: { status?: number; body: unknown }[] = [];


async function openLetters(options: { initScript?: string } = {}) {
  tree = new Map<string, string | null>([
    [HOME, null],
    [`${HOME}/hostile.html`, HOSTILE],
    [`${HOME}/dot.png`, '(image)'],
  ]);
  binaries = new Map();
  server.requests.length = 0;
  const d = await openDesktop(h, { browser: true, storage: { [TOKEN_KEY]: 'tok' }, ...options });
  const requested: string[] = [];
  d.page.on('request', (r) => requested.push(r.url()));
  await openFromLauncher(d.page, 'letters');
  const letters = windowOf(d.page, 'letters');
  const editor = letters.getByTestId('letters-editor');
  await editor.waitFor();
  return {
    d,
    letters,
    editor,
    requested,
    html: () => editor.evaluate((e) => e.innerHTML),
    info: () => letters.getByTestId('letters-info').textContent(),
    tab: (name: string) => letters.getByRole('tab', { name }).click(),
  };
}

describe('Letters with the workspace server', () => {
  it('saves the exact page text, opens it again without asking, and names the window', async () => {
    const { d, letters, editor, info, tab } = await openLetters();
    expect(await editor.getAttribute('contenteditable')).toBe('true');
    expect(await letters.locator('.is-editor-empty').getAttribute('data-placeholder')).toBe('Write your letter…');
    await editor.click();
    await d.page.keyboard.type('Dear ');
    await d.page.keyboard.press('Control+b');
    await d.page.keyboard.type('Ann');
    await d.page.keyboard.press('Control+b');
    await d.page.keyboard.type(',');
    await d.page.keyboard.press('Enter');
    await d.page.keyboard.type('See www.example.org soon.');
    await letters.getByRole('button', { name: 'Justify' }).click();
    await letters.getByRole('combobox', { name: 'Line spacing' }).selectOption('1.5');
    await letters.getByRole('combobox', { name: 'Font' }).selectOption('Georgia');
    expect(await letters.getByTestId('letters-document').textContent()).toBe('● Untitled.owdoc');
    expect(await letters.locator('.ow-window__title').textContent()).toBe('● Untitled.owdoc — Letters');

    await d.page.keyboard.press('Control+s');
    const picker = d.page.getByTestId('file-picker');
    await picker.getByRole('textbox').fill('Offer');
    await picker.getByRole('button', { name: 'Save' }).click();
    await expect.poll(info).toBe('Saved Offer.owdoc.');
    const body =
      '<p>Dear <strong>Ann</strong>,</p>' +
      '<p style="text-align: justify; line-height: 1.5; font-family: Georgia, serif;">See <a target="_blank" rel="noopener noreferrer nofollow" href="https://www.example.org">www.example.org</a> soon.</p>';
    expect(tree.get(`${HOME}/Offer.owdoc`)).toBe(letterFileText(body, 'Offer.owdoc'));
    expect(await letters.locator('.ow-window__title').textContent()).toBe('Offer.owdoc — Letters');

    await tab('File');
    await letters.getByRole('button', { name: 'New' }).click();
    await expect.poll(info).toBe('Started a new document.');
    await letters.getByRole('button', { name: 'Open…' }).click();
    await picker.locator('[data-name="Offer.owdoc"]').dblclick();
    await expect.poll(info).toBe('Opened Offer.owdoc.');
    expect(await letters.getByTestId('letters-import-dialog').count()).toBe(0);
    expect(await editor.evaluate((e) => e.innerHTML)).toContain('<strong>Ann</strong>');
    expect(await letters.getByTestId('letters-document').textContent()).toBe('Offer.owdoc');
    await d.close();
  });

  it('imports a hostile page only after asking, running nothing and loading nothing remote', async () => {
    const { d, letters, editor, html, info, tab, requested } = await openLetters();
    await editor.click();
    await d.page.keyboard.type('Keep me');
    await tab('File');
    const discard = letters.getByTestId('discard-changes');
    await letters.getByRole('button', { name: 'Open…' }).click();
    await discard.getByRole('button', { name: 'Discard' }).click();
    const picker = d.page.getByTestId('file-picker');
    await picker.locator('[data-name="hostile.html"]').dblclick();
    const dialog = letters.getByTestId('letters-import-dialog');
    await dialog.waitFor();
    expect(await dialog.textContent()).toContain(
      '“hostile.html” wasn’t created by Letters. Opening it imports only the formatting Letters supports — other styling, scripts and page layout are dropped. Your current document will be replaced.',
    );
    await dialog.getByRole('button', { name: 'Cancel' }).click();
    expect(await html()).toContain('Keep me');

    await letters.getByRole('button', { name: 'Open…' }).click();
    await discard.getByRole('button', { name: 'Discard' }).click();
    await picker.locator('[data-name="hostile.html"]').dblclick();
    await dialog.getByRole('button', { name: 'Import anyway' }).click();
    await expect.poll(info).toBe('Imported hostile.html — formatting was simplified to what Letters supports.');
    const imported = await html();
    expect(imported).toContain('<h1 style="text-align: center;">Quarterly note</h1>');
    expect(imported).toContain('style="line-height: 2; font-family: Georgia, serif;"');
    expect(imported).toContain('<strong>bold</strong>');
    expect(imported).toContain('href="https://example.org/"');
    expect(imported).toContain('Cell one');
    expect(imported).toContain(TINY_PNG);
    for (const gone of ['<table', '<td', '<script', '<iframe', '<svg', 'javascript:', 'tracker.invalid', 'onerror', 'onload', 'color: red', 'background']) {
      expect(imported).not.toContain(gone);
    }
    await d.page.waitForTimeout(300);
    expect(await d.page.evaluate(() => (window as { __pwned?: string }).__pwned)).toBeUndefined();
    expect(requested.filter((u) => u.includes('tracker.invalid'))).toEqual([]);
    expect(await letters.getByTestId('letters-document').textContent()).toBe('hostile.html');
    await d.close();
  });

  it('writes and takes back four spaces with Tab and Shift+Tab, and indents list items', async () => {
    const { d, editor, html } = await openLetters();
    await editor.click();
    await d.page.keyboard.type('a');
    await d.page.keyboard.press('Tab');
    await d.page.keyboard.type('b');
    expect(await html()).toContain('<p>a    b</p>');
    await d.page.keyboard.press('Shift+Tab');
    expect(await html()).toContain('<p>a    b</p>');
    await d.page.keyboard.press('Backspace');
    await d.page.keyboard.press('Shift+Tab');
    expect(await html()).toContain('<p>a</p>');
    await d.page.keyboard.type('   ');
    await d.page.keyboard.press('Shift+Tab');
    expect(await html()).toContain('<p>a   </p>');
    // Focus stays in the editor: Tab never leaves it.
    expect(await editor.evaluate((e) => e.contains(document.activeElement) || e === document.activeElement)).toBe(true);

    await d.page.keyboard.press('Enter');
    await d.page.keyboard.type('- one');
    await d.page.keyboard.press('Enter');
    await d.page.keyboard.type('two');
    await d.page.keyboard.press('Tab');
    expect(await html()).toMatch(/<li><p>one<\/p><ul><li><p>two<\/p><\/li><\/ul><\/li>/);
    await d.page.keyboard.press('Shift+Tab');
    expect(await html()).toMatch(/<li><p>one<\/p><\/li><li><p>two<\/p><\/li>/);

    // The draft outlives the window.
    await windowOf(d.page, 'letters').getByRole('button', { name: 'Close', exact: true }).click();
    await openFromLauncher(d.page, 'letters');
    await expect.poll(() => windowOf(d.page, 'letters').getByTestId('letters-editor').evaluate((e) => e.innerHTML)).toMatch(/<p>a {3}<\/p>.*<li><p>two<\/p><\/li>/);
    await d.close();
  });

  it('exports a PDF, fetching the fonts only then, without renaming the document', async () => {
    const { d, letters, editor, info, tab, requested } = await openLetters();
    await editor.click();
    await d.page.keyboard.type('Hello PDF 中');
    await tab('Insert');
    await letters.getByRole('button', { name: 'Insert image' }).click();
    await d.page.getByTestId('file-picker').locator('[data-name="dot.png"]').dblclick();
    await expect.poll(info).toBe('Inserted dot.png.');
    expect(await editor.evaluate((e) => e.querySelector('img')?.getAttribute('src'))).toBe(TINY_PNG);
    expect(requested.filter((u) => u.endsWith('.ttf'))).toEqual([]);
    await tab('File');
    await letters.getByRole('button', { name: 'Export PDF' }).click();
    const picker = d.page.getByTestId('file-picker');
    await picker.waitFor();
    expect(await picker.getByRole('textbox').inputValue()).toBe('Untitled.pdf');
    await picker.getByRole('textbox').fill('Letter');
    await picker.getByRole('button', { name: 'Save' }).click();
    await expect.poll(info).toBe('Saved Letter.pdf. These characters have no glyph in the PDF fonts and were left blank: 中');
    const pdf = binaries.get(`${HOME}/Letter.pdf`)!;
    expect(pdf.subarray(0, 5).toString('latin1')).toBe('%PDF-');
    expect(pdf.toString('latin1')).toMatch(/\/Subtype \/Image/);
    expect(requested.filter((u) => u.endsWith('.ttf')).map((u) => new URL(u).pathname)).toEqual(['/assets/LiberationSans-Regular.ttf']);
    const save = server.requests.find((r) => r.path === '/api/files/binary/save')!;
    expect((save.json() as { appId: string }).appId).toBe('letters');
    expect(await letters.getByTestId('letters-document').textContent()).toBe('● Untitled.owdoc');
    await d.close();
  });

  it('drops an export cancelled while it is generated', async () => {
    const { d, letters, editor, tab } = await openLetters();
    let release = () => {};
    const held = new Promise<void>((resolve) => (release = resolve));
    await d.page.route('**/assets/LiberationSans-Regular.ttf', async (route) => {
      await held;
      await route.continue();
    });
    await editor.click();
    await d.page.keyboard.type('Draft');
    await tab('File');
    await letters.getByRole('button', { name: 'Export PDF' }).click();
    await expect.poll(() => letters.getByTestId('letters-info').textContent()).toBe('Generating PDF…');
    await letters.getByRole('button', { name: 'Cancel', exact: true }).click();
    expect(await letters.getByTestId('letters-info').count()).toBe(0);
    release();
    await d.page.waitForTimeout(1000);
    expect(await d.page.getByTestId('file-picker').count()).toBe(0);
    expect(await letters.getByRole('button', { name: 'Export PDF' }).isEnabled()).toBe(true);
    await d.close();
  });

  it('applies AI edits as text, and shows the gateway’s own error', async () => {
    const { d, letters, editor, html, info, tab } = await openLetters();
    await editor.click();
    await d.page.keyboard.type('teh letter');
    await d.page.keyboard.press('Control+a');
    await tab('AI');
    aiAnswers = [{ status: 503, body: { error: 'The AI gateway is not set up on this workspace.' } }, { body: { content: ' The <b>letter</b> ' } }];
    const aids = letters.getByRole('combobox', { name: 'AI writing aids' });
    await aids.selectOption('Fix spelling & grammar');
    await expect.poll(() => letters.getByTestId('letters-error').textContent()).toBe('The AI gateway is not set up on this workspace.');
    expect(await html()).toContain('<p>teh letter</p>');
    await editor.click();
    await d.page.keyboard.press('Control+a');
    await aids.selectOption('Fix spelling & grammar');
    await expect.poll(info).toBe('Applied AI edit.');
    expect(await html()).toContain('<p>The &lt;b&gt;letter&lt;/b&gt;</p>');
    const request = server.requests.filter((r) => r.path === '/api/ai/chat').at(-1)!.json() as { messages: { role: string; content: string }[]; appId: string };
    expect(request.appId).toBe('letters');
    expect(request.messages.at(-1)!.content).toBe('Correct the spelling and grammar in the following text. Output only the corrected text, with no preamble:\n\nteh letter');
    await d.close();
  });

  it('refuses a document past the editor’s bounds with its reason and keeps the open one', async () => {
    const { d, letters, editor, html } = await openLetters();
    const page = (body: string) => letterFileText(body, 'x.owdoc');
    tree.set(`${HOME}/deep.owdoc`, page('<blockquote>'.repeat(66_000) + 'x' + '</blockquote>'.repeat(66_000)));
    tree.set(`${HOME}/many.owdoc`, page('<p>x</p>'.repeat(120_000)));
    tree.set(`${HOME}/huge.owdoc`, page(`<p>${'x'.repeat(33 * 1024 * 1024)}</p>`));
    await editor.click();
    await d.page.keyboard.type('Keep me');
    const picker = d.page.getByTestId('file-picker');
    const error = letters.getByTestId('letters-error');
    for (const [file, reason] of [
      ['deep.owdoc', 'This document is nested more than 200 levels deep, more than Letters can open.'],
      ['many.owdoc', 'This document has more than 100,000 elements, more than Letters can open.'],
      ['huge.owdoc', 'This document is larger than 32 MB, more than Letters can open.'],
    ]) {
      await letters.getByRole('tab', { name: 'File' }).click();
      await letters.getByRole('button', { name: 'Open…' }).click();
      await letters.getByTestId('discard-changes').getByRole('button', { name: 'Discard' }).click();
      await picker.locator(`[data-name="${file}"]`).dblclick();
      await expect.poll(() => error.textContent(), { timeout: 60_000 }).toBe(reason);
      expect(await html()).toBe('<p>Keep me</p>');
      expect(await letters.getByTestId('letters-document').textContent()).toBe('● Untitled.owdoc');
    }
    await d.close();
  });

  it('asks before New, Open or a handed-over file replaces typed text, and keeps it on Cancel', async () => {
    const { d, letters, editor, html, info, tab } = await openLetters();
    tree.set(`${HOME}/Other.owdoc`, letterFileText('<p>Other letter</p>', 'Other.owdoc'));
    await editor.click();
    await d.page.keyboard.type('Typed words');
    await tab('File');
    const discard = letters.getByTestId('discard-changes');
    const picker = d.page.getByTestId('file-picker');
    const replacements: Array<[string, () => Promise<unknown>]> = [
      ['New', () => letters.getByRole('button', { name: 'New' }).click()],
      ['Open…', () => letters.getByRole('button', { name: 'Open…' }).click()],
      [
        'a file handed over',
        () => d.page.evaluate(() => window.dispatchEvent(new CustomEvent('orlinde:letters-open-file', { detail: { path: '/home/user/Other.owdoc' } }))),
      ],
    ];
    for (const [, replace] of replacements) {
      await replace();
      expect(await discard.textContent()).toContain('Discard the unsaved changes to Untitled.owdoc?');
      // The safe answer has the focus: a stray Enter keeps the work.
      await d.page.keyboard.press('Enter');
      await discard.waitFor({ state: 'detached' });
      expect(await picker.count()).toBe(0);
      expect(await html()).toBe('<p>Typed words</p>');
      expect(await letters.getByTestId('letters-document').textContent()).toBe('● Untitled.owdoc');
    }

    await d.page.evaluate(() => window.dispatchEvent(new CustomEvent('orlinde:letters-open-file', { detail: { path: '/home/user/Other.owdoc' } })));
    await discard.getByRole('button', { name: 'Discard' }).click();
    await expect.poll(info).toBe('Opened Other.owdoc.');
    expect(await html()).toBe('<p>Other letter</p>');
    // Unchanged work is replaced without a question.
    await letters.getByRole('button', { name: 'New' }).click();
    await expect.poll(info).toBe('Started a new document.');
    expect(await discard.count()).toBe(0);
    await d.close();
  });

  it('lays the Home tools out on one row at the window\'s first size', async () => {
    const { d, letters } = await openLetters();
    const tops = await letters.getByRole('toolbar', { name: 'Home' }).evaluate((bar) => [...bar.querySelectorAll('button, select')].map((el) => Math.round(el.getBoundingClientRect().top)));
    expect(new Set(tops).size).toBe(1);
    expect(tops.length).toBeGreaterThan(15);
    await d.close();
  });

  it('takes Ctrl+S after the window was maximised or another window had the keyboard', async () => {
    const { d, letters, editor } = await openLetters();
    await editor.click();
    await d.page.keyboard.type('Draft');
    await letters.locator('[data-window-button="maximize"]').click();
    await d.page.keyboard.press('Control+s');
    const picker = d.page.getByTestId('file-picker');
    await picker.waitFor();
    await picker.getByRole('button', { name: 'Cancel' }).click();

    // Another window takes the keyboard; a press on Letters' title bar brings it back to the letter.
    await openFromLauncher(d.page, 'sheets');
    const sheets = windowOf(d.page, 'sheets');
    await sheets.getByTestId('sheets-grid').click();
    // The maximised Letters reaches past the Sheets window on the right.
    const bar = letters.locator('.ow-window__titlebar');
    const width = (await bar.boundingBox())!.width;
    await bar.click({ position: { x: width - 12, y: 10 } });
    expect(await editor.evaluate((e) => e.contains(document.activeElement))).toBe(true);
    await d.page.keyboard.type(' kept');
    expect(await editor.textContent()).toBe('Draft kept');
    await d.close();
  });

  it('tells the user when storage refuses the draft', async () => {
    const { d, editor, letters } = await openLetters({
      initScript: `(() => {
        const setItem = Storage.prototype.setItem;
        Storage.prototype.setItem = function (key, value) {
          if (key === 'orlinde-workspace-letters-v1') throw new DOMException('full', 'QuotaExceededError');
          return setItem.call(this, key, value);
        };
      })();`,
    });
    await editor.click();
    await d.page.keyboard.type('Important');
    await expect
      .poll(() => letters.getByTestId('letters-error').textContent())
      .toBe('The draft could not be kept: there is no room left for drafts. Save the letter to keep your changes.');
    await d.close();
  });
});
