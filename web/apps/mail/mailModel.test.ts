import { describe, expect, it } from 'vitest';
import {
  attachmentLimitError,
  decodeModifiedUtf7,
  encodeModifiedUtf7,
  formatAddress,
  formatSize,
  forwardPrefill,
  forwardSubject,
  initials,
  mailboxFromNative,
  mailboxTree,
  newestFirst,
  parseAddressList,
  parseLocalMailboxId,
  renamedPath,
  replyAllCc,
  replyPrefill,
  listDate,
  replySubject,
  safeAttachmentName,
  summaryFromNative,
  uniqueFileName,
  untitledFolderName,
  type MessageDetail,
} from './mailModel';

const MiB = 1024 * 1024;

function detail(over: Partial<MessageDetail> = {}): MessageDetail {
  return {
    uid: '7',
    mailboxId: 'local:a:x',
    messageId: '<m1@x.test>',
    inReplyTo: null,
    from: { name: 'Ann', email: 'ann@x.test' },
    to: [{ name: '', email: 'me@x.test' }],
    subject: 'Plan',
    date: '2026-03-01T10:00:00.000Z',
    size: 1,
    flags: [],
    keywords: [],
    hasAttachments: false,
    hasImip: false,
    body: { text: 'one\ntwo', html: null },
    parts: [],
    snippet: '',
    ...over,
  };
}

describe('local mailboxes', () => {
  it.each([
    // [path, attributes, delimiter, role, display name]
    ['INBOX', ['\\HasNoChildren'], '/', 'inbox', 'INBOX'],
    ['Gesendet', ['\\Sent'], '/', 'sent', 'Gesendet'],
    ['Stuff', ['\\JUNK'], '.', 'junk', 'Stuff'],
    ['Sent', [], '/', 'sent', 'Sent'],
    ['INBOX.Sent Items', [], '.', 'sent', 'Sent Items'],
    ['Deleted Messages', [], '/', 'trash', 'Deleted Messages'],
    ['Spam', [], '/', 'junk', 'Spam'],
    ['Presentations', [], '/', 'user', 'Presentations'],
    ['Drafts for later', [], '/', 'user', 'Drafts for later'],
    ['Projects/Inbox', [], '/', 'user', 'Inbox'],
    ['Entw&APw-rfe', [], '/', 'user', 'Entwürfe'],
    ['a//b', [], '/', 'user', 'b'],
  ])('%s %j is %s', (path, attributes, delimiter, role, name) => {
    const box = mailboxFromNative('acc', { name: path, path, attributes, delimiter });
    expect(box.role).toBe(role);
    expect(box.name).toBe(name);
    expect(box.path).toBe(path);
    expect(parseLocalMailboxId(box.id)).toEqual({ accountId: 'acc', path });
  });

  it('is not selectable under \\Noselect or \\NonExistent in any case', () => {
    for (const attr of ['\\NoSelect', '\\noselect', '\\NonExistent']) {
      expect(mailboxFromNative('a', { name: 'x', path: 'x', attributes: [attr], delimiter: null }).selectable).toBe(false);
    }
  });

  it.each([
    ['Entwürfe', 'Entw&APw-rfe'],
    ['日本語', '&ZeVnLIqe-'],
    ['Tom & Jerry', 'Tom &- Jerry'],
    ['plain', 'plain'],
    ['📁 files', '&2D3cwQ- files'],
  ])('modified UTF-7: %s <-> %s', (text, wire) => {
    expect(encodeModifiedUtf7(text)).toBe(wire);
    expect(decodeModifiedUtf7(wire)).toBe(text);
  });

  it('orders the tree: system roles first, user folders by path segments with depth', () => {
    const boxes = ['Work/Sub', 'Work', 'Trash', 'INBOX', 'Sent', 'Work-old', 'Work/Sub/Deep', 'Alpha'].map((path) =>
      mailboxFromNative('a', { name: path, path, attributes: [], delimiter: '/' }),
    );
    const tree = mailboxTree(boxes);
    expect(tree.system.map((m) => m.path)).toEqual(['INBOX', 'Sent', 'Trash']);
    expect(tree.user.map((r) => [r.mailbox.path, r.depth])).toEqual([
      ['Alpha', 0],
      ['Work', 0],
      ['Work/Sub', 1],
      ['Work/Sub/Deep', 2],
      ['Work-old', 0],
    ]);
  });

  it('names new and renamed folders', () => {
    expect(untitledFolderName([], 5)).toBe('Untitled Folder');
    expect(untitledFolderName(['Untitled Folder', 'Untitled Folder 2'], 5)).toBe('Untitled Folder 3');
    const all = ['Untitled Folder', ...Array.from({ length: 998 }, (_, i) => `Untitled Folder ${i + 2}`)];
    expect(untitledFolderName(all, 1234)).toBe('Untitled Folder 1234');
    expect(renamedPath('Work/Old', '/', 'New')).toBe('Work/New');
    expect(renamedPath('Old', '/', 'New')).toBe('New');
  });
});

