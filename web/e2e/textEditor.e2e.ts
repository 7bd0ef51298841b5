// The Text Editor in Chromium: drafts, languages loaded on demand, the ways of
// opening and saving against a scripted shell, and an inert Markdown preview.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { openDesktop, openFromLauncher, startHarness, windowOf, type Desktop, type Harness } from './harness';

const DRAFT = 'orlinde-workspace-basic-text-editor-v1';
const PENDING = 'orlinde-workspace-basic-text-editor-pending-open';
const T = { timeout: 10_000 };

let h: Harness;
beforeAll(async () => {
  h = await startHarness();
});
afterAll(async () => {
  await h?.close();
});

const editorOf = (page: Page) => windowOf(page, 'text-editor');
const PIECE = 2 * 1024 * 1024;
/** The native answer for a whole small file read as one piece. */
const piece = (text: string) => {
  const size = new TextEncoder().encode(text).length;
  return { value: { text, next: size, size } };
};
const firstPiece = (path: string) => ({ path, offset: 0, length: PIECE });
const title = (page: Page) => editorOf(page).locator('.ow-window__title').textContent();
const statusOf = (page: Page) => editorOf(page).getByTestId('editor-status').locator('[role=status]').textContent();

async function typeInEditor(page: Page, text: string) {
  await editorOf(page).locator('.cm-content').click();
  await page.keyboard.type(text);
}

const handOver = (d: Desktop, value: unknown) =>
  d.page.evaluate(
    ([key, v]) => {
      localStorage.setItem(key as string, JSON.stringify(v));
      window.dispatchEvent(new CustomEvent('orlinde:text-editor-open-file', { detail: v }));
    },
    [PENDING, value] as const,
  );

describe('drafts and languages', () => {
  it('keeps the draft once typing pauses and opens it dirty after a reload', async () => {
    const d = await openDesktop(h, { browser: true, clock: { time: '2026-03-02T10:00:00Z' } });
    await openFromLauncher(d.page, 'text-editor');
    await editorOf(d.page).locator('.cm-content').waitFor();
    await d.page.clock.pauseAt((await d.page.evaluate(() => Date.now())) + 2000);
    await typeInEditor(d.page, 'first');
    await d.page.clock.runFor(400);
    await d.page.keyboard.type(' line');
    expect(await title(d.page)).toBe('● Untitled.txt — Text Editor');
    await d.page.clock.runFor(400);
    // Nothing is kept while typing goes on, then once when it pauses.
    expect(await d.writesOf(DRAFT)).toEqual([]);
    await d.page.clock.runFor(200);
    expect(await d.writesOf(DRAFT)).toEqual([JSON.stringify({ content: 'first line', filename: 'Untitled.txt', sourcePath: null, savedContent: '' })]);
    expect(await editorOf(d.page).getByTestId('editor-status').textContent()).toContain('1 lines · 10 chars');

    await d.page.reload();
    await openFromLauncher(d.page, 'text-editor');
    await expect.poll(() => editorOf(d.page).locator('.cm-content').textContent(), T).toBe('first line');
    expect(await title(d.page)).toBe('● Untitled.txt — Text Editor');
    await d.close();
  });

  it('opens a plain-text draft of an older version as an untitled document', async () => {
    const d = await openDesktop(h, { browser: true, storage: { [DRAFT]: 'old plain text' } });
    await openFromLauncher(d.page, 'text-editor');
    await expect.poll(() => editorOf(d.page).locator('.cm-content').textContent(), T).toBe('old plain text');
    expect(await title(d.page)).toBe('● Untitled.txt — Text Editor');
    await d.close();
  });

  it('loads no language for plain text, and each language when a document needs it', async () => {
    const d = await openDesktop(h, { browser: true });
    const scripts: string[] = [];
    d.page.on('request', (r) => {
      if (r.resourceType() === 'script') scripts.push(new URL(r.url()).pathname);
    });
    await handOver(d, { path: '/home/user/notes.txt', filename: 'notes.txt', content: 'plain' });
    await openFromLauncher(d.page, 'text-editor');
    await expect.poll(() => editorOf(d.page).locator('.cm-content').textContent(), T).toBe('plain');
    expect(await editorOf(d.page).getByTestId('language-label').textContent()).toBe('Plain Text');
    const forPlainText = new Set(scripts);

    scripts.length = 0;
    await handOver(d, { path: '/home/user/a.py', filename: 'a.py', content: 'def f():\n    return "x"  # note' });
    await expect.poll(() => editorOf(d.page).locator('.cm-content .tok-comment, .cm-content span[class]').count(), T).toBeGreaterThan(0);
    expect(await editorOf(d.page).getByTestId('language-label').getAttribute('title')).toBe('Syntax: Python');
    const forPython = [...scripts];
    expect(forPython.length).toBeGreaterThan(0);
    expect(forPython.filter((s) => forPlainText.has(s))).toEqual([]);

    scripts.length = 0;
    await handOver(d, { path: '/home/user/b.py', filename: 'b.py', content: 'x = 1' });
    await expect.poll(() => editorOf(d.page).locator('.cm-content').textContent(), T).toBe('x = 1');
    expect(scripts).toEqual([]);
    await d.close();
  });
});

