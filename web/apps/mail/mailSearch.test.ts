import { describe, expect, it } from 'vitest';
import type { MessageSummary } from './mailModel';
import {
  afterServerSearch,
  emptyListText,
  filterMessages,
  headersOnlyNote,
  listTitle,
  newSavedSearch,
  parseSearch,
  presetSearches,
  tagChoices,
  withTag,
  type SearchCriteria,
} from './mailSearch';

describe('search language', () => {
  it.each<[string, SearchCriteria]>([
    ['', {}],
    ['from:"Ann Lee" is:unread', { from: 'Ann Lee', unread: true }],
    ["from: 'Ann Lee' budget", { from: 'Ann Lee', text: 'budget' }],
    // A bare operator before another operator is no operator at all.
    ['from: is:flagged', { text: 'from:', flagged: true }],
    ['larger:1.5mb', { larger: 1_572_864 }],
    ['bigger:10K smaller:2g', { larger: 10_240, smaller: 2 * 1024 ** 3 }],
    ['larger:huge', { text: 'larger:huge' }],
    ['before:2026/5/1', { before: '2026-05-01T00:00:00.000Z' }],
    ['after:2026-05-01 since:2026-06-02', { since: '2026-06-02T00:00:00.000Z' }],
    ['before:2026-02-30', { text: 'before:2026-02-30' }],
    ['before:soon', { text: 'before:soon' }],
    ['tag:work label:home', { keywordsAny: ['work', 'home'] }],
    ['has:attachments has:invite', { hasAttachments: true, hasImip: true }],
    ['has:nothing is:read is:unflagged', { text: 'has:nothing', unread: false, flagged: false }],
    ['FROM:bob Subject:"q3 plan', { from: 'bob', subject: 'q3 plan' }],
    ['unknown:x  "two  words"\tz', { text: 'unknown:x two  words z' }],
    ['subject:', { text: 'subject:' }],
  ])('%j', (text, expected) => {
    expect(parseSearch(text)).toEqual(expected);
  });
});

const row = (over: Partial<MessageSummary>): MessageSummary => ({
  uid: '1',
  mailboxId: 'm',
  messageId: null,
  inReplyTo: null,
  from: { name: 'Ann Lee', email: 'ann@x.test' },
  to: [{ name: '', email: 'me@x.test' }],
  subject: 'Budget',
  date: '2026-05-01T10:00:00.000Z',
  size: 2000,
  flags: [],
  keywords: [],
  hasAttachments: false,
  hasImip: false,
  ...over,
});

describe('local filter', () => {
  const rows = [
    row({ uid: 'a' }),
    row({ uid: 'b', from: { name: '', email: 'bo@y.test' }, cc: [{ name: 'Cy Ray', email: 'cy@z.test' }], flags: ['\\Seen', '\\Flagged'], size: 9000 }),
    row({ uid: 'c', subject: 'Invite', date: '2026-04-30T23:59:59.000Z', keywords: ['work', 'late'], hasAttachments: true, hasImip: true, snippet: 'see the Agenda' }),
  ];
  it.each<[string, string[]]>([
    ['', ['a', 'b', 'c']],
    ['ann', ['a', 'c']],
    ['cy ray', ['b']],
    ['agenda', ['c']],
    ['to:cy', ['b']],
    ['from:BO@', ['b']],
    ['body:agenda', ['c']],
    ['is:unread', ['a', 'c']],
    ['is:flagged', ['b']],
    ['tag:late tag:nope', ['c']],
    ['has:attachment', ['c']],
    ['has:invite', ['c']],
    ['after:2026-05-01', ['a', 'b']],
    ['before:2026-05-01', ['c']],
    ['larger:2000', ['b']],
    ['smaller:2001 larger:1999', ['a', 'c']],
  ])('%j', (query, uids) => {
    expect(filterMessages(rows, parseSearch(query)).map((r) => r.uid)).toEqual(uids);
  });

  it('needs every keyword of keywordsAll', () => {
    expect(filterMessages(rows, { keywordsAll: ['work', 'late'] }).map((r) => r.uid)).toEqual(['c']);
    expect(filterMessages(rows, { keywordsAll: ['work', 'x'] })).toEqual([]);
  });
});

