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
    expect(send?.message).toMatchObject({ fromEmail: 'me@x.test', subject: 'Re: Plans', inReplyTo: '<m9@x.test>' });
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
});
