// The Files app against the loopback workspace-server stand-in: pasting with
// free names, compressing a folder, cancelling a dialog with a press outside,
// refusing an archive that would write outside its folder, and sharing with a
// person suggested from the directory.
import { unzipSync, zipSync } from 'fflate';
import { describe, expect, it } from 'vitest';
import { openDesktop, openFromLauncher, withHarnessAndBackend, windowOf, type Harness } from './harness';
import type { TestServer } from './testServer';

const ROOT = '/home/user/cloud/nextcloud';
const TOKEN_KEY = 'orlinde-workspace-auth-token';

let h: Harness;
let server: TestServer;
/** The server's files: path → bytes, or null for a folder. */
let tree: Map<string, Uint8Array | null>;

const text = (s: string) => new TextEncoder().encode(s);

function resetTree() {
  tree = new Map<string, Uint8Array | null>([
    [ROOT, null],
    [`${ROOT}/report.txt`, text('quarterly report')],
    [`${ROOT}/Docs`, null],
    [`${ROOT}/Docs/report.txt`, text('older report')],
    [`${ROOT}/Docs/report (copy).txt`, text('a copy')],
    [`${ROOT}/Docs/Sub`, null],
    [`${ROOT}/Docs/Sub/deep.md`, text('# deep')],
    [`${ROOT}/evil.zip`, zipSync({ 'ok.txt': text('fine'), 'inner/../../escape.txt': text('gotcha') })],
    [`${ROOT}/flaky.zip`, zipSync({ 'a/first.txt': text('one'), 'a/second.txt': text('two') })],
    [`${ROOT}/Kinds`, null],
    [`${ROOT}/Kinds/Budget.owsheet`, text('{}')],
    [`${ROOT}/Kinds/Letter.owdoc`, text('{}')],
    [`${ROOT}/Kinds/Deck.owslide`, text('{}')],
    [`${ROOT}/Kinds/invite.ics`, text('BEGIN:VCALENDAR\r\nVERSION:2.0\r\nEND:VCALENDAR\r\n')],
    [`${ROOT}/Kinds/build.py`, text('print(1)\n')],
    [`${ROOT}/From \u2067mail\u2069`, null],
    [`${ROOT}/From \u2067mail\u2069/invoice\u202Efdp.sh`, text('#!/bin/sh\n')],
  ]);
}

function listing(path: string) {
  const prefix = `${path}/`;
  const entries = [...tree]
    .filter(([p]) => p.startsWith(prefix) && !p.slice(prefix.length).includes('/'))
    .map(([p, bytes]) => ({ name: p.slice(prefix.length), kind: bytes ? 'file' : 'folder', size: bytes?.length ?? 0, modified: '2026-02-01T10:00:00Z' }));
  return { kind: 'folder', entries };
}

withHarnessAndBackend((harness, backend) => {
  h = harness;
  server = backend;
  server.on('GET', '/api/files/:path', (_req, { path }) => {
    if (!tree.has(path!)) return { status: 404, body: 'no such file' };
    const bytes = tree.get(path!);
    return { body: bytes ? { kind: 'file', content: new TextDecoder().decode(bytes) } : listing(path!) };
  });
  server.on('GET', '/api/files/download', (req) => {
    const bytes = tree.get(req.query.get('path') ?? '');
    if (req.headers.authorization !== 'Bearer tok' || !bytes) return { status: 404 };
    return { body: bytes, headers: { 'content-type': 'application/octet-stream' } };
  });
  server.on('POST', '/api/files/copy', (req) => {
    const { sourcePath, destinationPath } = req.json() as { sourcePath: string; destinationPath: string };
    tree.set(destinationPath, tree.get(sourcePath) ?? null);
    return { body: { ok: true } };
  });
  server.on('DELETE', '/api/files/:path', (_req, { path }) => {
    for (const p of [...tree.keys()]) if (p === path || p.startsWith(`${path}/`)) tree.delete(p);
    return { status: 204 };
  });
  server.on('POST', '/api/files/binary/save', (req) => {
    const { path, contentBase64 } = req.json() as { path: string; contentBase64: string };
    if (path.endsWith('/second.txt')) return { status: 507, body: 'disk full' };
    tree.set(path, new Uint8Array(Buffer.from(contentBase64, 'base64')));
    return { body: { path } };
  });
  server.on('POST', '/api/files/folder/create', (req) => {
    const { parentPath, folderName } = req.json() as { parentPath: string; folderName: string };
    tree.set(`${parentPath}/${folderName}`, null);
    return { body: { path: `${parentPath}/${folderName}` } };
  });
  server.on('GET', '/api/preferences', { body: {} });
  server.on('GET', '/api/contacts/search', (req) => ({
    body: (req.query.get('q') ?? '').toLowerCase().startsWith('ali')
      ? [
          { uid: 'u1', addressBookId: 'b', formattedName: 'Alice Martin', emails: [{ value: 'alice@example.org' }, { value: 'am@home.example' }] },
          { uid: 'u2', addressBookId: 'b', formattedName: 'No Address' },
        ]
      : [],
  }));
  server.on('GET', '/api/files/shares', { body: [] });
  server.on('POST', '/api/files/shares', (req) => ({ body: { id: 's1', ...(req.json() as object), shareWithDisplayName: 'Alice Martin' } }));
});

