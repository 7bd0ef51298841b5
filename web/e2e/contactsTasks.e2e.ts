// The Tasks and Contacts apps in a plain browser against the workspace server stand-in.
import { describe, expect, it } from 'vitest';
import { openDesktop, openFromLauncher, resizeWindowBy, withHarnessAndBackend, windowOf, type Harness } from './harness';
import type { TestServer } from './testServer';

let h: Harness;
let server: TestServer;
const NOW = new Date(2025, 4, 8, 10);

withHarnessAndBackend((harness, backend) => {
  h = harness;
  server = backend;
});

/** Drags a window's bottom-right corner by dx pixels: the window's width changes, the screen's does not. */
interface T {
  uid: string;
  taskListId: string;
  summary: string;
  status: string;
  due?: object;
  priority?: number;
  etag: string;
  completedAt?: string;
}

describe('tasks', () => {
  it('filters, completes, creates and deletes tasks on the server', async () => {
    let tasks: T[] = [
      { uid: 'a', taskListId: 'home', summary: 'Pay rent', status: 'needs-action', due: { date: '2025-05-07' }, etag: '"1"' },
      { uid: 'b', taskListId: 'home', summary: 'Plan trip', status: 'needs-action', priority: 1, etag: '"1"' },
      { uid: 'c', taskListId: 'home', summary: 'Old thing', status: 'completed', etag: '"1"' },
    ];
    server.on('GET', '/api/tasks/lists', { body: [{ id: 'home', name: 'Home', color: '#10b981', readOnly: false }] });
    server.on('GET', '/api/tasks/lists/home/tasks', () => ({ body: tasks }));
    server.on('PUT', '/api/tasks/lists/home/tasks/:uid', (req, p) => {
      tasks = tasks.map((t) => (t.uid === p.uid ? (req.json() as T) : t));
      return { body: req.json() };
    });
    server.on('POST', '/api/tasks/lists/home/tasks', (req) => {
      const t = { ...(req.json() as T), uid: 'n', etag: '"1"' };
      tasks.push(t);
      return { body: t };
    });
    server.on('DELETE', '/api/tasks/lists/home/tasks/:uid', (_req, p) => {
      tasks = tasks.filter((t) => t.uid !== p.uid);
      return { status: 204 };
    });
    const d = await openDesktop(h, { browser: true, clock: { time: NOW } });
    await openFromLauncher(d.page, 'tasks');
    const win = windowOf(d.page, 'tasks');
    const rows = win.getByTestId('task-row');
    const filter = (name: string) => win.locator('.ow-tasks__filter').filter({ hasText: name });

    await expect.poll(() => rows.allTextContents()).toEqual([expect.stringContaining('Pay rent')]);
    expect(await win.locator('.ow-tasks__count').allTextContents()).toEqual(['1', '1', '1', '2', '1']);
    await filter('Flagged').click();
    expect(await rows.allTextContents()).toEqual([expect.stringContaining('Plan trip')]);
    expect(await d.storage('orlinde-tasks-selection')).toBe('flagged');

    await rows.getByRole('button', { name: 'Mark as done' }).click();
    await expect.poll(() => win.locator('.ow-tasks__empty').textContent()).toBe('No tasks. Click + New to add one.');
    const put = server.requests.find((r) => r.method === 'PUT')!.json() as T;
    expect(put).toMatchObject({ uid: 'b', status: 'completed', percentComplete: 100 });

    await win.getByRole('button', { name: '+ New' }).click();
    const editor = win.getByRole('dialog', { name: 'New task' });
    await editor.getByLabel('Title').fill('Buy milk');
    await editor.getByLabel('Due date', { exact: true }).check();
    await editor.getByLabel('Date', { exact: true }).fill('2025-05-08');
    await editor.getByLabel('Priority').selectOption('1');
    await editor.getByRole('button', { name: 'Create' }).click();
    await editor.waitFor({ state: 'detached' });
    expect(server.requests.find((r) => r.method === 'POST')!.json()).toEqual({ uid: '', taskListId: 'home', summary: 'Buy milk', status: 'needs-action', due: { date: '2025-05-08' }, priority: 1 });
    await expect.poll(() => rows.allTextContents()).toEqual([expect.stringContaining('Buy milk')]);

    await rows.getByRole('button', { name: 'Delete Buy milk' }).click();
    await win.getByRole('dialog', { name: 'Delete' }).getByRole('button', { name: 'Delete' }).click();
    await expect.poll(() => rows.count()).toBe(0);
    expect(server.requests.some((r) => r.method === 'DELETE' && r.path === '/api/tasks/lists/home/tasks/n')).toBe(true);
    await d.close();
  });

  it('in a narrow window shows the filters or the tasks, and a filter chosen brings its tasks back', async () => {
    server.on('GET', '/api/tasks/lists', { body: [{ id: 'home', name: 'Home', readOnly: false }] });
    server.on('GET', '/api/tasks/lists/home/tasks', {
      body: [
        { uid: 'a', taskListId: 'home', summary: 'Pay rent', status: 'needs-action', due: { date: '2025-05-07' }, etag: '"1"' },
        { uid: 'b', taskListId: 'home', summary: 'Plan trip', status: 'needs-action', priority: 1, etag: '"1"' },
      ],
    });
    const d = await openDesktop(h, { browser: true, clock: { time: NOW } });
    await openFromLauncher(d.page, 'tasks');
    const win = windowOf(d.page, 'tasks');
    const side = win.locator('.ow-tasks__side');
    const main = win.locator('.ow-tasks__main');
    const shown = async () => ({ side: await side.isVisible(), main: await main.isVisible() });
    await expect.poll(() => win.getByTestId('task-row').allTextContents()).toEqual([expect.stringContaining('Pay rent')]);
    expect(await shown()).toEqual({ side: true, main: true });
    expect(await win.getByRole('button', { name: 'Filters and lists' }).isVisible()).toBe(false);

    await resizeWindowBy(d.page, 'tasks', -300);
    await expect.poll(shown).toEqual({ side: false, main: true });
    // From the keyboard: the focus goes with the pane, never left on a hidden button.
    const focused = () => d.page.evaluate(() => document.activeElement?.getAttribute('aria-label') ?? null);
    await win.getByRole('button', { name: 'Filters and lists' }).focus();
    await d.page.keyboard.press('Enter');
    expect(await shown()).toEqual({ side: true, main: false });
    await expect.poll(focused).toBe('Back to Tasks');
    await d.page.keyboard.press('Enter');
    expect(await shown()).toEqual({ side: false, main: true });
    await expect.poll(focused).toBe('Filters and lists');
    expect(await win.locator('.ow-tasks__toolbar h2').textContent()).toBe('Today');

    await win.getByRole('button', { name: 'Filters and lists' }).click();
    await win.locator('.ow-tasks__filter').filter({ hasText: 'Flagged' }).click();
    expect(await shown()).toEqual({ side: false, main: true });
    expect(await win.locator('.ow-tasks__toolbar h2').textContent()).toBe('Flagged');
    expect(await win.getByTestId('task-row').allTextContents()).toEqual([expect.stringContaining('Plan trip')]);

    await resizeWindowBy(d.page, 'tasks', 300);
    await expect.poll(shown).toEqual({ side: true, main: true });
    await d.close();
  });

  it('says in local mode that it needs the workspace server', async () => {
    const d = await openDesktop(h, { clock: { time: NOW } });
    await openFromLauncher(d.page, 'tasks');
    await expect.poll(() => windowOf(d.page, 'tasks').getByTestId('tasks-app').textContent()).toContain('Tasks need the workspace server.');
    // The way to connect: Settings opens on its Server panel.
    await windowOf(d.page, 'tasks').getByRole('button', { name: 'Connect to a workspace server…' }).click();
    await expect.poll(() => windowOf(d.page, 'settings').getByTestId('settings-panel').getAttribute('data-panel')).toBe('server');
    await d.close();
  });
});

