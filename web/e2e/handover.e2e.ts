// Files from the operating system and hand-overs into apps, with a scripted bridge.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { openDesktop, openFromLauncher, startHarness, windowOf, type Harness } from './harness';

const TEXT_KEY = 'orlinde-workspace-basic-text-editor-pending-open';
const LETTERS_KEY = 'orlinde-workspace-letters-pending-open';

let h: Harness;
beforeAll(async () => {
  h = await startHarness();
});
afterAll(async () => {
  await h?.close();
});

const editorTitle = (page: import('playwright-core').Page) => windowOf(page, 'text-editor').locator('.ow-window__title').textContent();

const letterAsks = (page: import('playwright-core').Page) => windowOf(page, 'letters').getByTestId('letters-import-dialog').textContent();

describe('launch files', () => {
  it('opens each file named on the command line in its app, once', async () => {
    const d = await openDesktop(h, {
      queues: {
        native_take_pending_open_path: [
          { value: '/home/tester/notes.txt' },
          { value: '/home/tester/notes.txt' },
          { error: 'Pending open paths lock poisoned' },
          { value: '/home/tester/Plan.OWDOC' },
        ],
      },
      results: { native_read_text_file: { value: 'hello' } },
    });
    await windowOf(d.page, 'text-editor').waitFor();
    await expect.poll(() => editorTitle(d.page), { timeout: 10_000 }).toBe('notes.txt — Text Editor');
    expect(await windowOf(d.page, 'text-editor').locator('.cm-content').textContent()).toBe('hello');
    expect(await d.callsOf('native_read_text_file')).toEqual([{ path: '/home/tester/notes.txt' }]);
    await windowOf(d.page, 'letters').waitFor({ timeout: 6000 });
    // Not a Letters document ("hello"): Letters asks before importing it.
    await expect.poll(() => letterAsks(d.page)).toContain('“Plan.OWDOC” wasn’t created by Letters.');
    expect(await d.storage(TEXT_KEY)).toBeNull();
    expect(await d.storage(LETTERS_KEY)).toBeNull();
    expect(await d.page.locator('.ow-window').count()).toBe(2);

    // The shell is asked about once a second.
    const before = (await d.callsOf('native_take_pending_open_path')).length;
    await d.page.waitForTimeout(2100);
    const after = (await d.callsOf('native_take_pending_open_path')).length;
    expect(after - before).toBeGreaterThanOrEqual(2);
    expect(after - before).toBeLessThanOrEqual(3);
    await d.close();
  });

  it('hands a new file to an app that is already open', async () => {
    const d = await openDesktop(h, { results: { native_read_text_file: { value: 'x' } } });
    await openFromLauncher(d.page, 'text-editor');
    await windowOf(d.page, 'text-editor').getByTestId('text-editor').waitFor();
    await d.queue('native_take_pending_open_path', [{ value: '/tmp/second.md' }]);
    await expect.poll(() => editorTitle(d.page), { timeout: 5000 }).toBe('second.md — Text Editor');
    expect(await d.storage(TEXT_KEY)).toBeNull();
    expect(await d.page.locator('.ow-window').count()).toBe(1);
    await d.close();
  });

  it('does not route a file whose text cannot be read, nor unknown types', async () => {
    const d = await openDesktop(h, {
      queues: { native_take_pending_open_path: [{ value: '/home/tester/bad.txt' }, { value: '/home/tester/photo.png' }] },
      results: { native_read_text_file: { error: 'stream did not contain valid UTF-8' } },
    });
    await expect.poll(async () => (await d.callsOf('native_take_pending_open_path')).length, { timeout: 5000 }).toBeGreaterThanOrEqual(3);
    expect(await d.page.locator('.ow-window').count()).toBe(0);
    expect(await d.storage(TEXT_KEY)).toBeNull();
    await d.close();
  });
});

describe('hand-over into a starting app', () => {
  it('the app takes the pending value when it starts and removes it', async () => {
    const d = await openDesktop(h, {
      storage: { [LETTERS_KEY]: JSON.stringify({ path: '/x/Memo.owdoc', filename: 'Memo.owdoc', source: 'local' }) },
      results: { native_read_text_file: { value: 'plain text' } },
    });
    await openFromLauncher(d.page, 'letters');
    await expect.poll(() => letterAsks(d.page)).toContain('“Memo.owdoc” wasn’t created by Letters.');
    expect(await d.storage(LETTERS_KEY)).toBeNull();
    // Closing and reopening does not replay it.
    await windowOf(d.page, 'letters').getByRole('button', { name: 'Close', exact: true }).click();
    await openFromLauncher(d.page, 'letters');
    await windowOf(d.page, 'letters').getByTestId('letters-editor').waitFor();
    expect(await windowOf(d.page, 'letters').getByTestId('letters-import-dialog').count()).toBe(0);
    expect(await d.callsOf('native_read_text_file')).toEqual([{ path: '/x/Memo.owdoc' }]);
    await d.close();
  });
});

describe('files dropped on the window', () => {
  const drop = { paths: ['/home/tester/photo.png', '/home/tester/Deck.owslide', '/home/tester/Plan.owdoc'], position: { x: 10, y: 10 } };

  it.each([
    ['the setting is on', { 'orlinde-workspace-os-file-drop-enabled': 'true' }, 'slides'],
    ['the policy allows it', { 'orlinde-workspace-os-file-drop-enabled': 'true', 'orlinde-workspace-managed-os-file-drop-allowed': 'true' }, 'slides'],
  ])('opens the first file that routes when %s', async (_name, storage, appId) => {
    const d = await openDesktop(h, { storage, results: { native_read_text_file: { value: '{"slides":[{}]}' } } });
    await expect.poll(() => d.emit('orlinde://drag-drop', drop)).toBe(1);
    await windowOf(d.page, appId).waitFor();
    await expect.poll(() => windowOf(d.page, appId).getByTestId('slides-info').textContent().catch(() => null)).toBe('Opened Deck.owslide.');
    expect(await d.callsOf('native_read_text_file')).toEqual([{ path: '/home/tester/Deck.owslide' }]);
    expect(await d.page.locator('.ow-window').count()).toBe(1);
    await d.close();
  });

  it.each([
    ['the setting is off', {}],
    ['the policy forbids it', { 'orlinde-workspace-os-file-drop-enabled': 'true', 'orlinde-workspace-managed-os-file-drop-allowed': 'false' }],
  ])('ignores drops when %s', async (_name, storage) => {
    const d = await openDesktop(h, { storage });
    await expect.poll(() => d.emit('orlinde://drag-drop', drop)).toBe(1);
    await d.page.waitForTimeout(300);
    expect(await d.page.locator('.ow-window').count()).toBe(0);
    await d.close();
  });

  it('listens to nothing outside the shell and still works', async () => {
    const d = await openDesktop(h, { browser: true });
    expect((await d.bridge()).listeners).toEqual({});
    await openFromLauncher(d.page, 'files');
    await d.close();
  });
});