async function openFiles() {
  resetTree();
  server.requests.length = 0;
  const d = await openDesktop(h, { browser: true, storage: { [TOKEN_KEY]: 'tok' } });
  await openFromLauncher(d.page, 'files');
  const files = windowOf(d.page, 'files');
  await files.locator('[data-name="report.txt"]').waitFor();
  return { d, files, row: (name: string) => files.locator(`[data-name="${name}"]`), message: () => files.getByTestId('files-message').textContent() };
}

describe('Files with the workspace server', () => {
  it('pastes a copy under the first free name', async () => {
    const { d, files, row, message } = await openFiles();
    await row('report.txt').click();
    await d.page.keyboard.press('Control+c');
    await row('Docs').dblclick();
    await row('report (copy).txt').waitFor();
    await files.getByTestId('files-list').click({ position: { x: 5, y: 200 } });
    await d.page.keyboard.press('Control+v');
    await expect.poll(message).toBe('Copied report.txt.');
    const copy = server.requests.find((r) => r.path === '/api/files/copy')!;
    expect(copy.json()).toEqual({ sourcePath: `${ROOT}/report.txt`, destinationPath: `${ROOT}/Docs/report (copy 2).txt`, appId: 'files', actor: 'files' });
    expect(copy.headers.authorization).toBe('Bearer tok');
    await row('report (copy 2).txt').waitFor();
    await d.close();
  });

  it('compresses a folder into a ZIP beside it', async () => {
    const { d, files, row, message } = await openFiles();
    await row('Docs').click({ button: 'right' });
    await d.page.getByRole('menuitem', { name: 'Compress to .zip' }).click();
    const dialog = files.getByRole('dialog', { name: 'Compress to .zip' });
    expect(await dialog.getByLabel('Archive name').inputValue()).toBe('Docs.zip');
    await dialog.getByRole('button', { name: 'OK' }).click();
    await expect.poll(message).toBe('Created Docs.zip.');
    const archive = unzipSync(tree.get(`${ROOT}/Docs.zip`)!);
    expect(Object.keys(archive).sort()).toEqual(['Docs/Sub/deep.md', 'Docs/report (copy).txt', 'Docs/report.txt']);
    expect(new TextDecoder().decode(archive['Docs/Sub/deep.md'])).toBe('# deep');
    await row('Docs.zip').waitFor();
    await d.close();
  });

  it('keeps a dialog through a press inside and cancels it with a press outside', async () => {
    const { d, files, row } = await openFiles();
    await row('report.txt').click({ button: 'right' });
    await d.page.getByRole('menuitem', { name: 'Delete' }).click();
    const dialog = files.getByRole('dialog', { name: 'Delete file?' });
    await dialog.getByRole('heading').click();
    expect(await dialog.count()).toBe(1);
    await files.locator('.ow-dialog-scrim').click({ position: { x: 5, y: 5 } });
    await dialog.waitFor({ state: 'detached' });
    expect(server.requests.some((r) => r.method === 'DELETE')).toBe(false);
    expect(tree.has(`${ROOT}/report.txt`)).toBe(true);
    await d.close();
  });

  it('refuses an archive with a traversal entry and writes nothing', async () => {
    const { d, row, message } = await openFiles();
    const before = [...tree.keys()].sort();
    await row('evil.zip').click({ button: 'right' });
    await d.page.getByRole('menuitem', { name: 'Extract here' }).click();
    await expect.poll(message).toBe('Archive contains unsafe path segment: inner/../../escape.txt');
    expect(server.requests.filter((r) => r.method !== 'GET' && r.path.startsWith('/api/files')).map((r) => r.path)).toEqual([]);
    expect([...tree.keys()].sort()).toEqual(before);
    await d.close();
  });

  it('takes back a half-done extraction', async () => {
    const { d, row, message } = await openFiles();
    const before = [...tree.keys()].sort();
    await row('flaky.zip').click({ button: 'right' });
    await d.page.getByRole('menuitem', { name: 'Extract here' }).click();
    await expect.poll(message).toBe('save failed (507): disk full');
    // The first file was written, then removed with the folders made for it.
    expect(server.requests.some((r) => r.path === '/api/files/binary/save' && (r.json() as { path: string }).path === `${ROOT}/flaky/a/first.txt`)).toBe(true);
    expect([...tree.keys()].sort()).toEqual(before);
    await d.close();
  });

  it('shows names from outside without the controls that reorder them', async () => {
    const { d, files, row } = await openFiles();
    await row('From \u2067mail\u2069').dblclick();
    const file = row('invoice\u202Efdp.sh');
    await file.waitFor();
    // The name reads as it is stored, ".sh" last, not as "invoicehs.pdf".
    expect(await file.locator('.ow-files__name').textContent()).toBe('invoicefdp.sh');
    expect(await file.locator('.ow-files__name').getAttribute('title')).toBe('invoicefdp.sh');
    expect(await files.getByLabel('Folder path').textContent()).toContain('From mail');
    await file.click({ button: 'right' });
    await d.page.getByRole('menuitem', { name: 'Delete', exact: true }).click();
    const confirm = d.page.getByRole('dialog', { name: 'Delete file?' });
    await expect.poll(() => confirm.textContent()).toContain('delete invoicefdp.sh?');
    const shown = (await files.textContent()) + ' ' + (await confirm.textContent());
    expect(shown).not.toMatch(/[\u202A-\u202E\u2066-\u2069\u200E\u200F\u061C]/);
    await confirm.getByRole('button', { name: 'Cancel' }).click();
    // Opened, the file's name in the editor's title reads the same way.
    await file.click({ button: 'right' });
    await d.page.getByRole('menuitem', { name: 'Open', exact: true }).click();
    const editor = windowOf(d.page, 'text-editor');
    await expect.poll(() => editor.locator('.ow-window__title').textContent()).toContain('invoicefdp.sh');
    expect(await editor.locator('.ow-window__title').textContent()).not.toMatch(/[\u202A-\u202E\u2066-\u2069\u200E\u200F\u061C]/);
    await d.close();
  });

  it('opens each kind of file in the app that the file table names', async () => {
    const { d, row } = await openFiles();
    await row('Kinds').dblclick();
    for (const [name, appId] of [
      ['Budget.owsheet', 'sheets'],
      ['Letter.owdoc', 'letters'],
      ['Deck.owslide', 'slides'],
      ['invite.ics', 'calendar'],
      ['build.py', 'text-editor'],
    ] as const) {
      await row(name).click({ button: 'right' });
      await d.page.getByRole('menuitem', { name: 'Open', exact: true }).click();
      await windowOf(d.page, appId).waitFor();
      // The app's window now covers Files; closing it brings Files back for the next file.
      await windowOf(d.page, appId).getByRole('button', { name: 'Close' }).click();
      await windowOf(d.page, appId).waitFor({ state: 'detached' });
    }
    await d.close();
  });

  it('suggests share recipients from the directory as the user types', async () => {
    const { d, files, row } = await openFiles();
    await row('Docs').click({ button: 'right' });
    await d.page.getByRole('menuitem', { name: 'Share…' }).click();
    const dialog = files.getByRole('dialog', { name: 'Share "Docs"' });
    const recipient = dialog.getByRole('combobox', { name: 'Recipient' });
    await recipient.pressSequentially('alic');
    const options = dialog.getByRole('listbox', { name: 'Suggested recipients' }).getByRole('option');
    await expect.poll(() => options.allTextContents()).toEqual(['Alice Martinalice@example.org', 'Alice Martinam@home.example']);
    // One search for the settled text, not one per key.
    expect(server.requests.filter((r) => r.path === '/api/contacts/search').map((r) => r.query.get('q'))).toEqual(['alic']);
    expect(server.requests.find((r) => r.path === '/api/contacts/search')!.headers.authorization).toBe('Bearer tok');
    await d.page.keyboard.press('ArrowDown');
    await d.page.keyboard.press('Enter');
    expect(await recipient.inputValue()).toBe('am@home.example');
    expect(await options.count()).toBe(0);

    await dialog.getByRole('button', { name: 'Share', exact: true }).click();
    await expect.poll(() => server.requests.filter((r) => r.method === 'POST' && r.path === '/api/files/shares').map((r) => r.json())).toEqual([
      { path: `${ROOT}/Docs`, scope: 'user', permissions: 'read', shareWith: 'am', password: null, expireAt: null },
    ]);

    // Groups and public links are not people: nothing is suggested for them.
    server.requests.length = 0;
    await dialog.getByLabel('Share with').selectOption('group');
    await recipient.fill('ali');
    await d.page.waitForTimeout(400);
    expect(await options.count()).toBe(0);
    expect(server.requests.some((r) => r.path === '/api/contacts/search')).toBe(false);
    await d.close();
  });
});
