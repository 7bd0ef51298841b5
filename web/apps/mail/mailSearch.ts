// The search language of the Mail app, its filter over a loaded list, and
// the saved searches ("Smart Mailboxes") with their presets.
import type { MessageSummary } from './mailModel';

export interface SearchCriteria {
  text?: string;
  from?: string;
  to?: string;
  subject?: string;
  body?: string;
  keywordsAny?: string[];
  keywordsAll?: string[];
  hasAttachments?: boolean;
  hasImip?: boolean;
  unread?: boolean;
  flagged?: boolean;
  since?: string;
  before?: string;
  larger?: number;
  smaller?: number;
}

const OPERATORS = new Set([
  'from', 'to', 'subject', 'body', 'tag', 'keyword', 'label', 'has', 'is',
  'before', 'after', 'since', 'larger', 'bigger', 'smaller',
]);

/** Splits on spaces and tabs; a quoted part is one token without its quotes. */
export function tokenize(text: string): string[] {
  const tokens: string[] = [];
  let current = '';
  let quote: string | null = null;
  let started = false;
  for (const ch of text) {
    if (quote) {
      if (ch === quote) quote = null;
      else current += ch;
    } else if (ch === '"' || ch === "'") {
      quote = ch;
      started = true;
    } else if (ch === ' ' || ch === '\t') {
      if (started) tokens.push(current);
      current = '';
      started = false;
    } else {
      current += ch;
      started = true;
    }
  }
  if (started) tokens.push(current);
  return tokens;
}

function bareOperator(token: string): boolean {
  return token.endsWith(':') && OPERATORS.has(token.slice(0, -1).toLowerCase());
}

function operatorToken(token: string): boolean {
  const match = /^([a-z]+):/i.exec(token);
  return match !== null && OPERATORS.has(match[1]!.toLowerCase());
}

/** "2026/5/1" and "2026-05-01" as UTC midnight; anything else the date parser takes; else null. */
export function parseSearchDate(value: string): string | null {
  const ymd = /^(\d{4})[-/](\d{1,2})[-/](\d{1,2})$/.exec(value);
  if (ymd) {
    const [year, month, day] = [Number(ymd[1]), Number(ymd[2]), Number(ymd[3])];
    const time = Date.UTC(year, month - 1, day);
    const check = new Date(time);
    if (check.getUTCMonth() !== month - 1 || check.getUTCDate() !== day) return null;
    return check.toISOString();
  }
  const time = Date.parse(value);
  return Number.isNaN(time) ? null : new Date(time).toISOString();
}

const UNITS: Record<string, number> = { '': 1, b: 1, k: 1024, kb: 1024, m: 1024 ** 2, mb: 1024 ** 2, g: 1024 ** 3, gb: 1024 ** 3 };

/** "1.5mb" → 1572864; null when it is no size. */
export function parseSearchSize(value: string): number | null {
  const match = /^(\d+(?:\.\d+)?|\.\d+)\s*([a-z]*)$/i.exec(value.trim());
  if (!match) return null;
  const unit = UNITS[(match[2] ?? '').toLowerCase()];
  if (unit === undefined) return null;
  return Math.round(Number(match[1]) * unit);
}

/** Reads one "key:value" token into the criteria; false when it stays free text. */
function readOperator(c: SearchCriteria, key: string, value: string): boolean {
  if (value === '') return false;
  const v = value.toLowerCase();
  switch (key) {
    case 'from':
    case 'to':
    case 'subject':
    case 'body':
      c[key] = value;
      return true;
    case 'tag':
    case 'keyword':
    case 'label':
      c.keywordsAny = [...(c.keywordsAny ?? []), value];
      return true;
    case 'has':
      if (v === 'attachment' || v === 'attachments') c.hasAttachments = true;
      else if (v === 'invite' || v === 'invitation' || v === 'imip') c.hasImip = true;
      else return false;
      return true;
    case 'is':
      if (v === 'unread') c.unread = true;
      else if (v === 'read') c.unread = false;
      else if (v === 'flagged' || v === 'starred') c.flagged = true;
      else if (v === 'unflagged') c.flagged = false;
      else return false;
      return true;
    case 'before':
    case 'after':
    case 'since': {
      const date = parseSearchDate(value);
      if (!date) return false;
      if (key === 'before') c.before = date;
      else c.since = date;
      return true;
    }
    case 'larger':
    case 'bigger':
    case 'smaller': {
      const size = parseSearchSize(value);
      if (size === null) return false;
      if (key === 'smaller') c.smaller = size;
      else c.larger = size;
      return true;
    }
    default:
      return false;
  }
}