describe('opening and saving in the shell', () => {
  const LOCAL = { homeDirectory: '/home/tester', platform: 'linux', hostname: 'box', userName: 'tester', shellMode: 'local' };
  const SERVER = { ...LOCAL, shellMode: 'server' };

  it('reads a handed-over file, saves it where it came from, and asks before dropping changes', async () => {
    const d = await openDesktop(h, {
      results: {
        native_get_runtime_context: { value: LOCAL },
        native_read_text_file_part: piece('# Notes\n'),
        native_write_file: { value: null },
      },
    });
    await openFromLauncher(d.page, 'text-editor');
    await handOver(d, { path: '/home/tester/notes.md', filename: 'notes.md', source: 'local' });
    await expect.poll(() => statusOf(d.page), T).toBe('Opened notes.md in Text Editor.');
    expect(await d.callsOf('native_read_text_file_part')).toEqual([firstPiece('/home/tester/notes.md')]);
    expect(await title(d.page)).toBe('notes.md — Text Editor');
    expect(await editorOf(d.page).getByRole('button', { name: 'Save', exact: true }).isDisabled()).toBe(true);

    await typeInEditor(d.page, 'more');
    expect(await title(d.page)).toBe('● notes.md — Text Editor');
    await d.page.keyboard.press('Control+s');
    await expect.poll(() => statusOf(d.page), T).toBe('Saved notes.md.');
    expect(await d.callsOf('native_write_file')).toEqual([{ path: '/home/tester/notes.md', content: '# Notes\nmore' }]);
    expect(await title(d.page)).toBe('notes.md — Text Editor');

    await typeInEditor(d.page, '!');
    await editorOf(d.page).getByRole('button', { name: 'New' }).click();
    const ask = editorOf(d.page).getByRole('alertdialog');
    expect(await ask.textContent()).toContain('Discard the unsaved changes to notes.md?');
    await ask.getByRole('button', { name: 'Cancel' }).click();
    expect(await title(d.page)).toBe('● notes.md — Text Editor');
    await editorOf(d.page).getByRole('button', { name: 'New' }).click();
    await editorOf(d.page).getByRole('alertdialog').getByRole('button', { name: 'Discard' }).click();
    expect(await title(d.page)).toBe('Untitled.txt — Text Editor');
    expect(await statusOf(d.page)).toBe('Started a new text document.');

    await handOver(d, { path: '/home/tester/missing.md', filename: 'missing.md', source: 'local' });
    await d.setResult('native_read_text_file_part', { error: '' });
    await handOver(d, { path: '/home/tester/gone.md', filename: 'gone.md', source: 'local' });
    await expect.poll(() => statusOf(d.page), T).toBe('Failed to open gone.md.');
    await d.close();
  });

  it('saves and opens through the workspace file picker in local mode', async () => {
    const d = await openDesktop(h, {
      results: {
        native_get_runtime_context: { value: LOCAL },
        native_list_directory: {
          value: [
            { name: 'todo.md', type: 'file', modifiedEpochMs: 0, size: '1 KB' },
            { name: 'NOTES', type: 'file', modifiedEpochMs: 0, size: '1 KB' },
            { name: 'photo.png', type: 'file', modifiedEpochMs: 0, size: '1 KB' },
          ],
        },
        native_read_text_file_part: piece('- milk\n'),
        native_write_file: { value: null },
      },
    });
    await openFromLauncher(d.page, 'text-editor');
    await typeInEditor(d.page, 'a list');
    await d.page.keyboard.press('Control+s');
    const picker = d.page.getByTestId('file-picker');
    expect(await picker.getByRole('textbox').inputValue()).toBe('Untitled.txt');
    await picker.getByRole('textbox').fill('list.txt');
    await picker.getByRole('button', { name: 'Save' }).click();
    await expect.poll(() => statusOf(d.page), T).toBe('Saved list.txt.');
    expect(await d.callsOf('native_write_file')).toEqual([{ path: '/home/tester/list.txt', content: 'a list' }]);
    expect(await title(d.page)).toBe('list.txt — Text Editor');

    await editorOf(d.page).getByRole('button', { name: 'Open…' }).click();
    await picker.locator('[data-name="todo.md"]').dblclick();
    await expect.poll(() => editorOf(d.page).locator('.cm-content').textContent(), T).toBe('- milk');
    expect(await d.callsOf('native_read_text_file_part')).toEqual([firstPiece('/home/tester/todo.md')]);
    expect(await title(d.page)).toBe('todo.md — Text Editor');

    // A file saved without an extension is listed (a picture is not); one that
    // cannot be read says why, in words, and the open document stays.
    await editorOf(d.page).getByRole('button', { name: 'Open…' }).click();
    expect(await picker.locator('[data-name]').evaluateAll((rows) => rows.map((r) => r.getAttribute('data-name')))).toEqual(['todo.md', 'NOTES']);
    await d.setResult('native_read_text_file_part', { error: 'Permission denied (os error 13)' });
    await picker.locator('[data-name="NOTES"]').dblclick();
    await expect.poll(() => statusOf(d.page), T).toBe('Failed to open NOTES: you do not have permission to read it.');
    expect(await title(d.page)).toBe('todo.md — Text Editor');
    await d.close();
  });

  it('saves an untitled document through the desktop save dialog in server mode', async () => {
    const d = await openDesktop(h, {
      results: { native_get_runtime_context: { value: SERVER } },
      queues: { native_save_file_dialog: [{ value: null }, { value: '/home/tester/Documents/plan' }, { error: 'Failed to write file /x: denied' }] },
    });
    await openFromLauncher(d.page, 'text-editor');
    await typeInEditor(d.page, 'a plan');
    await d.page.keyboard.press('Control+s');
    await expect.poll(() => d.callsOf('native_save_file_dialog'), T).toEqual([
      { defaultName: 'Untitled.txt', content: 'a plan', filters: [['Text Files', ['txt', 'md', 'log', 'json', 'csv']], ['All Files', ['*']]] },
    ]);
    // Cancelled: nothing changes.
    expect(await title(d.page)).toBe('● Untitled.txt — Text Editor');
    await d.page.keyboard.press('Control+Shift+S');
    await expect.poll(() => statusOf(d.page), T).toBe('Saved as plan.');
    expect(await title(d.page)).toBe('plan — Text Editor');
    await editorOf(d.page).getByRole('button', { name: 'Save As…' }).click();
    await expect.poll(() => statusOf(d.page), T).toBe('Failed to write file /x: denied');
    expect(((await d.callsOf('native_save_file_dialog')) as Array<{ defaultName: string }>).map((c) => c.defaultName)).toEqual([
      'Untitled.txt',
      'Untitled.txt',
      'plan.txt',
    ]);
    await d.close();
  });

  it('shows progress while a large file opens, keeps the document when cancelled, and refuses a file over the limit', async () => {
    const d = await openDesktop(h, { results: { native_get_runtime_context: { value: LOCAL }, native_read_text_file_part: piece('small one\n') } });
    await openFromLauncher(d.page, 'text-editor');
    await handOver(d, { path: '/home/tester/small.txt', filename: 'small.txt', source: 'local' });
    await expect.poll(() => statusOf(d.page), T).toBe('Opened small.txt in Text Editor.');

    // A 10 MB log served a piece at a time, each when the test lets it go; a
    // 200 MB one that says its size with its first piece.
    await d.page.evaluate(() => {
      const size = 10 * 1024 * 1024;
      const line = 'y'.repeat(99) + '\n';
      const waiting: Array<() => void> = [];
      const w = window as unknown as { release(): boolean };
      w.release = () => {
        const next = waiting.shift();
        next?.();
        return next !== undefined;
      };
      window.__ORLINDE_TEST__.handlers.native_read_text_file_part = (args) => {
        const { path, offset, length } = args as { path: string; offset: number; length: number };
        if (path.endsWith('huge.log')) return { text: 'z\n', next: 2, size: 200 * 1024 * 1024 };
        const next = Math.min(size, offset + length);
        const from = offset % line.length;
        const text = line.repeat(Math.ceil((next - offset) / line.length) + 1).slice(from, from + next - offset);
        return new Promise((resolve) => waiting.push(() => resolve({ text, next, size })));
      };
    });
    const release = () => d.page.waitForFunction(() => (window as unknown as { release(): boolean }).release(), undefined, T);
    const progress = editorOf(d.page).getByTestId('open-progress');
    const content = () => editorOf(d.page).locator('.cm-content').textContent();

    await handOver(d, { path: '/home/tester/big.log', filename: 'big.log', source: 'local' });
    await expect.poll(() => statusOf(d.page), T).toBe('Opening big.log…');
    await release();
    await expect.poll(() => progress.textContent(), T).toContain('2.0 MB of 10.0 MB');
    expect(await progress.getByRole('progressbar', { name: 'Opening big.log' }).getAttribute('value')).toBe('20');
    await release();
    await expect.poll(() => progress.textContent(), T).toContain('4.0 MB of 10.0 MB');
    // The third piece is still on its way: Cancel does not wait for it.
    await progress.getByRole('button', { name: 'Cancel' }).click();
    await expect.poll(() => statusOf(d.page), T).toBe('Stopped opening big.log.');
    expect(await progress.count()).toBe(0);
    expect(await content()).toBe('small one');
    expect(await title(d.page)).toBe('small.txt — Text Editor');

    await handOver(d, { path: '/home/tester/huge.log', filename: 'huge.log', source: 'local' });
    await expect.poll(() => statusOf(d.page), T).toBe(
      'huge.log is 200.0 MB: the Text Editor opens files up to 64.0 MB. Split it into smaller files, or view it in the Terminal (less, tail).',
    );
    expect(await content()).toBe('small one');
    expect((await d.callsOf('native_read_text_file_part')).filter((c) => (c as { path: string }).path.endsWith('huge.log'))).toHaveLength(1);

    // Let through, the whole file opens, the pieces read one after another.
    await handOver(d, { path: '/home/tester/big.log', filename: 'big.log', source: 'local' });
    // The cancelled open's third piece is answered first, to nobody.
    for (let i = 0; i < 6; i++) await release();
    await expect.poll(() => statusOf(d.page), T).toBe('Opened big.log in Text Editor.');
    expect(await progress.count()).toBe(0);
    expect(await editorOf(d.page).getByTestId('editor-status').textContent()).toContain(`${Math.floor((10 * 1024 * 1024) / 100) + 1} lines · ${10 * 1024 * 1024} chars`);
    const offsets = (await d.callsOf('native_read_text_file_part')).filter((c) => (c as { path: string }).path.endsWith('big.log')).slice(-5);
    expect(offsets.map((c) => (c as { offset: number }).offset)).toEqual([0, 1, 2, 3, 4].map((i) => i * PIECE));

    // New while a file is still coming in: the file is let go, and what is
    // typed into the new document stays.
    await handOver(d, { path: '/home/tester/big.log', filename: 'big.log', source: 'local' });
    await release();
    await expect.poll(() => progress.textContent(), T).toContain('2.0 MB of 10.0 MB');
    await editorOf(d.page).getByRole('button', { name: 'New' }).click();
    await expect.poll(() => progress.count(), T).toBe(0);
    await editorOf(d.page).locator('.cm-content').click();
    await d.page.keyboard.type('mine');
    await release();
    expect(await content()).toBe('mine');
    expect(await statusOf(d.page)).toBe('Started a new text document.');
    expect(await title(d.page)).toBe('● Untitled.txt — Text Editor');
    await d.close();
  });

  it('takes text documents dropped on it from the desktop and refuses others', async () => {
    const d = await openDesktop(h, {
      results: { native_get_runtime_context: { value: LOCAL }, native_read_text_file_part: piece('dropped text') },
    });
    await openFromLauncher(d.page, 'text-editor');
    const box = (await editorOf(d.page).locator('.cm-content').boundingBox())!;
    const at = { x: box.x + 20, y: box.y + 20 };
    await expect.poll(() => d.bridge().then((b) => b.listeners['orlinde://drag-drop'] ?? 0), T).toBeGreaterThan(0);
    await d.emit('orlinde://drag-enter', { paths: ['/home/tester/a.md', '/home/tester/b.txt'], position: at });
    expect(await editorOf(d.page).getByText('Drop to open 2 text documents').count()).toBe(1);
    await d.emit('orlinde://drag-leave', null);
    await d.emit('orlinde://drag-drop', { paths: ['/home/tester/tool.py'], position: at });
    await expect.poll(() => statusOf(d.page), T).toBe('Only text documents (.txt, .md, .log, .json, .csv) can be dropped into Text Editor.');
    // A drop elsewhere on the desktop is not the editor's.
    await d.emit('orlinde://drag-drop', { paths: ['/home/tester/far.md'], position: { x: 5, y: 790 } });
    await d.emit('orlinde://drag-drop', { paths: ['/home/tester/a.md'], position: at });
    await expect.poll(() => editorOf(d.page).locator('.cm-content').textContent(), T).toBe('dropped text');
    expect(await d.callsOf('native_read_text_file_part')).toEqual([firstPiece('/home/tester/a.md')]);
    expect(await title(d.page)).toBe('a.md — Text Editor');
    await d.close();
  });
});