describe('contacts', () => {
  it('lists, searches, shows and creates contacts on the server', async () => {
    server.requests.length = 0;
    const contacts = [
      { uid: 'ada', addressBookId: 'team', formattedName: 'Ada Boss', givenName: 'Ada', familyName: 'Boss', emails: [{ value: 'ada@corp.test', type: 'work' }], photoUrl: `${server.origin}/photos/ada.png`, etag: '"1"' },
      { uid: 'ben', addressBookId: 'team', formattedName: 'Ben Worker', organization: 'Corp', url: 'javascript:alert(1)', relations: [{ type: 'co-worker', uid: 'ada' }], etag: '"1"' },
    ];
    server.on('GET', '/api/contacts/address-books', { body: [{ id: 'team', name: 'Team', readOnly: false, source: 'server' }] });
    server.on('GET', '/api/contacts/address-books/team/contacts', () => ({ body: contacts }));
    server.on('POST', '/api/contacts/address-books/team/contacts', (req) => {
      const c = { ...(req.json() as (typeof contacts)[number]), uid: 'cleo', etag: '"1"' };
      contacts.push(c);
      return { body: c };
    });
    const d = await openDesktop(h, { browser: true, clock: { time: NOW } });
    await openFromLauncher(d.page, 'contacts');
    const win = windowOf(d.page, 'contacts');
    const items = win.locator('.ow-contacts__item');
    await expect.poll(() => items.count()).toBe(2);
    await win.getByLabel('Search contacts').fill('corp');
    expect(await items.count()).toBe(2);
    await win.getByLabel('Search contacts').fill('worker');
    await expect.poll(() => items.count()).toBe(1);
    await items.first().click();
    const detail = win.getByTestId('contact-detail');
    expect(await detail.textContent()).toContain('Reports toAda Boss');
    // An unsafe website stays text.
    expect(await detail.locator('a[href^="javascript"]').count()).toBe(0);
    await detail.getByRole('button', { name: 'Ada Boss' }).click();
    expect(await detail.textContent()).toContain('Direct reportsBen Worker');
    // A remote photo is fetched only when the user asks for it.
    expect(server.requests.some((r) => r.path.startsWith('/photos/'))).toBe(false);
    expect(await win.locator(`img[src$="/photos/ada.png"]`).count()).toBe(0);
    await detail.getByRole('button', { name: 'Load remote picture' }).click();
    await expect.poll(() => detail.locator(`img[src$="/photos/ada.png"]`).count()).toBe(1);

    await win.getByLabel('Search contacts').fill('');
    await win.getByRole('button', { name: '+ New' }).click();
    const editor = win.getByTestId('contact-editor');
    await editor.getByLabel('Given name').fill('Cleo');
    await editor.getByLabel('Reports to').fill('ada boss');
    await editor.getByRole('button', { name: 'Create' }).click();
    await expect.poll(() => win.getByTestId('contact-detail').locator('h2').textContent()).toBe('Cleo');
    expect(server.requests.find((r) => r.method === 'POST')!.json()).toMatchObject({
      formattedName: 'Cleo',
      givenName: 'Cleo',
      addressBookId: 'team',
      relations: [{ type: 'co-worker', uid: 'ada' }],
    });
    await d.close();
  });

  it('in a narrow window shows books, list or detail with a way back, and Message opens Chat', async () => {
    server.on('GET', '/api/contacts/address-books', { body: [{ id: 'team', name: 'Team', readOnly: false, source: 'server' }] });
    server.on('GET', '/api/contacts/address-books/team/contacts', {
      body: [
        { uid: 'ada', addressBookId: 'team', formattedName: 'Ada Boss', etag: '"1"' },
        { uid: 'ben', addressBookId: 'team', formattedName: 'Ben Worker', relations: [{ type: 'co-worker', uid: 'ada' }], etag: '"1"' },
      ],
    });
    const d = await openDesktop(h, { browser: true, clock: { time: NOW } });
    await openFromLauncher(d.page, 'contacts');
    const win = windowOf(d.page, 'contacts');
    const panes = { books: win.locator('.ow-contacts__books'), list: win.locator('.ow-contacts__list'), detail: win.locator('.ow-contacts__pane') };
    const shown = async () => Object.fromEntries(await Promise.all(Object.entries(panes).map(async ([k, l]) => [k, await l.isVisible()])));
    const back = win.getByRole('button', { name: 'Back to Contacts' });
    await expect.poll(() => win.locator('.ow-contacts__item').count()).toBe(2);
    expect(await shown()).toEqual({ books: true, list: true, detail: true });
    expect(await back.count()).toBe(0);

    await resizeWindowBy(d.page, 'contacts', -400);
    await expect.poll(shown).toEqual({ books: false, list: true, detail: false });
    await win.getByRole('button', { name: '☰ Books' }).click();
    expect(await shown()).toEqual({ books: true, list: false, detail: false });
    expect(await panes.books.getByLabel('Team').isChecked()).toBe(true);
    await back.click();
    expect(await shown()).toEqual({ books: false, list: true, detail: false });

    await win.locator('.ow-contacts__item').filter({ hasText: 'Ben Worker' }).click();
    expect(await shown()).toEqual({ books: false, list: false, detail: true });
    // A link inside the detail stays in the detail; one step back is the list.
    await win.getByTestId('contact-detail').getByRole('button', { name: 'Ada Boss' }).click();
    expect(await win.getByTestId('contact-detail').locator('h2').textContent()).toBe('Ada Boss');
    await back.click();
    expect(await shown()).toEqual({ books: false, list: true, detail: false });

    await win.getByRole('button', { name: '+ New' }).click();
    expect(await win.getByTestId('contact-editor').isVisible()).toBe(true);
    await back.click();
    expect(await shown()).toEqual({ books: false, list: true, detail: false });
    await win.locator('.ow-contacts__item').filter({ hasText: 'Ben Worker' }).click();
    expect(await win.getByTestId('contact-detail').isVisible()).toBe(true);

    await resizeWindowBy(d.page, 'contacts', 400);
    await expect.poll(shown).toEqual({ books: true, list: true, detail: true });
    expect(await back.count()).toBe(0);
    await win.getByRole('button', { name: 'Message' }).click();
    await windowOf(d.page, 'chat').waitFor();
    await d.close();
  });

  it('in local mode offers Message disabled, saying that it needs the workspace server', async () => {
    const multistatus = (responses: string) =>
      `<?xml version="1.0"?><d:multistatus xmlns:d="DAV:" xmlns:c="urn:ietf:params:xml:ns:carddav">${responses}</d:multistatus>`;
    const d = await openDesktop(h, {
      clock: { time: NOW },
      results: {
        native_read_config_file: { value: JSON.stringify({ accounts: [{ id: 'dav1', protocol: 'carddav', label: 'Home', username: 'me', serverUrl: 'https://dav.test/' }] }) },
        native_secret_get: { value: 'pw' },
      },
    });
    await d.page.evaluate(
      ([books, cards]) => {
        window.__ORLINDE_TEST__.handlers.native_dav_request = (args) => {
          const { method, body } = args as { method: string; body: string | null };
          if (method === 'REPORT') return { status: 207, headers: [], body: cards };
          if (method === 'PROPFIND' && body?.includes('resourcetype')) return { status: 207, headers: [], body: books };
          return { status: 404, headers: [], body: '' };
        };
      },
      [
        multistatus(
          '<d:response><d:href>/book/</d:href><d:propstat><d:prop><d:displayname>Friends</d:displayname><d:resourcetype><d:collection/><c:addressbook/></d:resourcetype></d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response>',
        ),
        multistatus(
          '<d:response><d:href>/book/zoe.vcf</d:href><d:propstat><d:prop><d:getetag>"1"</d:getetag><c:address-data>BEGIN:VCARD\r\nVERSION:3.0\r\nUID:zoe\r\nFN:Zoe Local\r\nEND:VCARD\r\n</c:address-data></d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response>',
        ),
      ],
    );
    await openFromLauncher(d.page, 'contacts');
    const win = windowOf(d.page, 'contacts');
    await win.locator('.ow-contacts__item').filter({ hasText: 'Zoe Local' }).click();
    const message = win.getByTestId('contact-detail').getByRole('button', { name: 'Message' });
    expect(await message.isDisabled()).toBe(true);
    expect(await message.getAttribute('title')).toBe('Messages need the workspace server');
    await d.close();
  });
});
