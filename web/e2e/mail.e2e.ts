// The Mail app in local mode over a scripted bridge: the tree, reading,
// keyboard moves and a reply with its Sent copy.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { openDesktop, openFromLauncher, startHarness, windowOf, type Harness } from './harness';

let h: Harness;
beforeAll(async () => {
  h = await startHarness();
});
afterAll(async () => {
  await h?.close();
});

const accounts = {
  accounts: [
    { id: 'acc1', protocol: 'imap', label: 'Mine', username: 'me@x.test', host: 'imap.x.test', port: 993, tls: 'tls' },
    { id: 'acc2', protocol: 'smtp', label: 'Out', username: 'me@x.test', host: 'smtp.x.test', port: 587, tls: 'starttls' },
  ],
};

const box = (path: string, attributes: string[] = []) => ({ name: path, path, attributes, delimiter: '/' });
const header = (uid: string, subject: string, flags: string[], from = { name: 'Ann Lee', email: 'ann@x.test' }) => ({
  uid,
  subject,
  from,
  to: [{ name: null, email: 'me@x.test' }],
  cc: [{ name: 'Bo', email: 'bo@x.test' }],
  date: 'Mon, 2 Mar 2026 09:30:00 +0000',
  messageId: `<m${uid}@x.test>`,
  inReplyTo: null,
  flags,
  size: 100,
});