describe('message records', () => {
  it('keeps system flags, turns the rest except \\Recent into keywords, and reads dates', () => {
    const summary = summaryFromNative(
      {
        uid: '3',
        subject: 's',
        from: { name: null, email: 'a@x.test' },
        to: [],
        cc: [],
        date: 'Sun, 1 Mar 2026 10:00:00 +0000',
        messageId: null,
        inReplyTo: null,
        flags: ['\\Seen', '\\Recent', '$Label1', '\\Flagged'],
        size: 9,
      },
      'm',
    );
    expect(summary.flags).toEqual(['\\Seen', '\\Flagged']);
    expect(summary.keywords).toEqual(['$Label1']);
    expect(summary.date).toBe('2026-03-01T10:00:00.000Z');
    expect(summary.from).toEqual({ name: '', email: 'a@x.test' });
    expect('cc' in summary).toBe(false);
    expect(summaryFromNative({ ...summary, from: { name: null, email: '' }, cc: [], date: 'garbage' }, 'm').date).toBe('garbage');
  });
});

describe('addresses', () => {
  it.each([
    ['"Doe, Jane" <J@X.test>, bob@Y.test', [{ name: 'Doe, Jane', email: 'j@x.test' }, { name: '', email: 'bob@y.test' }]],
    ['a@x.test; ; b@x.test,', [{ name: '', email: 'a@x.test' }, { name: '', email: 'b@x.test' }]],
    ['Ann Lee <ann@x.test>', [{ name: 'Ann Lee', email: 'ann@x.test' }]],
    ['"Say \\"hi\\"; ok" <q@x.test>', [{ name: 'Say "hi"; ok', email: 'q@x.test' }]],
    ['', []],
  ])('%s', (text, list) => {
    expect(parseAddressList(text)).toEqual(list);
  });

  it('writes names that would split in quotes so they read back the same', () => {
    const list = [{ name: 'Doe, Jane', email: 'j@x.test' }, { name: 'Bob', email: 'b@x.test' }];
    expect(formatAddress(list[0]!)).toBe('"Doe, Jane" <j@x.test>');
    expect(parseAddressList(list.map(formatAddress).join(', '))).toEqual(list);
  });
});

describe('reply and forward', () => {
  it.each([
    ['Plan', 'Re: Plan', 'Fwd: Plan'],
    ['RE: Plan', 'Re: Plan', 'Fwd: Plan'],
    ['Re: Re: Plan', 'Re: Re: Plan', 'Fwd: Re: Plan'],
    ['fwd: Plan', 'Re: Plan', 'Fwd: Plan'],
    ['Rebuild', 'Re: Rebuild', 'Fwd: Rebuild'],
  ])('%s', (subject, reply, forward) => {
    expect(replySubject(subject)).toBe(reply);
    expect(forwardSubject(subject)).toBe(forward);
  });

  it('reply all copies every other address once, never the sender or the user', () => {
    const message = detail({
      from: { name: 'Ann', email: 'ANN@x.test' },
      to: [
        { name: '', email: 'me@x.test' },
        { name: 'Bo', email: 'bo@x.test' },
      ],
      cc: [
        { name: '', email: 'ann@x.test' },
        { name: '', email: 'BO@x.test' },
        { name: 'Cy', email: 'cy@x.test' },
      ],
    });
    expect(replyAllCc(message, 'Me@X.test').map((a) => a.email)).toEqual(['bo@x.test', 'cy@x.test']);
  });

  it('replies to Reply-To when present, quotes the body and threads', () => {
    const message = detail({ replyTo: [{ name: '', email: 'list@x.test' }], references: ['<r0@x.test>'] });
    const prefill = replyPrefill(message, false, null, () => 'DATE');
    expect(prefill.to).toEqual([{ name: '', email: 'list@x.test' }]);
    expect(prefill.body).toBe('\n\nOn DATE, Ann <ann@x.test> wrote:\n> one\n> two');
    expect(prefill.inReplyTo).toBe('<m1@x.test>');
    expect(prefill.references).toEqual(['<r0@x.test>', '<m1@x.test>']);
  });

  it('forward has no recipients and brings only real attachments', () => {
    const parts = [
      { partId: 'att-1', contentType: 'image/png', filename: 'a.png', size: 3, disposition: 'attachment' },
      { partId: 'att-2', contentType: 'image/gif', filename: null, size: 3, disposition: 'inline' },
    ];
    const prefill = forwardPrefill(detail({ parts }), () => 'DATE');
    expect(prefill.to).toEqual([]);
    expect(prefill.body.split('\n').slice(0, 8)).toEqual([
      '',
      '',
      '---------- Forwarded message ----------',
      'From: Ann <ann@x.test>',
      'Date: DATE',
      'Subject: Plan',
      'To: me@x.test',
      '',
    ]);
    expect(prefill.forwardFrom?.parts.map((p) => p.partId)).toEqual(['att-1']);
  });
});