describe('saved searches', () => {
  it('starts with the presets, Today being the local day', () => {
    const presets = presetSearches(new Date(2026, 0, 5, 23, 30));
    expect(presets.map((p) => [p.name, p.query])).toEqual([
      ['Unread', 'is:unread'],
      ['Flagged', 'is:flagged'],
      ['Attachments', 'has:attachment'],
      ['Today', 'after:2026-01-05'],
    ]);
  });

  it('refuses blank names and queries and trims the query', () => {
    expect(() => newSavedSearch(' ', 'is:unread')).toThrow('name is required');
    expect(() => newSavedSearch('Mine', '  ')).toThrow('query is required');
    const saved = newSavedSearch('Mine', ' from:ann ', new Date('2026-01-01T00:00:00Z'));
    expect(saved).toMatchObject({ name: 'Mine', query: 'from:ann', createdAt: '2026-01-01T00:00:00.000Z' });
  });
});

describe('after a server search', () => {
  it.each([
    ['text criteria are the server’s alone', { from: 'ann', text: 'plans', unread: true }, {}],
    ['attachments and invitations are checked here', { hasAttachments: true, hasImip: false, subject: 'x' }, { hasAttachments: true, hasImip: false }],
    ['one all-of keyword is the server’s', { keywordsAll: ['a'] }, {}],
    ['several all-of keywords are checked here', { keywordsAll: ['a', 'b'], keywordsAny: ['c'] }, { keywordsAll: ['a', 'b'] }],
  ])('%s', (_name, criteria, expected) => {
    expect(afterServerSearch(criteria)).toEqual(expected);
  });
});

describe('tag filter', () => {
  it('adds the selected tag to the any-of keywords once, beside a search', () => {
    expect(withTag({}, null)).toEqual({});
    expect(withTag(parseSearch('from:ann'), 'work')).toEqual({ from: 'ann', keywordsAny: ['work'] });
    expect(withTag(parseSearch('tag:work tag:home'), 'work')).toEqual({ keywordsAny: ['work', 'home'] });
    const rows = [row({ uid: 'a', keywords: ['home'] }), row({ uid: 'b', keywords: ['work'] }), row({ uid: 'c' })];
    expect(filterMessages(rows, withTag(parseSearch('ann'), 'work')).map((r) => r.uid)).toEqual(['b']);
  });

  it('offers the registered tags, else the listed keywords, and keeps the selected one', () => {
    const tags = [{ id: 't', keyword: 'urgent', displayName: 'Urgent', color: '#e5484d' }];
    const rows = [row({ keywords: ['zeta', 'alpha'] }), row({ keywords: ['alpha'] })];
    expect(tagChoices(tags, rows, null)).toEqual([{ keyword: 'urgent', displayName: 'Urgent', color: '#e5484d' }]);
    expect(tagChoices([], rows, null).map((c) => c.displayName)).toEqual(['alpha', 'zeta']);
    expect(tagChoices([], [], 'gone')).toEqual([{ keyword: 'gone', displayName: 'gone', color: null }]);
  });

  it.each<[string | null, string, string | null, string]>([
    [null, 'from:ann', 'Urgent', 'Pick a mailbox'],
    ['Inbox', ' from:"Ann Lee" ', 'Urgent', 'No matches for "from:"Ann Lee""'],
    ['Inbox', '   ', 'Urgent', 'No messages tagged "Urgent" in Inbox'],
    ['Projects', '', null, 'No messages'],
  ])('empty list in %j for %j under %j', (mailbox, query, tag, text) => {
    expect(emptyListText(mailbox, query, tag)).toBe(text);
  });

  it('titles the list with the tag under a tag filter', () => {
    expect([listTitle(null, 'Urgent'), listTitle('Inbox', null), listTitle('Inbox', 'Urgent')]).toEqual(['Mail', 'Inbox', 'Inbox — Urgent']);
  });
});

describe('what a local search can answer', () => {
  it.each<[string, boolean, boolean]>([
    ['from:ann', true, false],
    ['subject:plans is:unread larger:1M', true, false],
    ['plans', true, true],
    ['body:invoice', true, true],
    ['has:attachment', true, true],
    ['has:attachment', false, false],
  ])('%s (local %s)', (query, local, noted) => {
    expect(headersOnlyNote(local, parseSearch(query)) !== null).toBe(noted);
  });
});