describe('mail in local mode', () => {
  it('lists, reads once, moves from the keyboard and replies with a Sent copy', async () => {
    const d = await openDesktop(h, {
      results: {
        native_read_config_file: { value: JSON.stringify(accounts) },
        native_secret_get: { value: 'pw' },
        native_imap_list_mailboxes: {
          value: [
            box('INBOX'),
            box('Presentations'),
            box('Gesendet', ['\\Sent']),
            box('Entw&APw-rfe'),
            box('Trash'),
            box('Projects', ['\\Noselect']),
            box('Projects/2026'),
          ],
        },
        native_imap_list_messages: { value: [header('9', 'Plans', []), header('8', 'Older', ['\\Seen'])] },
        native_imap_fetch_message: {
          value: { header: header('9', 'Plans', []), text: 'Shall we?', html: null, raw: 'RAW', attachments: [] },
        },
        native_imap_store_flags: { value: null },
        native_imap_move: { value: null },
        native_smtp_send: { value: { raw: 'SENT RAW' } },
        native_imap_append: { value: null },
      },
    });
    await openFromLauncher(d.page, 'mail');
    const win = windowOf(d.page, 'mail');
    await expect
      .poll(() => win.locator('.ow-mail__folder-name').allTextContents())
      .toEqual(['Inbox', 'Sent', 'Trash', 'Entwürfe', 'Presentations', 'Projects', '2026']);
    await expect.poll(() => win.locator('.ow-mail__row').count()).toBe(2);

    await win.locator('.ow-mail__row', { hasText: 'Plans' }).click();
    await expect.poll(() => win.locator('.ow-mail__reader-subject').textContent()).toBe('Plans');
    await win.locator('.ow-mail__row', { hasText: 'Plans' }).click();
    await expect.poll(() => win.locator('.ow-mail__row.is-unread').count()).toBe(0);
    const stores = (await d.callsOf('native_imap_store_flags')) as Array<Record<string, unknown>>;
    expect(stores.map((s) => [s.mailbox, s.uids, s.add, s.remove])).toEqual([['INBOX', ['9'], ['\\Seen'], []]]);

    // Reply all: the compose dialog comes prefilled; sending files a seen copy in Sent.
    await win.getByRole('button', { name: 'Reply All' }).click();
    const compose = win.getByTestId('mail-compose');
    await expect.poll(() => compose.getByLabel('To', { exact: true }).inputValue()).toBe('Ann Lee <ann@x.test>');
    expect(await compose.getByLabel('Cc', { exact: true }).inputValue()).toBe('Bo <bo@x.test>');
    expect(await compose.getByLabel('Subject').inputValue()).toBe('Re: Plans');
    await compose.getByRole('button', { name: 'Send' }).click();
    await compose.waitFor({ state: 'detached' });
    const [send] = (await d.callsOf('native_smtp_send')) as Array<{ message: Record<string, unknown> }>;
    expect(send?.message).toMatchObject({ fromName: 'tester', fromEmail: 'me@x.test', subject: 'Re: Plans', inReplyTo: '<m9@x.test>' });
    expect(await d.callsOf('native_imap_append')).toEqual([
      expect.objectContaining({ mailbox: 'Gesendet', content: 'SENT RAW', flags: ['\\Seen'] }),
    ]);

    // "#" sends the open message to the Trash.
    await win.locator('.ow-mail__row', { hasText: 'Plans' }).click();
    await d.page.keyboard.press('#');
    await expect.poll(() => d.callsOf('native_imap_move')).toEqual([
      expect.objectContaining({ mailbox: 'INBOX', uids: ['9'], dest: 'Trash' }),
    ]);
    await expect.poll(() => win.locator('.ow-mail__row').allTextContents()).toHaveLength(1);
    await d.close();
  });

  it('creates and names a folder in modified UTF-7, and empties the Trash for good', async () => {
    const first = [box('INBOX'), box('Trash')];
    const withNew = [...first, box('Untitled Folder')];
    const d = await openDesktop(h, {
      results: {
        native_read_config_file: { value: JSON.stringify(accounts) },
        native_secret_get: { value: 'pw' },
        native_imap_list_mailboxes: { value: [...first, box('Pl&AOQ-ne')] },
        native_imap_list_messages: { value: [header('3', 'Old news', ['\\Seen'])] },
        native_imap_fetch_message: {
          value: { header: header('3', 'Old news', ['\\Seen']), text: 'x', html: null, raw: '', attachments: [] },
        },
        native_imap_create_mailbox: { value: null },
        native_imap_rename_mailbox: { value: null },
        native_imap_store_flags: { value: null },
        native_imap_expunge: { value: null },
      },
      queues: { native_imap_list_mailboxes: [{ value: first }, { value: withNew }] },
    });
    await openFromLauncher(d.page, 'mail');
    const win = windowOf(d.page, 'mail');
    await expect.poll(() => win.locator('.ow-mail__folder-name').allTextContents()).toEqual(['Inbox', 'Trash']);

    await win.getByRole('button', { name: 'New folder' }).click();
    const editor = win.getByLabel('Folder name');
    await editor.waitFor();
    expect(await d.callsOf('native_imap_create_mailbox')).toEqual([
      expect.objectContaining({ name: 'Untitled Folder' }),
    ]);
    await editor.fill('Pläne');
    await editor.press('Enter');
    await expect.poll(() => d.callsOf('native_imap_rename_mailbox')).toEqual([
      expect.objectContaining({ from: 'Untitled Folder', to: 'Pl&AOQ-ne' }),
    ]);
    await expect.poll(() => win.locator('.ow-mail__folder-name').allTextContents()).toEqual(['Inbox', 'Trash', 'Pläne']);

    await win.locator('.ow-mail__folder', { hasText: 'Trash' }).click();
    await win.locator('.ow-mail__row', { hasText: 'Old news' }).click();
    await win.getByRole('button', { name: 'Confirm delete' }).click();
    await win.getByRole('button', { name: 'Permanently delete (cannot be undone)' }).click();
    await expect.poll(() => d.callsOf('native_imap_expunge')).toEqual([expect.objectContaining({ mailbox: 'Trash' })]);
    const stores = (await d.callsOf('native_imap_store_flags')) as Array<Record<string, unknown>>;
    expect(stores.map((s) => [s.mailbox, s.uids, s.add])).toEqual([['Trash', ['3'], ['\\Deleted']]]);
    await expect.poll(() => win.locator('.ow-mail__row').count()).toBe(0);
    await d.close();
  });

  it('searches, saves a search, colours a folder and inserts signatures', async () => {
    const d = await openDesktop(h, {
      storage: {
        'ow.settings.mailSignature': JSON.stringify({ text: 'Ann Lee\nACME', enabled: true }),
      },
      results: {
        native_read_config_file: { value: JSON.stringify(accounts) },
        native_secret_get: { value: 'pw' },
        native_imap_list_mailboxes: { value: [box('INBOX'), box('Work')] },
        native_imap_list_messages: {
          value: [header('9', 'Plans', ['\\Flagged', 'urgent']), header('8', 'Older', ['\\Seen'], { name: 'Bo', email: 'bo@y.test' })],
        },
      },
    });
    await openFromLauncher(d.page, 'mail');
    const win = windowOf(d.page, 'mail');
    await expect.poll(() => win.locator('.ow-mail__row').count()).toBe(2);
    // A keyword without a registered tag shows as itself.
    expect(await win.locator('.ow-mail__row .ow-mail__tag').first().getAttribute('title')).toBe('urgent (no registered tag)');

    const search = win.getByLabel('Search mail');
    await search.fill('from:bo is:read');
    await expect.poll(() => win.locator('.ow-mail__subject').allTextContents()).toEqual(['Older']);
    await search.press('Escape');
    await expect.poll(() => win.locator('.ow-mail__row').count()).toBe(2);
    await search.fill('nobody');
    await expect.poll(() => win.locator('.ow-mail__empty').first().textContent()).toBe('No matches for "nobody"');
    await search.press('Escape');

    // Without registered tags, the listed keywords are the sidebar's filters.
    const tagList = win.getByRole('list', { name: 'Tags' });
    await tagList.getByRole('button', { name: 'urgent' }).click();
    await expect.poll(() => win.locator('.ow-mail__subject').allTextContents()).toEqual(['Plans ⚑']);
    expect(await win.locator('.ow-mail__title').textContent()).toBe('Inbox — urgent');
    const listing = await d.callsOf('native_imap_list_messages');
    await d.setResult('native_imap_list_messages', { value: [] });
    await win.locator('.ow-mail__folder', { hasText: 'Work' }).click();
    await expect.poll(() => win.locator('.ow-mail__empty').first().textContent()).toBe('No messages tagged "urgent" in Work');
    await d.setResult('native_imap_list_messages', {
      value: [header('9', 'Plans', ['\\Flagged', 'urgent']), header('8', 'Older', ['\\Seen'], { name: 'Bo', email: 'bo@y.test' })],
    });
    await win.locator('.ow-mail__folder', { hasText: 'Inbox' }).click();
    await expect.poll(() => win.locator('.ow-mail__row').count()).toBe(1);
    expect((await d.callsOf('native_imap_list_messages')).length).toBe(listing.length + 2);

    // A saved search replaces the tag filter.
    await win.locator('.ow-mail__smart-name', { hasText: 'Flagged' }).click();
    await expect.poll(() => win.locator('.ow-mail__title').textContent()).toBe('Inbox');
    await expect.poll(() => win.locator('.ow-mail__subject').allTextContents()).toEqual(['Plans ⚑']);
    await search.fill('from:"bo"');
    await win.getByRole('button', { name: 'Save search' }).click();
    await win.getByLabel('Search name').fill('Bo');
    await win.getByLabel('Search name').press('Enter');
    await expect.poll(() => win.locator('.ow-mail__smart-name').allTextContents()).toEqual(['Unread', 'Flagged', 'Attachments', 'Today', 'Bo']);
    expect(JSON.parse((await d.storage('ow.settings.mailSavedSearches'))!)).toEqual([
      expect.objectContaining({ name: 'Bo', query: 'from:"bo"' }),
    ]);

    // Inbox and the other system mailboxes take no colour; the user's folders do.
    await win.locator('.ow-mail__folder', { hasText: 'Inbox' }).click({ button: 'right' });
    await expect.poll(() => d.page.getByRole('menuitem').allTextContents()).toEqual(['New subfolder in “INBOX”…']);
    await d.page.keyboard.press('Escape');
    await win.locator('.ow-mail__folder', { hasText: 'Work' }).click({ button: 'right' });
    await d.page.getByRole('menuitem', { name: 'Colour' }).hover();
    await d.page.getByRole('menuitemradio', { name: 'Green' }).click();
    await expect.poll(() => d.storage('ow.settings.mailFolderColors')).toBe('{"Work":"#30a46c"}');
    expect(await win.locator('.ow-mail__folder', { hasText: 'Work' }).locator('.ow-mail__folder-dot').evaluate((e) => getComputedStyle(e).backgroundColor)).toBe(
      'rgb(48, 164, 108)',
    );

    // The older single signature reads as the default one and goes on top of a new message.
    await win.getByRole('button', { name: 'New Message' }).click();
    const compose = win.getByTestId('mail-compose');
    expect(await compose.getByLabel('Message').inputValue()).toBe('\n\n-- \nAnn Lee\nACME');
    await compose.getByLabel('Message').fill('Hi Bo');
    await compose.getByRole('button', { name: 'Insert signature' }).click();
    await compose.getByRole('button', { name: 'Insert signature' }).click();
    expect(await compose.getByLabel('Message').inputValue()).toBe('Hi Bo\n\n-- \nAnn Lee\nACME\n');
    // Local mode keeps no drafts: no autosave, and a manual save says why.
    await compose.getByLabel('To', { exact: true }).fill('bo@y.test');
    await compose.getByRole('button', { name: 'Save draft' }).click();
    expect(await compose.getByRole('alert').textContent()).toBe('Saving drafts is not supported in local mode yet.');
    // Nothing keeps the text: closing asks first.
    await compose.getByLabel('Message').press('Escape');
    await d.page.getByTestId('mail-discard').getByRole('button', { name: 'Discard' }).click();
    await compose.waitFor({ state: 'detached' });

    await win.getByRole('button', { name: 'Signatures…' }).click();
    const dialog = win.getByTestId('mail-signatures');
    await dialog.getByRole('button', { name: '+ Add signature' }).click();
    await dialog.getByLabel('Signature name').nth(1).fill('Short');
    await dialog.getByLabel('Signature text').nth(1).fill('A.');
    await dialog.getByRole('radio').nth(1).check();
    await dialog.getByRole('button', { name: 'Save' }).click();
    await dialog.waitFor({ state: 'detached' });
    const saved = JSON.parse((await d.storage('ow.settings.mailSignatures'))!) as { signatures: { name: string; id: string }[]; defaultId: string; autoInsert: boolean };
    expect(saved.signatures.map((s) => s.name)).toEqual(['My signature', 'Short']);
    expect([saved.defaultId === saved.signatures[1]!.id, saved.autoInsert]).toEqual([true, true]);
    await d.close();
  });

  it('runs the rules when the Inbox opens; a runaway pattern is stopped and told once', async () => {
    const rules = [
      {
        id: 'rule-slow', name: 'Slow', enabled: true, order: 1, match: 'all',
        conditions: [{ field: 'subject', op: 'matches', value: '^(a+)+$' }], actions: [{ type: 'delete' }],
      },
      {
        id: 'rule-plans', name: 'Plans', enabled: true, order: 2, match: 'all',
        conditions: [{ field: 'from', op: 'endsWith', value: '@x.test>' }], actions: [{ type: 'moveTo', value: 'Work' }, { type: 'flag' }, { type: 'delete' }],
      },
    ];
    const d = await openDesktop(h, {
      storage: { 'ow.settings.mailRules': JSON.stringify(rules) },
      results: {
        native_read_config_file: { value: JSON.stringify(accounts) },
        native_secret_get: { value: 'pw' },
        native_imap_list_mailboxes: { value: [box('INBOX'), box('Trash'), box('Work')] },
        native_imap_list_messages: {
          value: [header('9', 'Plans', []), header('8', `${'a'.repeat(40)}!`, [], { name: 'Bo', email: 'bo@y.test' })],
        },
        native_imap_store_flags: { value: null },
        native_imap_move: { value: null },
      },
    });
    await openFromLauncher(d.page, 'mail');
    const win = windowOf(d.page, 'mail');
    const notice = win.getByTestId('mail-rules-notice');
    await expect.poll(() => notice.textContent(), { timeout: 10_000 }).toContain('Scanned 2, matched 1, moved 1, flagged 1.');
    expect(await notice.textContent()).toContain('Rule "Slow": the pattern "^(a+)+$" took too long and was stopped; it matches nothing.');
    expect(await d.callsOf('native_imap_store_flags')).toEqual([expect.objectContaining({ uids: ['9'], add: ['\\Flagged'] })]);
    expect(await d.callsOf('native_imap_move')).toEqual([expect.objectContaining({ uids: ['9'], dest: 'Work' })]);
    // The page stayed responsive while the pattern ran.
    const started = Date.now();
    await d.page.evaluate(() => new Promise((r) => requestAnimationFrame(r)));
    expect(Date.now() - started).toBeLessThan(1000);

    // Selecting the Inbox again reads nothing it has judged already; "Run rules now" goes through the list again.
    const lists = (await d.callsOf('native_imap_list_messages')).length;
    await win.locator('.ow-mail__folder', { hasText: 'Work' }).click();
    await win.locator('.ow-mail__folder', { hasText: 'Inbox' }).click();
    await expect.poll(async () => (await d.callsOf('native_imap_list_messages')).length).toBe(lists + 2);
    await win.getByRole('button', { name: 'Rules…' }).click();
    const editor = win.getByTestId('mail-rules');
    await expect.poll(() => editor.locator('.ow-mail__rule-summary').allTextContents()).toEqual([
      'If Subject matches (regex) "^(a+)+$" → delete',
      'If From ends with "@x.test>" → move to Work, flag, delete',
    ]);
    expect(await d.callsOf('native_imap_move')).toHaveLength(1);
    await editor.getByRole('button', { name: 'Run rules now' }).click();
    await expect.poll(() => editor.getByRole('status').textContent(), { timeout: 10_000 }).toBe('Scanned 2, matched 1, moved 1, flagged 1.');

    // A new rule is checked before it is taken.
    await editor.getByRole('button', { name: '+ New rule' }).click();
    await editor.getByLabel('Value').fill('bo@');
    await editor.getByRole('button', { name: 'Done' }).click();
    expect(await editor.getByRole('alert').textContent()).toBe('Choose a folder for "Move to folder".');
    await editor.getByLabel('Folder').selectOption('Trash');
    await editor.getByRole('button', { name: 'Done' }).click();
    await expect.poll(() => editor.getByText('Unsaved changes').count()).toBe(1);
    expect(await editor.getByRole('button', { name: 'Run rules now' }).isDisabled()).toBe(true);
    await editor.getByRole('button', { name: 'Save' }).click();
    await expect.poll(async () => (JSON.parse((await d.storage('ow.settings.mailRules'))!) as unknown[]).length).toBe(3);
    await d.close();
  });

  it('reads a dropped local drive file natively into an attachment, which local sending refuses', async () => {
    const d = await openDesktop(h, {
      results: {
        native_read_config_file: { value: JSON.stringify(accounts) },
        native_secret_get: { value: 'pw' },
        native_imap_list_mailboxes: { value: [box('INBOX')] },
        native_imap_list_messages: { value: [] },
        native_list_directory: { value: [{ name: 'a.txt', type: 'file', size: '3 B', modifiedEpochMs: 0 }] },
        native_read_binary_file: { value: [104, 105, 10] },
      },
    });
    await openFromLauncher(d.page, 'mail');
    const win = windowOf(d.page, 'mail');
    await win.getByRole('button', { name: 'New Message' }).click();
    const compose = win.getByTestId('mail-compose');
    await compose.evaluate((el) => {
      const data = new DataTransfer();
      data.setData('application/x-ow-drive-file', JSON.stringify({ source: 'local', path: '/home/me/a.txt', name: 'a.txt' }));
      el.dispatchEvent(new DragEvent('drop', { dataTransfer: data, bubbles: true, cancelable: true }));
    });
    await expect.poll(() => compose.locator('.ow-mail__chip').allTextContents()).toEqual(['☁︎ a.txt · 3 B✕']);
    expect(await d.callsOf('native_read_binary_file')).toEqual([{ path: '/home/me/a.txt' }]);
    await compose.getByLabel('To', { exact: true }).fill('bo@x.test');
    await compose.getByLabel('Subject').fill('File');
    await compose.getByRole('button', { name: 'Send' }).click();
    await expect.poll(() => compose.getByRole('alert').textContent()).toBe('Sending attachments is not supported in local mode yet.');
    expect(await d.callsOf('native_smtp_send')).toEqual([]);
    await d.close();
  });

  it('saves an attachment into the home Downloads folder under a free name', async () => {
    const part = { partId: '2', contentType: 'application/pdf', filename: '../plan.pdf', size: 3, disposition: 'attachment' };
    const d = await openDesktop(h, {
      results: {
        native_read_config_file: { value: JSON.stringify(accounts) },
        native_secret_get: { value: 'pw' },
        native_imap_list_mailboxes: { value: [box('INBOX')] },
        native_imap_list_messages: { value: [header('9', 'Plans', ['\\Seen'])] },
        native_imap_fetch_message: { value: { header: header('9', 'Plans', ['\\Seen']), text: 'See attached', html: null, raw: '', attachments: [part] } },
        native_imap_fetch_attachment: { value: [1, 2, 3] },
        native_list_directory: { value: [{ name: '.._plan.pdf', type: 'file', size: '1 B', modifiedEpochMs: 0 }] },
        native_write_binary_file: { value: null },
      },
      queues: { native_write_binary_file: [{ error: 'No space left on device' }] },
    });
    await openFromLauncher(d.page, 'mail');
    const win = windowOf(d.page, 'mail');
    await win.locator('.ow-mail__row', { hasText: 'Plans' }).click();
    const button = win.locator('.ow-mail__reader .ow-mail__chip');
    await expect.poll(() => button.textContent()).toBe('📎 ../plan.pdf');
    await button.click();
    await expect.poll(() => button.textContent()).toBe('Failed — retry');
    expect(await button.getAttribute('title')).toContain('No space left on device');
    await button.click();
    await expect.poll(() => button.textContent()).toBe('Saved → Downloads/.._plan (1).pdf');
    expect(await d.callsOf('native_list_directory')).toContainEqual({ path: '/home/tester/Downloads' });
    expect(await d.callsOf('native_write_binary_file')).toEqual([
      { path: '/home/tester/Downloads/.._plan (1).pdf', bytes: [1, 2, 3] },
      { path: '/home/tester/Downloads/.._plan (1).pdf', bytes: [1, 2, 3] },
    ]);
    await d.close();
  });

  /** An account that sends, with an empty Inbox and a Sent mailbox. */
  const sending = {
    native_read_config_file: { value: JSON.stringify(accounts) },
    native_secret_get: { value: 'pw' },
    native_imap_list_mailboxes: { value: [box('INBOX'), box('Sent', ['\\Sent'])] },
    native_imap_list_messages: { value: [] },
    native_smtp_send: { value: { raw: 'SENT RAW' } },
  };

  it('asks before discarding a written message, also after a failed send, and tells of a missing Sent copy', async () => {
    const d = await openDesktop(h, {
      results: { ...sending, native_imap_append: { error: 'IMAP connect to imap.x.test:993 failed: Connection refused' } },
      queues: { native_smtp_send: [{ error: 'SMTP authentication failed' }] },
    });
    await openFromLauncher(d.page, 'mail');
    const win = windowOf(d.page, 'mail');
    const compose = win.getByTestId('mail-compose');
    const discard = d.page.getByTestId('mail-discard');

    // Untouched, it closes at once.
    await win.getByRole('button', { name: 'New Message' }).click();
    await compose.getByRole('button', { name: 'Close' }).click();
    await compose.waitFor({ state: 'detached' });

    await win.getByRole('button', { name: 'New Message' }).click();
    await compose.getByLabel('To', { exact: true }).fill('bo@x.test');
    await compose.getByLabel('Subject').fill('Plans');
    await compose.getByRole('button', { name: 'Send' }).click();
    await expect.poll(() => compose.getByRole('alert').textContent()).toBe('SMTP authentication failed');
    // Escape asks; Cancel keeps the text.
    await compose.getByLabel('Subject').press('Escape');
    await discard.waitFor();
    await discard.getByRole('button', { name: 'Cancel' }).click();
    await discard.waitFor({ state: 'detached' });
    expect(await compose.getByLabel('Subject').inputValue()).toBe('Plans');

    // Sent the second time: the copy could not be filed, and the window says so.
    await compose.getByRole('button', { name: 'Send' }).click();
    await compose.waitFor({ state: 'detached' });
    await expect
      .poll(() => win.getByTestId('mail-rules-notice').textContent())
      .toContain('The message was sent, but no copy of it could be kept in Sent: Could not connect to the mail server imap.x.test:993 (connection refused).');

    // Written, then discarded on purpose.
    await win.getByRole('button', { name: 'New Message' }).click();
    await compose.getByLabel('Message').fill('Draft text');
    await compose.getByRole('button', { name: 'Close' }).click();
    await discard.getByRole('button', { name: 'Discard' }).click();
    await compose.waitFor({ state: 'detached' });
    expect(await d.callsOf('native_smtp_send')).toHaveLength(2);
    await d.close();
  });

  it('keeps a message opened right after a send open when the sent one, closed or discarded by hand, would have closed by itself', async () => {
    const d = await openDesktop(h, {
      clock: { time: Date.now() },
      results: { ...sending, native_imap_append: { value: null } },
    });
    await openFromLauncher(d.page, 'mail');
    const win = windowOf(d.page, 'mail');
    const compose = win.getByTestId('mail-compose');
    await win.getByRole('button', { name: 'New Message' }).click();
    await compose.getByLabel('To', { exact: true }).fill('bo@x.test');
    await compose.getByLabel('Subject').fill('Plans');
    // Time stands still from here: the sent dialog is closed by hand before its moment is over.
    await d.page.clock.pauseAt((await d.page.evaluate(() => Date.now())) + 1000);
    await compose.getByRole('button', { name: 'Send' }).click();
    await compose.getByText('✓ Sent').waitFor();
    await compose.getByRole('button', { name: 'Close' }).click();
    await compose.waitFor({ state: 'detached' });
    await win.getByRole('button', { name: 'New Message' }).click();
    await compose.getByLabel('Subject').fill('Next');
    await d.page.clock.runFor(2000);
    expect(await compose.count()).toBe(1);
    expect(await compose.getByLabel('Subject').inputValue()).toBe('Next');

    // Discarded while it is being sent: the send that ends afterwards closes nothing either.
    await d.page.evaluate(() => {
      const test = window.__ORLINDE_TEST__;
      test.handlers.native_smtp_send = () =>
        new Promise((resolve) => ((window as unknown as { release: () => void }).release = () => resolve({ raw: 'SENT RAW' })));
    });
    await compose.getByLabel('To', { exact: true }).fill('bo@x.test');
    await compose.getByRole('button', { name: 'Send' }).click();
    await expect.poll(() => d.callsOf('native_smtp_send')).toHaveLength(2);
    await compose.getByRole('button', { name: 'Close' }).click();
    await d.page.getByTestId('mail-discard').getByRole('button', { name: 'Discard' }).click();
    await compose.waitFor({ state: 'detached' });
    await d.page.evaluate(() => (window as unknown as { release: () => void }).release());
    await expect.poll(() => d.callsOf('native_imap_append')).toHaveLength(2);
    await win.getByRole('button', { name: 'New Message' }).click();
    await compose.getByLabel('Subject').fill('Later');
    await d.page.clock.runFor(2000);
    expect(await compose.count()).toBe(1);
    expect(await compose.getByLabel('Subject').inputValue()).toBe('Later');
    await d.close();
  });

  it('orders by date, moves by menu and by drag, says what a search and a failure mean', async () => {
    const dated = (uid: string, subject: string, date: string) => ({ ...header(uid, subject, ['\\Seen']), date });
    const remote = '<p>Hello</p><img src="https://tracker.example/p.png">';
    const d = await openDesktop(h, {
      results: {
        native_read_config_file: { value: JSON.stringify(accounts) },
        native_secret_get: { value: 'pw' },
        native_imap_list_mailboxes: { value: [box('INBOX'), box('Presentations'), box('Trash', ['\\Trash'])] },
        // Arrival order: the 40-day-old message came in last.
        native_imap_list_messages: {
          value: [
            dated('3', 'Old news', 'Sat, 24 Jan 2026 09:00:00 +0000'),
            dated('2', 'Newest', 'Tue, 3 Mar 2026 08:00:00 +0000'),
            dated('1', 'Middle', 'Mon, 2 Mar 2026 09:30:00 +0000'),
          ],
        },
        native_imap_fetch_message: { value: { header: dated('2', 'Newest', 'Tue, 3 Mar 2026 08:00:00 +0000'), text: null, html: remote, raw: '', attachments: [] } },
        native_imap_store_flags: { value: null },
        native_imap_move: { value: null },
      },
    });
    await openFromLauncher(d.page, 'mail');
    const win = windowOf(d.page, 'mail');
    await expect.poll(() => win.locator('.ow-mail__subject').allTextContents()).toEqual(['Newest', 'Middle', 'Old news']);

    // The remote-content line speaks of the message.
    await win.locator('.ow-mail__row', { hasText: 'Newest' }).click();
    await expect.poll(() => win.getByTestId('remote-content-banner').textContent()).toContain('Remote content in this message is blocked.');

    // One clear button in the search box; a search the headers cannot answer says so.
    const search = win.getByLabel('Search mail');
    await search.fill('has:attachment');
    await expect.poll(() => win.locator('.ow-mail__list-note').textContent()).toContain('headers only');
    expect(await win.locator('.ow-mail__search button[aria-label="Clear search"]').count()).toBe(1);
    await win.locator('.ow-mail__search button[aria-label="Clear search"]').click();
    await expect.poll(() => win.locator('.ow-mail__list-note').count()).toBe(0);

    // Move by the row menu, then by a drag onto the user folder.
    await win.locator('.ow-mail__row', { hasText: 'Middle' }).click({ button: 'right' });
    await d.page.getByRole('menuitem', { name: 'Move to' }).hover();
    await d.page.getByRole('menuitem', { name: 'Presentations' }).click();
    await expect.poll(() => d.callsOf('native_imap_move')).toEqual([expect.objectContaining({ mailbox: 'INBOX', uids: ['1'], dest: 'Presentations' })]);
    await expect.poll(() => win.locator('.ow-mail__subject').allTextContents()).toEqual(['Newest', 'Old news']);
    await win.locator('.ow-mail__row', { hasText: 'Old news' }).dragTo(win.locator('.ow-mail__folder', { hasText: 'Presentations' }));
    await expect.poll(async () => ((await d.callsOf('native_imap_move')) as Array<{ uids: string[] }>).map((c) => c.uids)).toEqual([['1'], ['3']]);
    // The Trash is no user folder: a drop there does nothing.
    await win.locator('.ow-mail__row', { hasText: 'Newest' }).dragTo(win.locator('.ow-mail__folder', { hasText: 'Trash' }));

    // A server that cannot be reached reads as a desktop program says it, with no "No messages" under it.
    await d.setResult('native_imap_list_messages', { error: 'IMAP connect to localhost:49181 failed: Connection refused (os error 111)' });
    await win.getByRole('button', { name: 'Refresh' }).click();
    await expect
      .poll(() => win.locator('.ow-mail__list .ow-mail__error').textContent())
      .toBe("Could not connect to the mail server localhost:49181 (connection refused). Check that you are online and that the account's server in Settings → Accounts is right.");
    expect(await win.locator('.ow-mail__list .ow-mail__empty').count()).toBe(0);
    expect(((await d.callsOf('native_imap_move')) as unknown[]).length).toBe(2);
    await d.close();
  });
});
