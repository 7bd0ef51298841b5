// The Mail app in a plain browser against the workspace server stand-in:
// mailboxes, listing, reading once, flags, moves, sending, drafts, tags and
// the server's own dialogs, and the failure texts of the mail interface.
import { beforeEach, describe, expect, it } from 'vitest';
import { openDesktop, openFromLauncher, withHarnessAndBackend, windowOf, type Harness } from './harness';
import type { TestServer } from './testServer';

let h: Harness;
let server: TestServer;

withHarnessAndBackend((harness, backend) => {
  h = harness;
  server = backend;
});

const SESSION = {
  token: 'tok-1',
  user: { id: 'u1', username: 'me', displayName: 'Me Myself', email: 'me@corp.test', roles: ['user'] },
};

const MAILBOXES = [
  { id: 'Projects/2026', name: '2026', path: 'Projects/2026', delimiter: '/', role: 'user', selectable: true, total: 0, unread: 0 },
  { id: 'trash', name: 'Trash', path: 'Trash', delimiter: '/', role: 'trash', selectable: true, total: 0, unread: 0 },
  { id: 'inbox', name: 'INBOX', path: 'INBOX', delimiter: '/', role: 'inbox', selectable: true, total: 2, unread: 1, uidValidity: 7 },
  { id: 'Projects', name: 'Projects', path: 'Projects', delimiter: '/', role: 'user', selectable: true, total: 0, unread: 0 },
  { id: 'sent', name: 'Sent', path: 'Sent', delimiter: '/', role: 'sent', selectable: true, total: 0, unread: 0 },
];

const row = (uid: string, subject: string, flags: string[], extra: object = {}) => ({
  uid,
  messageId: `<m${uid}@corp.test>`,
  inReplyTo: null,
  from: { name: 'Ann Lee', email: 'ann@corp.test' },
  to: [{ name: 'Me Myself', email: 'me@corp.test' }],
  subject,
  date: '2026-03-02T09:30:00.000Z',
  size: 1200,
  flags,
  keywords: [],
  hasAttachments: false,
  hasImip: false,
  snippet: `About ${subject}`,
  ...extra,
});

function serve() {
  server.requests.length = 0;
  server.on('GET', '/api/preferences', { body: {} });
  server.on('GET', '/api/mail/mailboxes', { body: MAILBOXES });
  server.on('GET', '/api/mail/tags', { body: [{ id: 't1', keyword: 'urgent', displayName: 'Urgent', color: '#e5484d' }] });
  server.on('GET', '/api/mail/vacation', { status: 404, body: { error: 'not found' } });
  server.on('GET', '/api/mail/rules', { status: 404, body: { error: 'not found' } });
  server.on('GET', '/api/mail/mailboxes/:id/messages', (_req, p) => ({
    body: p.id === 'inbox' ? { messages: [row('41', 'Plans', [], { keywords: ['urgent', 'x-other'] }), row('40', 'Older', ['\\Seen'])], total: 2 } : { messages: [] },
  }));
  server.on('GET', '/api/mail/mailboxes/:id/messages/:uid', (_req, p) => ({
    body: {
      ...(p.uid === '41' ? row('41', 'Plans', [], { keywords: ['urgent', 'x-other'] }) : row(p.uid!, 'Older', ['\\Seen'])),
      body: { text: 'Shall we?', html: p.uid === '41' ? '<p id="greeting">Shall <b>we</b>?</p><script>parent.document.title="owned"</script>' : null },
      parts: [],
    },
  }));
  server.on('GET', '/api/mail/mailboxes/:id/messages/:uid/source', { body: 'Subject: Plans\r\n\r\nShall we?' });
  for (const op of ['flags', 'keywords', 'move']) server.on('POST', `/api/mail/mailboxes/:id/${op}`, { status: 204 });
  server.on('POST', '/api/mail/send', { status: 202, body: { ok: true } });
  server.on('POST', '/api/mail/drafts', { body: { ok: true } });
  // No push unless a test serves a stream (routes registered later win).
  server.on('GET', '/api/mail/mailboxes/:id/events', { status: 501 });
  server.on('GET', '/api/mail/events', { status: 501 });
}

const requestsTo = (method: string, path: string) => server.requests.filter((r) => r.method === method && r.path === path);