describe('attachments', () => {
  it.each([
    [0, '0 B'],
    [1023, '1023 B'],
    [1024, '1.0 KB'],
    [10 * 1024 - 1, '10.0 KB'],
    [10 * 1024, '10 KB'],
    [MiB - 1, '1024 KB'],
    [MiB, '1.0 MB'],
    [10 * MiB, '10 MB'],
    [40 * MiB, '40 MB'],
  ])('size %i reads %s', (bytes, text) => {
    expect(formatSize(bytes)).toBe(text);
  });

  it('refuses only what passes 25 MiB', () => {
    expect(attachmentLimitError(0, 25 * MiB)).toBeNull();
    expect(attachmentLimitError(25 * MiB, 1)).toMatch(/limit \(this would be 25\.0 MB|limit \(this would be 25 MB/);
    expect(attachmentLimitError(20 * MiB, 20 * MiB)).toBe(
      'Attachments exceed the 25 MB per-message limit (this would be 40 MB).',
    );
  });

  it.each([
    ['report.pdf', 'report.pdf'],
    ['../../etc/passwd', '.._.._etc_passwd'],
    ['a\\\\b//c', 'a_b_c'],
    ['..', 'attachment'],
    ['.', 'attachment'],
    ['/', '_'],
    ['', 'attachment'],
    ['invoice\u202Efdp.sh', 'invoicefdp.sh'],
    ['\u2067\u200F', 'attachment'],
  ])('safe name of %j is %j', (name, safe) => {
    expect(safeAttachmentName(name)).toBe(safe);
  });

  it('finds a free name in the folder', () => {
    expect(uniqueFileName('a.txt', new Set(), 9)).toBe('a.txt');
    expect(uniqueFileName('a.txt', new Set(['a.txt', 'a (1).txt']), 9)).toBe('a (2).txt');
    const full = new Set(['x', ...Array.from({ length: 999 }, (_, i) => `x (${i + 1})`)]);
    expect(uniqueFileName('x', full, 9)).toBe('x-9');
  });
});

it.each([
  ['Ann Lee Smith', 'AL'],
  ['ann@x.test', 'A'],
  ['bob', 'BO'],
  ['  ', '?'],
  ['Zoë', 'ZO'],
])('initials of %j are %s', (text, out) => {
  expect(initials(text)).toBe(out);
});

describe('list dates', () => {
  const now = new Date(2026, 4, 20, 15, 0);
  it.each([
    [new Date(2026, 4, 20, 9, 5), { hour: '2-digit', minute: '2-digit' }, 'time'],
    [new Date(2026, 0, 3, 9, 5), { month: 'short', day: 'numeric' }, 'date'],
    [new Date(2024, 11, 31, 9, 5), { day: 'numeric', month: 'short', year: 'numeric' }, 'date'],
  ] as const)('%s as the locale writes it', (date, options, kind) => {
    const expected = kind === 'time' ? date.toLocaleTimeString('en-GB', options) : date.toLocaleDateString('en-GB', options);
    expect(listDate(date.toISOString(), now, 'en-GB')).toBe(expected);
    expect(listDate('not a date', now)).toBe('not a date');
  });
});

describe('list order', () => {
  const row = (uid: string, date: string) => ({ ...summaryFromNative({ uid, subject: uid, from: { name: null, email: 'a@x' }, to: [], cc: [], date, messageId: null, inReplyTo: null, flags: [], size: 1 }, 'm'), date });
  it.each<[string, [string, string][], string[]]>([
    ['arrival order is not date order', [['1', '2026-03-02T09:00:00.000Z'], ['2', '2026-01-21T09:00:00.000Z'], ['3', '2026-03-01T09:00:00.000Z']], ['1', '3', '2']],
    ['zones are compared as instants', [['1', '2026-03-02T09:00:00+02:00'], ['2', '2026-03-02T08:00:00Z']], ['2', '1']],
    ['unreadable dates go last, in the order given', [['1', 'garbage'], ['2', '2026-03-02T09:00:00Z'], ['3', '']], ['2', '1', '3']],
    ['equal dates keep the order given', [['1', '2026-03-02T09:00:00Z'], ['2', '2026-03-02T09:00:00Z']], ['1', '2']],
  ])('%s', (_what, rows, uids) => {
    expect(newestFirst(rows.map(([uid, date]) => row(uid, date))).map((r) => r.uid)).toEqual(uids);
  });
});
