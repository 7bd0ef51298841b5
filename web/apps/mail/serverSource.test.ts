import { describe, expect, it } from 'vitest';
import { BackendNotConnectedError } from '../../shell/server/serverClient';
import { createServerMailSource, detailFromServer, mailboxFromServer, summaryFromServer } from './serverSource';

describe('server mailboxes', () => {
  it.each([
    ['a full record', { id: 'i', name: 'INBOX', path: 'INBOX', delimiter: '/', role: 'inbox', selectable: true, total: 3, unread: 1, uidValidity: 9 }, { id: 'i', name: 'INBOX', path: 'INBOX', delimiter: '/', role: 'inbox', selectable: true, total: 3, unread: 1, uidValidity: 9 }],
    ['a nested name shows its last segment', { id: 'p', name: 'Projects/2026', path: 'Projects/2026', delimiter: '/' }, { id: 'p', name: '2026', path: 'Projects/2026', delimiter: '/', role: 'user', selectable: true }],
    ['no role: from the special-use attributes', { id: 'g', path: 'Gesendet', attributes: ['\\Sent'] }, { id: 'g', name: 'Gesendet', path: 'Gesendet', role: 'sent', selectable: true }],
    ['an unknown role is worked out again, never taken', { id: 'x', path: 'Presentations', role: 'weird' }, { id: 'x', name: 'Presentations', path: 'Presentations', role: 'user', selectable: true }],
    ['not selectable', { id: 'n', path: 'Top', selectable: false }, { id: 'n', name: 'Top', path: 'Top', role: 'user', selectable: false }],
  ])('%s', (_name, input, expected) => {
    expect(mailboxFromServer(input)).toEqual(expected);
  });

  it('drops records without an id', () => {
    expect([null, 'INBOX', { path: 'INBOX' }].map(mailboxFromServer)).toEqual([null, null, null]);
  });
});

describe('server messages', () => {
  it('reads a row, numbers and bare addresses included, and drops \\Recent', () => {
    const row = summaryFromServer(
      { uid: 41, from: 'ann@x.test', to: [{ name: 'Me', email: 'me@x.test' }], cc: [], subject: 'Hi', date: 'not a date', flags: ['\\Seen', '\\Recent'], keywords: ['urgent', 7], snippet: 'Hello', replyTo: [{ email: 'list@x.test' }], references: ['<a@x>'] },
      'inbox',
    );
    expect(row).toEqual({
      uid: '41',
      mailboxId: 'inbox',
      messageId: null,
      inReplyTo: null,
      from: { name: '', email: 'ann@x.test' },
      to: [{ name: 'Me', email: 'me@x.test' }],
      subject: 'Hi',
      date: 'not a date',
      size: 0,
      flags: ['\\Seen'],
      keywords: ['urgent'],
      hasAttachments: false,
      hasImip: false,
      snippet: 'Hello',
      references: ['<a@x>'],
      replyTo: [{ name: '', email: 'list@x.test' }],
    });
    expect(summaryFromServer({ subject: 'no uid' }, 'inbox')).toBeNull();
  });

  it('reads a full message with its parts and invitation', () => {
    const detail = detailFromServer(
      {
        uid: '5',
        body: { text: 'Line one\n\n  two', html: '' },
        parts: [{ partId: '2', contentType: 'text/calendar', filename: 'invite.ics', size: 10, disposition: 'ATTACHMENT' }, { contentType: 'x/no-id' }],
        imip: { method: 'request', summary: 'Sync', dtstart: '2026-03-02', ics: 'BEGIN:VCALENDAR', organizer: { name: 'Bo', email: 'bo@x.test' } },
      },
      'inbox',
    );
    expect(detail).toMatchObject({
      body: { text: 'Line one\n\n  two', html: null },
      parts: [{ partId: '2', contentType: 'text/calendar', filename: 'invite.ics', size: 10, disposition: 'attachment' }],
      snippet: 'Line one two',
      imip: { method: 'REQUEST', summary: 'Sync', dtstart: '2026-03-02', dtend: '', organizer: { name: 'Bo', email: 'bo@x.test' }, ics: 'BEGIN:VCALENDAR' },
    });
    // An invitation without its text cannot be answered: no card.
    expect(detailFromServer({ uid: '6', imip: { method: 'REQUEST' } }, 'inbox')).not.toHaveProperty('imip');
  });
});