describe('Markdown preview', () => {
  it('shows hostile Markdown inert: nothing runs, nothing loads, nothing navigates', async () => {
    const d = await openDesktop(h, { results: { native_open_external_url: { value: null } } });
    const url = d.page.url();
    const hostile = [
      '# Report',
      '<script>top.__pwned = "script"</script>',
      '<img src="x" onerror="top.__pwned = \'img\'">',
      '<style>body { display: none }</style>',
      '<meta http-equiv="refresh" content="0;url=https://evil.example/">',
      '[run](javascript:top.__pwned=%22link%22)',
      '<a id="away" href="https://example.com/next" target="_top">away</a>',
      '<iframe src="https://evil.example/"></iframe>',
      '![tracker](https://tracker.example/pixel.png)',
      '| a | b |\n|---|---|\n| 1 | 2 |',
    ].join('\n\n');
    await handOver(d, { path: '/home/tester/report.md', filename: 'report.md', content: hostile });
    await openFromLauncher(d.page, 'text-editor');
    // Chromium reports the loads that the frame's policy refused as requests
    // that failed with "csp"; any other outcome would be a remote load.
    const remote: string[] = [];
    d.page.on('request', (r) => {
      if (!r.url().startsWith(h.server.origin)) remote.push(r.url());
    });
    d.page.on('requestfailed', (r) => {
      if (r.failure()?.errorText === 'csp') remote.splice(remote.indexOf(r.url()), 1);
    });
    const toggle = editorOf(d.page).getByTestId('markdown-toggle');
    expect(await toggle.getAttribute('aria-label')).toBe('Render Markdown (read-only preview)');
    await toggle.click();
    expect(await toggle.getAttribute('aria-label')).toBe('Back to editing');
    const frame = d.page.frameLocator('[data-testid=untrusted-frame]');
    expect(await frame.locator('h1').textContent()).toBe('Report');
    expect(await frame.locator('td').count()).toBe(2);
    await frame.getByText('run', { exact: true }).click();
    await frame.locator('#away').click();
    await d.page.waitForTimeout(300);
    expect(await d.page.evaluate(() => (window as unknown as { __pwned?: unknown }).__pwned)).toBeUndefined();
    expect(d.page.url()).toBe(url);
    expect(await frame.locator('body style, body script, body iframe, body meta').count()).toBe(0);
    expect(remote).toEqual([]);
    expect(await d.callsOf('native_open_external_url')).toEqual([{ url: 'https://example.com/next' }]);
    expect(await editorOf(d.page).getByTestId('remote-content-banner').count()).toBe(1);

    // A name that is not Markdown any more returns to editing.
    await handOver(d, { path: '/home/tester/plain.txt', filename: 'plain.txt', content: 'x' });
    await expect.poll(() => editorOf(d.page).getByTestId('markdown-toggle').count(), T).toBe(0);
    expect(await d.page.locator('[data-testid=untrusted-frame]').count()).toBe(0);
    await d.close();
  });
});