async function openMail(storage: Record<string, string> = {}) {
  const d = await openDesktop(h, { browser: true, storage: { 'orlinde-workspace-auth-session': JSON.stringify(SESSION), ...storage } });
  await openFromLauncher(d.page, 'mail');
  return { d, win: windowOf(d.page, 'mail') };
}

describe('mail in server mode', () => {
  beforeEach(serve);

  it('lists the tree and the Inbox, reads a message once, flags, tags and moves it', async () => {
    const { d, win } = await openMail();
    await expect.poll(() => win.locator('.ow-mail__folder-name').allTextContents()).toEqual(['Inbox', 'Sent', 'Trash', 'Projects', '2026']);
    await expect.poll(() => win.locator('.ow-mail__row').count()).toBe(2);
    expect(await win.locator('.ow-mail__list-head').textContent()).toBe('2 messages');
    expect(await win.locator('.ow-mail__folder.is-selected .ow-mail__count').textContent()).toBe('1');
    const listing = requestsTo('GET', '/api/mail/mailboxes/inbox/messages')[0]!;
    expect(Object.fromEntries(listing.query)).toEqual({ limit: '200', sort: 'date', direction: 'desc' });
    expect(listing.headers.authorization).toBe('Bearer tok-1');
    // Registered tags show their name; others the keyword itself.
    expect(await win.locator('.ow-mail__row', { hasText: 'Plans' }).locator('.ow-mail__tag').allTextContents()).toEqual(['Urgent', 'x-other']);

    const plans = win.locator('.ow-mail__row', { hasText: 'Plans' });
    await plans.click();
    await expect.poll(() => win.locator('.ow-mail__reader-subject').textContent()).toBe('Plans');
    await plans.click();
    await expect.poll(() => win.locator('.ow-mail__row.is-unread').count()).toBe(0);
    expect(requestsTo('GET', '/api/mail/mailboxes/inbox/messages/41')[0]!.query.get('parts')).toBe('full');
    const seen = requestsTo('POST', '/api/mail/mailboxes/inbox/flags');
    expect(seen.map((r) => r.json())).toEqual([{ uids: ['41'], add: ['\\Seen'], remove: [] }]);
    expect(await win.locator('.ow-mail__folder.is-selected .ow-mail__count').count()).toBe(0);
    // The HTML body goes through the shared frame; its script never runs.
    const frame = win.frameLocator('[data-testid=untrusted-frame]');
    await expect.poll(() => frame.locator('#greeting').textContent()).toBe('Shall we?');
    expect(await d.page.title()).not.toBe('owned');

    await win.getByRole('button', { name: 'Flag', exact: true }).click();
    await expect.poll(() => requestsTo('POST', '/api/mail/mailboxes/inbox/flags').length).toBe(2);
    expect(requestsTo('POST', '/api/mail/mailboxes/inbox/flags')[1]!.json()).toEqual({ uids: ['41'], add: ['\\Flagged'], remove: [] });
    await expect.poll(() => win.getByRole('button', { name: 'Unflag' }).count()).toBe(1);

    // The tag menu removes a present keyword.
    await win.getByRole('button', { name: 'Tag', exact: true }).click();
    await d.page.getByRole('menuitemradio', { name: /Urgent/ }).click();
    await expect.poll(() => requestsTo('POST', '/api/mail/mailboxes/inbox/keywords').map((r) => r.json())).toEqual([
      { uids: ['41'], add: [], remove: ['urgent'] },
    ]);
    await expect.poll(() => plans.locator('.ow-mail__tag').allTextContents()).toEqual(['x-other']);

    // A search goes to the server; what it cannot judge is checked here.
    server.on('POST', '/api/mail/mailboxes/inbox/search/headers', { body: [row('40', 'Older', ['\\Seen'], { hasAttachments: true }), row('39', 'Oldest', ['\\Seen'])] });
    await win.getByLabel('Search mail').fill('from:"Ann Lee" has:attachment');
    await expect.poll(() => win.locator('.ow-mail__row .ow-mail__subject').allTextContents()).toEqual(['Older 📎']);
    expect(requestsTo('POST', '/api/mail/mailboxes/inbox/search/headers').map((r) => r.json())).toEqual([{ from: 'Ann Lee', hasAttachments: true }]);
    await win.getByLabel('Clear search').click();
    await expect.poll(() => win.locator('.ow-mail__row').count()).toBe(2);

    await win.getByRole('button', { name: 'Delete', exact: true }).click();
    await expect.poll(() => requestsTo('POST', '/api/mail/mailboxes/inbox/move').map((r) => r.json())).toEqual([
      { uids: ['41'], destMailboxId: 'trash' },
    ]);
    await expect.poll(() => win.locator('.ow-mail__row').count()).toBe(1);
    await d.close();
  });

  it('filters by a tag through the server search; the empty list names the search or the tag', async () => {
    const { d, win } = await openMail();
    await expect.poll(() => win.locator('.ow-mail__row').count()).toBe(2);
    server.on('POST', '/api/mail/mailboxes/:id/search/headers', (req, p) => ({
      body: p.id === 'inbox' && (req.json() as { keywordsAny?: string[] }).keywordsAny?.includes('urgent') ? [row('41', 'Plans', [], { keywords: ['urgent'] })] : [],
    }));
    await win.getByRole('list', { name: 'Tags' }).getByRole('button', { name: 'Urgent' }).click();
    await expect.poll(() => win.locator('.ow-mail__row .ow-mail__subject').allTextContents()).toEqual(['Plans']);
    expect(await win.locator('.ow-mail__title').textContent()).toBe('Inbox — Urgent');
    expect(requestsTo('POST', '/api/mail/mailboxes/inbox/search/headers').map((r) => r.json())).toEqual([{ keywordsAny: ['urgent'] }]);

    await win.locator('.ow-mail__folder', { hasText: 'Sent' }).click();
    await expect.poll(() => win.locator('.ow-mail__empty').first().textContent()).toBe('No messages tagged "Urgent" in Sent');
    await win.getByLabel('Search mail').fill('subject:"no such"');
    await expect.poll(() => win.locator('.ow-mail__empty').first().textContent()).toBe('No matches for "subject:"no such""');
    await win.getByRole('button', { name: 'Clear filter' }).click();
    await expect.poll(() => win.locator('.ow-mail__title').textContent()).toBe('Sent');
    await expect.poll(() => win.locator('.ow-mail__empty').first().textContent()).toBe('No messages');
    await d.close();
  });

  it('draws only the rows near the viewport of a long list, and keeps the keyboard selection in view', async () => {
    const many = Array.from({ length: 200 }, (_, i) => row(String(1000 - i), `Message ${i}`, ['\\Seen']));
    server.on('GET', '/api/mail/mailboxes/:id/messages', (_req, p) => ({ body: p.id === 'Projects' ? { messages: many, total: 200 } : { messages: [] } }));
    const { d, win } = await openMail();
    await win.locator('.ow-mail__folder', { hasText: 'Projects' }).click();
    const rows = win.locator('.ow-mail__row');
    await expect.poll(() => rows.first().textContent()).toContain('Message 0');
    const drawn = await rows.count();
    expect(drawn).toBeGreaterThan(5);
    expect(drawn).toBeLessThan(60);
    expect(await rows.first().getAttribute('aria-setsize')).toBe('200');
    const list = win.getByRole('listbox', { name: 'Message list' });
    await list.evaluate((el) => (el.scrollTop = el.scrollHeight));
    await expect.poll(() => rows.last().textContent()).toContain('Message 199');
    expect(await rows.last().getAttribute('aria-posinset')).toBe('200');

    await list.evaluate((el) => (el.scrollTop = 0));
    await rows.first().click();
    for (let i = 0; i < 30; i += 1) await d.page.keyboard.press('j');
    await expect.poll(() => win.locator('.ow-mail__row.is-selected').textContent()).toContain('Message 30');
    expect(await win.locator('.ow-mail__row.is-selected').isVisible()).toBe(true);
    const box = await win.locator('.ow-mail__row.is-selected').boundingBox();
    const frame = await list.boundingBox();
    expect(box!.y + box!.height).toBeLessThanOrEqual(frame!.y + frame!.height + 1);
    await d.close();
  });

  it('sends as the signed-in user and autosaves a draft', async () => {
    const { d, win } = await openMail();
    await expect.poll(() => win.locator('.ow-mail__row').count()).toBe(2);
    await win.getByRole('button', { name: 'New Message' }).click();
    const compose = win.getByTestId('mail-compose');
    expect(await compose.locator('.ow-mail__identity').textContent()).toBe('Me Myself <me@corp.test>');
    expect(await compose.locator('.ow-mail__hint').textContent()).toBe('Drafts autosave every 3s');
    await compose.getByLabel('To', { exact: true }).fill('"Doe, Jane" <Jane@X.test>; bo@x.test');
    await compose.getByLabel('Subject').fill('  Hello  ');
    await compose.getByLabel('Message').fill('Body text');
    await expect.poll(() => requestsTo('POST', '/api/mail/drafts').length, { timeout: 8000 }).toBe(1);
    await expect.poll(() => compose.locator('.ow-mail__hint').textContent()).toMatch(/^Draft saved \d\d:\d\d/);
    await compose.getByRole('button', { name: 'Send' }).click();
    await compose.waitFor({ state: 'detached' });
    const sent = requestsTo('POST', '/api/mail/send');
    expect(sent).toHaveLength(1);
    expect(sent[0]!.headers['content-type']).toBe('application/json');
    expect(sent[0]!.json()).toMatchObject({
      from: { name: 'Me Myself', email: 'me@corp.test' },
      to: [
        { name: 'Doe, Jane', email: 'jane@x.test' },
        { name: '', email: 'bo@x.test' },
      ],
      subject: 'Hello',
      textBody: 'Body text',
    });
    await d.close();
  });

  it('attaches workspace files from a Files drag and the picker, by path, refusing folders', async () => {
    server.on('GET', '/api/files/:path', (_req, { path }) =>
      path === '/home/user'
        ? { body: { kind: 'folder', entries: [{ name: 'docs', kind: 'folder' }, { name: 'notes.md', kind: 'file', size: 500 }] } }
        : path === '/home/user/docs'
          ? { body: { kind: 'folder', entries: [{ name: 'plan.pdf', kind: 'file', size: 2048 }, { name: 'sub', kind: 'folder' }] } }
          : { status: 404, body: 'no such file' },
    );
    const { d, win } = await openMail();
    await expect.poll(() => win.locator('.ow-mail__row').count()).toBe(2);
    await win.getByRole('button', { name: 'New Message' }).click();
    const compose = win.getByTestId('mail-compose');
    const drop = (paths: string[]) =>
      compose.evaluate((el, list) => {
        const data = new DataTransfer();
        data.setData('application/x-orlinde-file-drag', JSON.stringify({ paths: list, fromFolder: '/home/user/docs' }));
        el.dispatchEvent(new DragEvent('drop', { dataTransfer: data, bubbles: true, cancelable: true }));
      }, paths);
    await drop(['/home/user/docs/plan.pdf', '/home/user/docs/sub']);
    const chips = compose.locator('.ow-mail__chip');
    await expect.poll(() => compose.getByRole('alert').textContent()).toBe("Can't attach folders (sub). Pick or drop a file instead.");
    expect(await chips.allTextContents()).toEqual(['☁︎ plan.pdf · 2.0 KB✕']);
    await drop(['/home/user/docs/plan.pdf']);

    await compose.getByRole('button', { name: 'From workspace…' }).click();
    const picker = d.page.getByRole('dialog', { name: 'Attach from workspace' });
    await picker.locator('[data-name="notes.md"]').dblclick();
    await picker.waitFor({ state: 'detached' });
    await expect.poll(() => chips.allTextContents()).toEqual(['☁︎ plan.pdf · 2.0 KB✕', '☁︎ notes.md · 500 B✕']);

    await compose.getByLabel('To', { exact: true }).fill('bo@x.test');
    await compose.getByLabel('Subject').fill('Files');
    await compose.getByRole('button', { name: 'Send' }).click();
    await compose.waitFor({ state: 'detached' });
    const sent = requestsTo('POST', '/api/mail/send');
    expect(sent[0]!.headers['content-type']).toBe('application/json');
    expect((sent[0]!.json() as { attachments: unknown }).attachments).toEqual([
      { filename: 'plan.pdf', contentType: 'application/pdf', url: '/home/user/docs/plan.pdf' },
      { filename: 'notes.md', contentType: 'text/markdown', url: '/home/user/notes.md' },
    ]);
    await d.close();
  });

  it('answers an invitation into the default writable calendar, and removes a cancelled one from each', async () => {
    const ics = 'BEGIN:VCALENDAR\r\nMETHOD:REQUEST\r\nBEGIN:VEVENT\r\nUID:ev-1@corp.test\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n';
    const imip = (method: string) => ({
      method,
      summary: 'Kick-off',
      dtstart: '2026-03-05',
      dtend: '2026-03-06',
      location: 'Room 4',
      organizer: { name: 'Ann Lee', email: 'ann@corp.test' },
      uid: 'ev-1@corp.test',
      ics,
    });
    server.on('GET', '/api/mail/mailboxes/:id/messages', {
      body: { messages: [row('51', 'Invitation', ['\\Seen'], { hasImip: true }), row('50', 'Cancelled', ['\\Seen'], { hasImip: true })], total: 2 },
    });
    server.on('GET', '/api/mail/mailboxes/:id/messages/:uid', (_req, p) => ({
      body: { ...row(p.uid!, 'Invite', ['\\Seen']), body: { text: 'Join us', html: null }, parts: [], imip: imip(p.uid === '51' ? 'REQUEST' : 'CANCEL') },
    }));
    server.on('GET', '/api/calendars', {
      body: [
        { id: 'work', name: 'Work', readOnly: false, source: 'local' },
        { id: 'feed', name: 'Holidays', readOnly: true, source: 'subscribed' },
        { id: 'mine', name: 'My Personal', readOnly: false, source: 'local' },
        { id: 'shared', name: 'Shared', readOnly: true, source: 'local' },
      ],
    });
    server.on('POST', '/api/calendars/:id/import', { body: { status: 'created', event: null } });
    server.on('DELETE', '/api/calendars/:id/events/:uid', (_req, p) => (p.id === 'work' ? { status: 500, body: 'boom' } : { status: 204 }));
    const { d, win } = await openMail({ 'orlinde-workspace-dock-apps-v1': JSON.stringify(['mail', 'calendar']) });

    await expect.poll(() => win.locator('.ow-mail__subject').allTextContents()).toEqual(['Invitation 📅', 'Cancelled 📅']);
    await win.locator('.ow-mail__row', { hasText: 'Invitation' }).click();
    const card = win.getByTestId('mail-invite');
    await expect.poll(() => card.locator('h3').textContent()).toBe('Meeting invite');
    expect(await card.locator('dd').allTextContents()).toEqual(['2026-03-05', '2026-03-06', 'Room 4', 'Ann Lee <ann@corp.test>']);
    const calendar = card.getByLabel('Calendar');
    await expect.poll(() => calendar.inputValue()).toBe('mine');
    expect(await calendar.locator('option').allTextContents()).toEqual(['Work', 'My Personal']);
    expect(await card.getByRole('button').allTextContents()).toEqual(['Accept', 'Maybe', 'Decline', 'Add (no RSVP)']);
    await card.getByRole('button', { name: 'Accept' }).click();
    await expect.poll(() => card.getByRole('status').textContent()).toBe('Accepted');
    expect(requestsTo('POST', '/api/calendars/mine/import').map((r) => r.json())).toEqual([{ ics, partstat: 'accepted', userEmail: 'me@corp.test' }]);

    await win.locator('.ow-mail__row', { hasText: 'Cancelled' }).click();
    await expect.poll(() => card.locator('h3').textContent()).toBe('Cancellation');
    await card.getByRole('button', { name: 'Remove from Calendar' }).click();
    // A calendar that fails to delete does not stop the others.
    await expect.poll(() => card.getByRole('status').textContent()).toBe('Removed from Calendar');
    expect(server.requests.filter((r) => r.method === 'DELETE').map((r) => r.path).sort()).toEqual([
      '/api/calendars/mine/events/ev-1%40corp.test',
      '/api/calendars/work/events/ev-1%40corp.test',
    ]);

    // The open invitation dragged onto the Calendar's dock icon goes there as the invitation, not as a new event.
    await win.locator('.ow-mail__row', { hasText: 'Cancelled' }).dragTo(d.page.getByTestId('dock-calendar'));
    const calendarApp = windowOf(d.page, 'calendar');
    const importing = calendarApp.getByRole('dialog', { name: 'Importing invite.ics' });
    await importing.waitFor();
    await importing.getByRole('button', { name: 'Import' }).click();
    await expect.poll(() => requestsTo('POST', '/api/calendars/mine/import').at(-1)?.json()).toEqual({ ics });
    expect(await calendarApp.getByTestId('event-editor').count()).toBe(0);
    await d.close();
  });

  it('summarises the open message and drafts a reply body with the AI client, only when the gateway answers and lists a model', async () => {
    const { d: without, win: plain } = await openMail();
    await plain.locator('.ow-mail__row', { hasText: 'Plans' }).click();
    await expect.poll(() => plain.locator('.ow-mail__reader-subject').textContent()).toBe('Plans');
    expect(await plain.getByRole('button', { name: /Summarize/ }).count()).toBe(0);
    await without.close();

    // Models listed but the gateway's health probe failing: still no AI.
    server.on('GET', '/api/ai/models', { body: { models: [{ modelId: 'm1', displayName: 'Model', source: 'company' }] } });
    const { d: unhealthy, win: sick } = await openMail();
    await sick.locator('.ow-mail__row', { hasText: 'Plans' }).click();
    await expect.poll(() => sick.locator('.ow-mail__reader-subject').textContent()).toBe('Plans');
    expect(await sick.getByRole('button', { name: /Summarize/ }).count()).toBe(0);
    await unhealthy.close();

    server.on('GET', '/api/ai/health', { body: { status: 'ok' } });
    const answers: object[] = [{ body: { content: ' They ask whether to go ahead. ' } }, { status: 500, body: { error: 'quota exceeded' } }, { body: { content: 'Yes, Friday works.' } }];
    server.on('POST', '/api/ai/chat', () => answers.shift() ?? { status: 500, body: {} });
    const { d, win } = await openMail();
    await win.locator('.ow-mail__row', { hasText: 'Plans' }).click();
    const summarize = win.getByRole('button', { name: '✨ Summarize' });
    await summarize.click();
    const summary = win.getByRole('region', { name: 'AI summary' });
    await expect.poll(() => summary.locator('p').textContent()).toBe('They ask whether to go ahead.');
    const chats = () => requestsTo('POST', '/api/ai/chat').map((r) => r.json() as { messages: { role: string; content: string }[]; appId: string });
    expect(chats()[0]!.appId).toBe('mail');
    expect(chats()[0]!.messages.at(-1)).toEqual({ role: 'user', content: 'Subject: Plans\n\nShall we?' });
    await summarize.click();
    await expect.poll(() => win.getByTestId('mail-ai-summary').getByRole('alert').textContent()).toBe('quota exceeded');

    await win.getByRole('button', { name: 'Reply', exact: true }).click();
    const compose = win.getByTestId('mail-compose');
    const before = await compose.getByLabel('Message').inputValue();
    await compose.getByRole('button', { name: '✨ Draft with AI' }).click();
    await compose.getByLabel('Pointers').fill('say yes, Friday');
    await compose.getByRole('button', { name: 'Generate' }).click();
    await expect.poll(() => compose.getByLabel('Message').inputValue()).toBe(`Yes, Friday works.\n\n${before}`);
    expect(chats()[2]!.messages).toEqual([
      {
        role: 'user',
        content:
          'Write the body of an email from these pointers. Output ONLY the email body — no subject line, no preamble, no code fences.\n\n' +
          'Pointers: say yes, Friday\n\nContext:\nSubject: Re: Plans\nRecipient: Ann Lee <ann@corp.test>\nThis is a reply to:\nShall we?',
      },
    ]);
    await d.close();
  });

  it('reaches the away reply, tags and server rules dialogs', async () => {
    const { d, win } = await openMail();
    await expect.poll(() => win.getByTestId('mail-away').textContent()).toBe('AwaySet up…');
    await win.getByRole('button', { name: 'Set up…' }).click();
    const away = win.getByRole('dialog', { name: 'Away / vacation auto-reply' });
    await expect.poll(() => away.textContent()).toContain('Automatic replies aren’t available on this server.');
    await away.getByRole('button', { name: 'Close' }).click();

    await win.getByRole('button', { name: 'Rules…' }).click();
    const rules = win.getByTestId('mail-rules');
    await expect.poll(() => rules.textContent()).toContain("Mail rules need server-side filtering, which isn't enabled on this server.");
    await rules.getByRole('button', { name: 'Close' }).click();

    server.on('POST', '/api/mail/tags', (req) => ({ body: { id: 't2', ...(req.json() as object) } }));
    // The tag manager opens from the reader's tag menu.
    await win.locator('.ow-mail__row', { hasText: 'Plans' }).click();
    await win.getByRole('button', { name: 'Tag', exact: true }).click();
    await d.page.getByRole('menuitem', { name: 'Manage tags…' }).click();
    const manager = win.getByRole('dialog', { name: 'Manage Mail Tags' });
    await manager.getByLabel('Keyword', { exact: true }).fill('follow up');
    await manager.getByLabel('Display name', { exact: true }).fill('Follow up');
    await manager.getByRole('button', { name: 'Create' }).click();
    await expect.poll(() => requestsTo('POST', '/api/mail/tags').map((r) => r.json())).toEqual([
      expect.objectContaining({ keyword: 'followup', displayName: 'Follow up' }),
    ]);
    await d.close();
  });

  it('applies live flag changes and mailbox counts from the event streams', async () => {
    const stream = (data: object) => ({ headers: { 'content-type': 'text/event-stream' }, body: `data: ${JSON.stringify(data)}\n\n` });
    server.on('GET', '/api/mail/mailboxes/inbox/events', stream({ type: 'flags-changed', uid: '40', flags: ['\\Seen', '\\Flagged'], keywords: ['urgent'] }));
    server.on('GET', '/api/mail/events', stream({ type: 'mailbox-counts-changed', mailboxId: 'sent', total: 4, unread: 3 }));
    const { d, win } = await openMail();
    const older = win.locator('.ow-mail__row', { hasText: 'Older' });
    await expect.poll(() => older.locator('[aria-label="Flagged"]').count()).toBe(1);
    await expect.poll(() => older.locator('.ow-mail__tag').allTextContents()).toEqual(['Urgent']);
    await expect.poll(() => win.locator('.ow-mail__folder', { hasText: 'Sent' }).locator('.ow-mail__count').textContent()).toBe('3');
    const asked = requestsTo('GET', '/api/mail/mailboxes/inbox/events')[0]!;
    expect([asked.query.get('access_token'), asked.headers.accept, asked.headers.authorization]).toEqual(['tok-1', 'text/event-stream', undefined]);
    await d.close();
  });

  it('shows the cached rows of a mailbox whose listing fails, and only for its UID validity', async () => {
    const { d, win } = await openMail();
    await expect.poll(() => win.locator('.ow-mail__row').count()).toBe(2);
    await win.locator('.ow-mail__folder', { hasText: 'Sent' }).click();
    await expect.poll(() => win.locator('.ow-mail__empty').first().textContent()).toBe('No messages');
    server.on('GET', '/api/mail/mailboxes/inbox/messages', { status: 503, body: 'down' });
    await win.locator('.ow-mail__folder', { hasText: 'Inbox' }).click();
    await expect.poll(() => win.locator('.ow-mail__error').textContent()).toBe('mail request failed (503): down');
    await expect.poll(() => win.locator('.ow-mail__row .ow-mail__subject').allTextContents()).toEqual(['Plans', 'Older']);

    // After the mailbox was recreated (a new UID validity) the cache is of no use.
    server.on('GET', '/api/mail/mailboxes', { body: MAILBOXES.map((m) => (m.id === 'inbox' ? { ...m, uidValidity: 8 } : m)) });
    await win.getByRole('button', { name: 'Refresh' }).click();
    await expect.poll(() => win.locator('.ow-mail__row').count()).toBe(0);
    expect(await win.locator('.ow-mail__error').textContent()).toBe('mail request failed (503): down');
    await d.close();
  });

  it('shows the failure texts of the mail interface', async () => {
    server.on('GET', '/api/mail/mailboxes', { status: 401, body: { error: 'backend_not_connected' } });
    const first = await openMail();
    await expect.poll(() => first.win.locator('.ow-mail__error').textContent()).toBe('Mail backend not connected. Sign in to connect.');
    await first.d.close();

    serve();
    server.on('GET', '/api/mail/mailboxes/:id/messages', { status: 500, body: 'boom' });
    const second = await openMail();
    await expect.poll(() => second.win.locator('.ow-mail__error').textContent()).toBe('mail request failed (500): boom');
    await second.d.close();
  });
});