type Call = { url: string; init: RequestInit };

function fakeServer(reply: (call: Call) => Response) {
  const calls: Call[] = [];
  const source = createServerMailSource({
    token: () => 'tok',
    fetch: (async (url: string, init: RequestInit) => {
      const call = { url, init };
      calls.push(call);
      return reply(call);
    }) as typeof fetch,
  });
  return { calls, source };
}

describe('server requests', () => {
  it('encodes every id in the path and sends JSON with the token', async () => {
    const { calls, source } = fakeServer(() => new Response(null, { status: 204 }));
    await source.moveMessages('Projects/2026 ü', ['1/2'], 'trash');
    await source.renameMailbox('a b', 'a/c');
    await source.deleteMailbox('x?y');
    expect(calls.map((c) => [c.init.method, c.url, c.init.body ?? null])).toEqual([
      ['POST', '/api/mail/mailboxes/Projects%2F2026%20%C3%BC/move', '{"uids":["1/2"],"destMailboxId":"trash"}'],
      ['PATCH', '/api/mail/mailboxes/a%20b', '{"name":"a/c"}'],
      ['DELETE', '/api/mail/mailboxes/x%3Fy', null],
    ]);
    expect(calls[0]!.init.headers).toEqual({ authorization: 'Bearer tok', 'content-type': 'application/json' });
    expect(calls[2]!.init.headers).toEqual({ authorization: 'Bearer tok' });
  });

  it.each([
    ['backend not connected', 401, '{"error":"backend_not_connected"}', 'json', BackendNotConnectedError.name, 'backend_not_connected'],
    ['another 401 carries its JSON', 401, '{"error":"expired"}', 'json', 'Error', 'mail request failed (401): {"error":"expired"}'],
    ['a server error carries its text', 500, 'boom', 'json', 'Error', 'mail request failed (500): boom'],
    ['a download turns 401 into unauthorized', 401, '{"error":"backend_not_connected"}', 'source', 'Error', 'mail request failed (401): unauthorized'],
    ['a failed download carries its text', 404, 'gone', 'bytes', 'Error', 'mail request failed (404): gone'],
  ])('%s', async (_name, status, body, kind, errorName, text) => {
    const { source } = fakeServer(() => new Response(body, { status }));
    const work = kind === 'json' ? source.listMailboxes() : kind === 'source' ? source.getSource('i', '1') : source.getAttachment('i', '1', '2');
    const error = await work.then(
      () => null,
      (e: unknown) => e as Error,
    );
    expect([error?.name, error?.message]).toEqual([errorName, text]);
  });

  it('sends local files as a form beside the message, and a plain message as JSON', async () => {
    const { calls, source } = fakeServer(() => new Response('{}', { status: 200 }));
    const message = { from: { name: 'Me', email: 'me@x.test' }, to: [{ name: '', email: 'a@x.test' }], cc: [], bcc: [], subject: 'S', textBody: 'B' };
    await source.sendMessage(message, []);
    await source.saveDraft(message, [new File(['abc'], 'notes.txt', { type: 'text/plain' })]);
    expect(calls[0]!.url).toBe('/api/mail/send');
    expect(JSON.parse(calls[0]!.init.body as string)).toEqual(message);
    expect(calls[1]!.url).toBe('/api/mail/drafts');
    const form = calls[1]!.init.body as FormData;
    expect(JSON.parse(form.get('message') as string)).toEqual(message);
    expect((form.getAll('file') as File[]).map((f) => f.name)).toEqual(['notes.txt']);
    expect(calls[1]!.init.headers).toEqual({ authorization: 'Bearer tok' });
  });

  it('lists a mailbox newest first, from a bare array or an object holding the rows', async () => {
    const replies = ['[{"uid":"1"}]', '{"messages":[{"uid":"2"},{"nouid":true}],"total":2}'];
    const { calls, source } = fakeServer(() => new Response(replies.shift()!, { status: 200 }));
    expect((await source.listMessages('inbox', 200)).map((m) => m.uid)).toEqual(['1']);
    expect((await source.listMessages('inbox')).map((m) => m.uid)).toEqual(['2']);
    expect(calls[0]!.url).toBe('/api/mail/mailboxes/inbox/messages?limit=200&sort=date&direction=desc');
  });
});