export function parseSearch(text: string): SearchCriteria {
  const raw = tokenize(text);
  const tokens: string[] = [];
  for (let i = 0; i < raw.length; i += 1) {
    const token = raw[i]!;
    const next = raw[i + 1];
    if (bareOperator(token) && next !== undefined && !operatorToken(next)) {
      tokens.push(token + next);
      i += 1;
    } else {
      tokens.push(token);
    }
  }
  const criteria: SearchCriteria = {};
  const free: string[] = [];
  for (const token of tokens) {
    const match = /^([a-z]+):(.*)$/is.exec(token);
    if (!match || !readOperator(criteria, match[1]!.toLowerCase(), match[2]!)) free.push(token);
  }
  const joined = free.filter((t) => t !== '').join(' ');
  if (joined) criteria.text = joined;
  return criteria;
}

export function isEmptyCriteria(c: SearchCriteria): boolean {
  return Object.keys(c).length === 0;
}

function has(haystack: string, needle: string): boolean {
  return haystack.toLowerCase().includes(needle);
}

function time(iso: string): number {
  return Date.parse(iso);
}

/** Whether one row meets every present criterion. */
export function matchesCriteria(row: MessageSummary, c: SearchCriteria): boolean {
  if (c.text !== undefined) {
    const recipients = [...row.to, ...(row.cc ?? [])].flatMap((a) => [a.email, a.name]);
    const all = [row.subject, row.from.email, row.from.name, ...recipients, row.snippet ?? ''].join('\n');
    if (!has(all, c.text.toLowerCase())) return false;
  }
  if (c.from !== undefined) {
    const needle = c.from.toLowerCase();
    if (!has(row.from.email, needle) && !has(row.from.name, needle)) return false;
  }
  if (c.to !== undefined) {
    const needle = c.to.toLowerCase();
    if (![...row.to, ...(row.cc ?? [])].some((a) => has(a.email, needle) || has(a.name, needle))) return false;
  }
  if (c.subject !== undefined && !has(row.subject, c.subject.toLowerCase())) return false;
  if (c.body !== undefined && !has(row.snippet ?? '', c.body.toLowerCase())) return false;
  if (c.keywordsAny && c.keywordsAny.length > 0 && !c.keywordsAny.some((k) => row.keywords.includes(k))) return false;
  if (c.keywordsAll && !c.keywordsAll.every((k) => row.keywords.includes(k))) return false;
  if (c.since !== undefined || c.before !== undefined) {
    const at = time(row.date);
    if (Number.isNaN(at)) return false;
    if (c.since !== undefined && at < time(c.since)) return false;
    if (c.before !== undefined && at >= time(c.before)) return false;
  }
  if (c.larger !== undefined && !(row.size > c.larger)) return false;
  if (c.smaller !== undefined && !(row.size < c.smaller)) return false;
  if (c.unread !== undefined && c.unread !== !row.flags.includes('\\Seen')) return false;
  if (c.flagged !== undefined && c.flagged !== row.flags.includes('\\Flagged')) return false;
  if (c.hasAttachments !== undefined && c.hasAttachments !== row.hasAttachments) return false;
  if (c.hasImip !== undefined && c.hasImip !== row.hasImip) return false;
  return true;
}

export function filterMessages(rows: readonly MessageSummary[], c: SearchCriteria): MessageSummary[] {
  return isEmptyCriteria(c) ? [...rows] : rows.filter((row) => matchesCriteria(row, c));
}

/**
 * What is left to check on the client after the server searched: attachments,
 * invitations, and all-of-these keywords (only when more than one).
 */
export function afterServerSearch(c: SearchCriteria): SearchCriteria {
  return {
    ...(c.hasAttachments !== undefined ? { hasAttachments: c.hasAttachments } : {}),
    ...(c.hasImip !== undefined ? { hasImip: c.hasImip } : {}),
    ...(c.keywordsAll && c.keywordsAll.length > 1 ? { keywordsAll: c.keywordsAll } : {}),
  };
}

/** The criteria with a selected tag added to the any-of-these keywords. */
export function withTag(c: SearchCriteria, keyword: string | null): SearchCriteria {
  if (!keyword) return c;
  const any = c.keywordsAny ?? [];
  return { ...c, keywordsAny: any.includes(keyword) ? any : [...any, keyword] };
}

/** A tag the sidebar offers as a filter. */
export interface TagChoice {
  keyword: string;
  displayName: string;
  color: string | null;
}

/**
 * The sidebar's tags: the registered ones, else (where no server keeps tags)
 * the keywords of the listed messages; the selected one always stays.
 */
export function tagChoices(
  tags: readonly { keyword: string; displayName: string; color: string }[],
  rows: readonly MessageSummary[],
  selected: string | null,
): TagChoice[] {
  const choices: TagChoice[] = tags.map((t) => ({ keyword: t.keyword, displayName: t.displayName || t.keyword, color: t.color }));
  if (choices.length === 0) {
    const seen = [...new Set(rows.flatMap((r) => r.keywords))].sort((a, b) => a.localeCompare(b));
    choices.push(...seen.map((keyword) => ({ keyword, displayName: keyword, color: null })));
  }
  if (selected && !choices.some((c) => c.keyword === selected)) choices.push({ keyword: selected, displayName: selected, color: null });
  return choices;
}

/** The text of an empty message list. */
export function emptyListText(mailbox: string | null, query: string, tag: string | null): string {
  if (mailbox === null) return 'Pick a mailbox';
  if (!isEmptyCriteria(parseSearch(query))) return `No matches for "${query.trim()}"`;
  if (tag !== null) return `No messages tagged "${tag}" in ${mailbox}`;
  return 'No messages';
}

/** The list's title: the mailbox, with the tag under a tag filter. */
export function listTitle(mailbox: string | null, tag: string | null): string {
  if (mailbox === null) return 'Mail';
  return tag === null ? mailbox : `${mailbox} — ${tag}`;
}

export const SEARCH_DELAY_MS = 250;

export const SEARCH_HELP: readonly (readonly [string, string])[] = [
  ['from:', 'sender name or address'],
  ['to:', 'recipient name or address'],
  ['subject:', 'words in the subject'],
  ['body:', 'words in the text'],
  ['tag:', 'messages with a tag'],
  ['has:attachment', 'messages with attachments'],
  ['has:invite', 'calendar invitations'],
  ['is:unread / is:flagged', 'unread or flagged messages'],
  ['before:', 'before a date (2026-05-01)'],
  ['after:', 'on or after a date'],
  ['larger:', 'larger than a size (1.5mb)'],
  ['"quoted phrase"', 'an exact match'],
];

// ---- saved searches ---------------------------------------------------------

export interface SavedSearch {
  id: string;
  name: string;
  query: string;
  createdAt: string;
}

function localDay(now: Date): string {
  const pad = (n: number) => String(n).padStart(2, '0');
  return `${now.getFullYear()}-${pad(now.getMonth() + 1)}-${pad(now.getDate())}`;
}

export function presetSearches(now: Date): SavedSearch[] {
  const at = new Date(0).toISOString();
  return [
    { id: 'preset-unread', name: 'Unread', query: 'is:unread', createdAt: at },
    { id: 'preset-flagged', name: 'Flagged', query: 'is:flagged', createdAt: at },
    { id: 'preset-attachments', name: 'Attachments', query: 'has:attachment', createdAt: at },
    { id: 'preset-today', name: 'Today', query: `after:${localDay(now)}`, createdAt: at },
  ];
}

function base36(n: number): string {
  let out = '';
  for (let i = 0; i < n; i += 1) out += Math.floor(Math.random() * 36).toString(36);
  return out;
}

export function savedSearchId(now = Date.now()): string {
  return globalThis.crypto?.randomUUID?.() ?? `saved-${now}-${base36(8)}`;
}

/** The new entry, or the reason it cannot be saved. */
export function newSavedSearch(name: string, query: string, now = new Date()): SavedSearch {
  if (name.trim() === '') throw new Error('name is required');
  if (query.trim() === '') throw new Error('query is required');
  return { id: savedSearchId(now.getTime()), name: name.trim(), query: query.trim(), createdAt: now.toISOString() };
}

export function readSavedSearches(stored: unknown): SavedSearch[] {
  if (!Array.isArray(stored)) return [];
  return stored.filter(
    (s): s is SavedSearch =>
      typeof s === 'object' && s !== null && typeof s.id === 'string' && typeof s.name === 'string' && typeof s.query === 'string',
  );
}

export const HEADERS_ONLY =
  'Search here covers the message headers only (sender, recipients, subject, date, size and flags): the text and attachments of messages are not searched.';

/** The note under a search whose criteria the local listing's headers cannot fully answer. */
export function headersOnlyNote(local: boolean, c: SearchCriteria): string | null {
  if (!local) return null;
  const needsMore = c.text !== undefined || c.body !== undefined || c.hasAttachments !== undefined || c.hasImip !== undefined;
  return needsMore ? HEADERS_ONLY : null;
}
