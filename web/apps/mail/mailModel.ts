// The Mail app's records and the pure rules over them: ids and roles of
// mailboxes, address lists, reply and forward prefill, attachment limits and
// the names of saved attachments and new folders.
import { localCollectionId, parseLocalCollectionId } from '../../shell/accounts';
import type { NativeAddress, NativeMailbox, NativeMessageFull, NativeMessageHeader } from '../../shell/bridge';
import { plainName } from '../../shell/paths';

export type { NativeAddress, NativeMailbox, NativeMessageFull, NativeMessageHeader };

export type MailboxRole = 'inbox' | 'sent' | 'drafts' | 'trash' | 'junk' | 'archive' | 'user';

export const SYSTEM_ROLES: readonly MailboxRole[] = ['inbox', 'sent', 'drafts', 'trash', 'junk', 'archive'];
export const ROLE_LABELS: Record<MailboxRole, string> = {
  inbox: 'Inbox',
  sent: 'Sent',
  drafts: 'Drafts',
  trash: 'Trash',
  junk: 'Junk',
  archive: 'Archive',
  user: 'Folder',
};

export interface Mailbox {
  id: string;
  /** Display name: the last path segment, decoded from modified UTF-7. */
  name: string;
  /** The server's own text, handed back unchanged to every command. */
  path: string;
  delimiter?: string;
  role: MailboxRole;
  selectable: boolean;
  total?: number;
  unread?: number;
  uidValidity?: number;
}

export interface Address {
  name: string;
  email: string;
}

export interface MessageSummary {
  uid: string;
  mailboxId: string;
  messageId: string | null;
  inReplyTo: string | null;
  from: Address;
  to: Address[];
  cc?: Address[];
  subject: string;
  date: string;
  size: number;
  flags: string[];
  keywords: string[];
  hasAttachments: boolean;
  hasImip: boolean;
  snippet?: string;
  references?: string[];
  replyTo?: Address[];
}

export interface MessagePart {
  partId: string;
  contentType: string;
  filename: string | null;
  size: number;
  disposition: string;
}

export interface MessageDetail extends MessageSummary {
  body: { text: string | null; html: string | null };
  parts: MessagePart[];
  snippet: string;
}

// ---- local ids -------------------------------------------------------------

export function localMailboxId(accountId: string, path: string): string {
  return localCollectionId(accountId, path);
}

export function parseLocalMailboxId(id: string): { accountId: string; path: string } | null {
  const parsed = parseLocalCollectionId(id);
  return parsed ? { accountId: parsed.accountId, path: parsed.url } : null;
}

export function isLocalMailboxId(id: string): boolean {
  return id.startsWith('local:');
}

// ---- modified UTF-7 (mailbox names on the wire) ---------------------------

const B64 = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+,';

function decodeB64Run(run: string): string | null {
  let bits = 0;
  let value = 0;
  const units: number[] = [];
  for (const ch of run) {
    const digit = B64.indexOf(ch);
    if (digit < 0) return null;
    value = (value << 6) | digit;
    bits += 6;
    if (bits >= 16) {
      bits -= 16;
      units.push((value >> bits) & 0xffff);
      value &= (1 << bits) - 1;
    }
  }
  return units.length === 0 ? null : String.fromCharCode(...units);
}

/** Decodes an IMAP mailbox name for display; a malformed run stays as written. */
export function decodeModifiedUtf7(name: string): string {
  return name.replace(/&([^-]*)-/g, (whole, run: string) => {
    if (run === '') return '&';
    return decodeB64Run(run) ?? whole;
  });
}

function encodeB64Run(text: string): string {
  let out = '';
  let bits = 0;
  let value = 0;
  for (let i = 0; i < text.length; i += 1) {
    value = (value << 16) | text.charCodeAt(i);
    bits += 16;
    while (bits >= 6) {
      bits -= 6;
      out += B64[(value >> bits) & 0x3f];
    }
    value &= (1 << bits) - 1;
  }
  if (bits > 0) out += B64[(value << (6 - bits)) & 0x3f];
  return out;
}

/** Encodes a name the user typed into the form IMAP servers expect. */
export function encodeModifiedUtf7(name: string): string {
  let out = '';
  let pending = '';
  const flush = () => {
    if (pending) out += `&${encodeB64Run(pending)}-`;
    pending = '';
  };
  for (const ch of name) {
    const code = ch.codePointAt(0)!;
    if (code >= 0x20 && code <= 0x7e) {
      flush();
      out += ch === '&' ? '&-' : ch;
    } else {
      pending += ch;
    }
  }
  flush();
  return out;
}

// ---- mailboxes -------------------------------------------------------------

const SPECIAL_USE: Record<string, MailboxRole> = {
  '\\sent': 'sent',
  '\\drafts': 'drafts',
  '\\trash': 'trash',
  '\\junk': 'junk',
  '\\archive': 'archive',
};

// Exact names only: "Presentations" must never become Sent.
const WELL_KNOWN: Record<string, MailboxRole> = {
  inbox: 'inbox',
  sent: 'sent',
  'sent items': 'sent',
  'sent mail': 'sent',
  'sent messages': 'sent',
  drafts: 'drafts',
  draft: 'drafts',
  trash: 'trash',
  deleted: 'trash',
  'deleted items': 'trash',
  'deleted messages': 'trash',
  junk: 'junk',
  spam: 'junk',
  'junk e-mail': 'junk',
  archive: 'archive',
  archives: 'archive',
};

export function lastSegment(path: string, delimiter?: string | null): string {
  if (!delimiter) return path;
  const parts = path.split(delimiter).filter((s) => s !== '');
  return parts.at(-1) ?? path;
}

export function mailboxRole(path: string, attributes: readonly string[], delimiter?: string | null): MailboxRole {
  for (const attribute of attributes) {
    const role = SPECIAL_USE[attribute.toLowerCase()];
    if (role) return role;
  }
  if (path.toLowerCase() === 'inbox') return 'inbox';
  const segment = decodeModifiedUtf7(lastSegment(path, delimiter)).toLowerCase();
  const role = WELL_KNOWN[segment];
  // Only the top-level INBOX is the inbox; "Projects/Inbox" is a user folder.
  return role && role !== 'inbox' ? role : 'user';
}


export function mailboxFromNative(accountId: string, native: NativeMailbox): Mailbox {
  const attributes = native.attributes.map((a) => a.toLowerCase());
  const delimiter = native.delimiter ?? undefined;
  return {
    id: localMailboxId(accountId, native.path),
    name: decodeModifiedUtf7(lastSegment(native.path, delimiter)),
    path: native.path,
    ...(delimiter ? { delimiter } : {}),
    role: mailboxRole(native.path, native.attributes, delimiter),
    selectable: !attributes.includes('\\noselect') && !attributes.includes('\\nonexistent'),
  };
}

export function defaultMailbox(mailboxes: readonly Mailbox[]): Mailbox | undefined {
  return mailboxes.find((m) => m.selectable && m.role === 'inbox') ?? mailboxes.find((m) => m.selectable);
}

export function treeDelimiter(mailboxes: readonly Mailbox[]): string {
  return mailboxes.find((m) => m.delimiter)?.delimiter ?? '/';
}

function compareSegments(a: string[], b: string[]): number {
  for (let i = 0; i < Math.min(a.length, b.length); i += 1) {
    const x = a[i]!;
    const y = b[i]!;
    if (x !== y) return x < y ? -1 : 1;
  }
  return a.length - b.length;
}

export interface TreeRow {
  mailbox: Mailbox;
  depth: number;
}

/** System mailboxes in role order, then user folders sorted by path segments. */
export function mailboxTree(mailboxes: readonly Mailbox[]): { system: Mailbox[]; user: TreeRow[] } {
  const system = SYSTEM_ROLES.flatMap((role) =>
    mailboxes.filter((m) => m.role === role).sort((a, b) => a.name.localeCompare(b.name)),
  );
  const delimiter = treeDelimiter(mailboxes);
  const users = mailboxes.filter((m) => m.role === 'user');
  const userPaths = new Set(users.map((m) => m.path));
  const sorted = [...users].sort((a, b) => compareSegments(a.path.split(delimiter), b.path.split(delimiter)));
  const user = sorted.map((mailbox) => {
    const segments = mailbox.path.split(delimiter);
    let depth = 0;
    for (let i = 1; i < segments.length; i += 1) {
      if (userPaths.has(segments.slice(0, i).join(delimiter))) depth += 1;
    }
    return { mailbox, depth };
  });
  return { system, user };
}

export const UNTITLED_FOLDER = 'Untitled Folder';

export function untitledFolderName(siblingNames: readonly string[], now: number): string {
  const taken = new Set(siblingNames);
  if (!taken.has(UNTITLED_FOLDER)) return UNTITLED_FOLDER;
  for (let n = 2; n <= 999; n += 1) {
    const name = `${UNTITLED_FOLDER} ${n}`;
    if (!taken.has(name)) return name;
  }
  return `${UNTITLED_FOLDER} ${now}`;
}

export function childPath(parentPath: string | null, delimiter: string, name: string): string {
  return parentPath ? `${parentPath}${delimiter}${name}` : name;
}

export function renamedPath(oldPath: string, delimiter: string | undefined, newName: string): string {
  if (!delimiter) return newName;
  const at = oldPath.lastIndexOf(delimiter);
  return at < 0 ? newName : `${oldPath.slice(0, at)}${delimiter}${newName}`;
}

// ---- message records from the shell ---------------------------------------

const SYSTEM_FLAGS = new Set(['\\Seen', '\\Answered', '\\Flagged', '\\Deleted', '\\Draft']);

function address(a: NativeAddress): Address {
  return { name: a.name ?? '', email: a.email };
}

export function isoDate(text: string): string {
  const time = Date.parse(text);
  return Number.isNaN(time) ? text : new Date(time).toISOString();
}

export function summaryFromNative(header: NativeMessageHeader, mailboxId: string): MessageSummary {
  const cc = header.cc.map(address);
  return {
    uid: header.uid,
    mailboxId,
    messageId: header.messageId,
    inReplyTo: header.inReplyTo,
    from: address(header.from),
    to: header.to.map(address),
    ...(cc.length > 0 ? { cc } : {}),
    subject: header.subject,
    date: isoDate(header.date),
    size: header.size,
    flags: header.flags.filter((f) => SYSTEM_FLAGS.has(f)),
    keywords: header.flags.filter((f) => !SYSTEM_FLAGS.has(f) && f !== '\\Recent'),
    hasAttachments: false,
    hasImip: false,
  };
}

export function snippetOf(text: string | null): string {
  return (text ?? '').replace(/\s+/g, ' ').trim().slice(0, 140);
}

export function detailFromNative(full: NativeMessageFull, mailboxId: string): MessageDetail {
  const summary = summaryFromNative(full.header, mailboxId);
  return {
    ...summary,
    hasAttachments: full.attachments.some((p) => p.disposition === 'attachment'),
    body: { text: full.text, html: full.html },
    parts: full.attachments,
    snippet: snippetOf(full.text),
  };
}

// ---- addresses -------------------------------------------------------------

/** Splits on "," and ";" outside double quotes and angle brackets. */
export function splitAddressList(text: string): string[] {
  const pieces: string[] = [];
  let current = '';
  let quoted = false;
  let angle = false;
  for (let i = 0; i < text.length; i += 1) {
    const ch = text[i];
    if (quoted && ch === '\\' && i + 1 < text.length) {
      current += ch + text[i + 1];
      i += 1;
      continue;
    }
    if (ch === '"') quoted = !quoted;
    else if (!quoted && ch === '<') angle = true;
    else if (!quoted && ch === '>') angle = false;
    if (!quoted && !angle && (ch === ',' || ch === ';')) {
      pieces.push(current);
      current = '';
    } else {
      current += ch;
    }
  }
  pieces.push(current);
  return pieces.map((p) => p.trim()).filter((p) => p !== '');
}

export function parseAddress(piece: string): Address {
  const match = /^(.*?)<([^<>]*)>\s*$/.exec(piece.trim());
  if (!match) return { name: '', email: piece.trim().toLowerCase() };
  let name = (match[1] ?? '').trim();
  if (name.length >= 2 && name.startsWith('"') && name.endsWith('"')) {
    name = name.slice(1, -1).replace(/\\(.)/g, '$1');
  }
  return { name, email: (match[2] ?? '').trim().toLowerCase() };
}

export function parseAddressList(text: string): Address[] {
  return splitAddressList(text).map(parseAddress);
}

/** "Name <address>" or the bare address; a name that would split is quoted. */
export function formatAddress(a: Address): string {
  if (!a.name) return a.email;
  const name = /[",;<>]/.test(a.name) ? `"${a.name.replace(/(["\\])/g, '\\$1')}"` : a.name;
  return `${name} <${a.email}>`;
}

export function formatAddressList(list: readonly Address[]): string {
  return list.map(formatAddress).join(', ');
}

// ---- reply and forward -----------------------------------------------------

const PREFIX = /^(re|fwd):\s/i;

export function replySubject(subject: string): string {
  return `Re: ${subject.replace(PREFIX, '')}`;
}

export function forwardSubject(subject: string): string {
  return `Fwd: ${subject.replace(PREFIX, '')}`;
}

export function replyTarget(message: MessageSummary): Address {
  return message.replyTo?.[0] ?? message.from;
}

export function replyAllCc(message: MessageSummary, ownEmail: string | null): Address[] {
  const skip = new Set([replyTarget(message).email.toLowerCase()]);
  if (ownEmail) skip.add(ownEmail.toLowerCase());
  const out: Address[] = [];
  for (const a of [...message.to, ...(message.cc ?? [])]) {
    const key = a.email.toLowerCase();
    if (!key || skip.has(key)) continue;
    skip.add(key);
    out.push(a);
  }
  return out;
}

export function recipientCount(message: MessageSummary): number {
  return message.to.length + (message.cc?.length ?? 0);
}

export type ComposeMode = 'new' | 'reply' | 'replyAll' | 'forward';

export interface ComposePrefill {
  mode: ComposeMode;
  to: Address[];
  cc: Address[];
  bcc: Address[];
  subject: string;
  body: string;
  inReplyTo?: string;
  references?: string[];
  forwardFrom?: { mailboxId: string; uid: string; parts: MessagePart[] };
  /** The text of the message being answered (replies only). */
  answering?: string;
}

export function emptyPrefill(): ComposePrefill {
  return { mode: 'new', to: [], cc: [], bcc: [], subject: '', body: '' };
}

function threading(message: MessageDetail): Pick<ComposePrefill, 'inReplyTo' | 'references'> {
  if (!message.messageId) return { references: message.references ?? [] };
  return { inReplyTo: message.messageId, references: [...(message.references ?? []), message.messageId] };
}

export function replyPrefill(
  message: MessageDetail,
  all: boolean,
  ownEmail: string | null,
  formatDate: (iso: string) => string,
): ComposePrefill {
  const quoted = (message.body.text ?? '').split(/\r?\n/).map((line) => `> ${line}`);
  return {
    mode: all ? 'replyAll' : 'reply',
    to: [replyTarget(message)],
    cc: all ? replyAllCc(message, ownEmail) : [],
    bcc: [],
    subject: replySubject(message.subject),
    body: ['', '', `On ${formatDate(message.date)}, ${formatAddress(message.from)} wrote:`, ...quoted].join('\n'),
    ...threading(message),
    answering: message.body.text ?? '',
  };
}

export function forwardPrefill(message: MessageDetail, formatDate: (iso: string) => string): ComposePrefill {
  const attachments = message.parts.filter((p) => p.disposition === 'attachment');
  return {
    mode: 'forward',
    to: [],
    cc: [],
    bcc: [],
    subject: forwardSubject(message.subject),
    body: [
      '',
      '',
      '---------- Forwarded message ----------',
      `From: ${formatAddress(message.from)}`,
      `Date: ${formatDate(message.date)}`,
      `Subject: ${message.subject}`,
      `To: ${formatAddressList(message.to)}`,
      '',
      message.body.text ?? '',
    ].join('\n'),
    ...threading(message),
    ...(attachments.length > 0
      ? { forwardFrom: { mailboxId: message.mailboxId, uid: message.uid, parts: attachments } }
      : {}),
  };
}

// ---- attachments -----------------------------------------------------------

export const ATTACHMENT_LIMIT = 25 * 1024 * 1024;

export function formatSize(bytes: number): string {
  const KiB = 1024;
  const MiB = KiB * 1024;
  if (bytes < KiB) return `${Math.round(bytes)} B`;
  if (bytes < 10 * KiB) return `${(bytes / KiB).toFixed(1)} KB`;
  if (bytes < MiB) return `${Math.round(bytes / KiB)} KB`;
  if (bytes < 10 * MiB) return `${(bytes / MiB).toFixed(1)} MB`;
  return `${Math.round(bytes / MiB)} MB`;
}

/** The refusal for adding `adding` bytes to `current`, or null when it fits. */
export function attachmentLimitError(current: number, adding: number): string | null {
  const total = current + adding;
  if (total <= ATTACHMENT_LIMIT) return null;
  return `Attachments exceed the 25 MB per-message limit (this would be ${formatSize(total)}).`;
}

export function attachmentIdentity(
  file: { kind: 'local'; name: string; size: number; lastModified: number } | { kind: 'workspace'; path: string },
): string {
  return file.kind === 'local' ? `local::${file.name}::${file.size}::${file.lastModified}` : `workspace::${file.path}`;
}

export function partFileName(part: MessagePart): string {
  return part.filename || `attachment-${part.partId}`;
}

/** A name that stays inside the folder it is saved to and reads as it is. */
export function safeAttachmentName(name: string): string {
  const flat = plainName(name).replace(/[/\\]+/g, '_').trim();
  if (flat === '' || /^\.+$/.test(flat)) return 'attachment';
  return flat;
}

export function uniqueFileName(name: string, taken: ReadonlySet<string>, now: number): string {
  if (!taken.has(name)) return name;
  const dot = name.lastIndexOf('.');
  const stem = dot > 0 ? name.slice(0, dot) : name;
  const ext = dot > 0 ? name.slice(dot) : '';
  for (let n = 1; n <= 999; n += 1) {
    const candidate = `${stem} (${n})${ext}`;
    if (!taken.has(candidate)) return candidate;
  }
  return `${stem}-${now}${ext}`;
}

export function isCalendarPart(part: MessagePart): boolean {
  return part.contentType.toLowerCase().startsWith('text/calendar') || (part.filename ?? '').toLowerCase().endsWith('.ics');
}

// ---- list rows -------------------------------------------------------------

export function initials(text: string): string {
  const t = text.trim();
  if (!t) return '?';
  if (/\s/.test(t)) {
    const words = t.split(/\s+/);
    return ((words[0]?.[0] ?? '') + (words[1]?.[0] ?? '')).toUpperCase();
  }
  if (t.includes('@')) return t.charAt(0).toUpperCase();
  return t.slice(0, 2).toUpperCase();
}

export function isUnread(message: MessageSummary): boolean {
  return !message.flags.includes('\\Seen');
}

export function isFlagged(message: MessageSummary): boolean {
  return message.flags.includes('\\Flagged');
}

const DATE_STYLES = {
  time: { hour: '2-digit', minute: '2-digit' },
  day: { month: 'short', day: 'numeric' },
  full: { day: 'numeric', month: 'short', year: 'numeric' },
} as const satisfies Record<string, Intl.DateTimeFormatOptions>;

// A list of 200 rows formats 200 dates on every render: a formatter is made
// once per locale and style, not once per call.
const formatters = new Map<string, Intl.DateTimeFormat>();

function formatter(locale: string | undefined, style: keyof typeof DATE_STYLES): Intl.DateTimeFormat {
  const key = `${locale ?? ''}\n${style}`;
  let f = formatters.get(key);
  if (!f) {
    f = new Intl.DateTimeFormat(locale, DATE_STYLES[style]);
    formatters.set(key, f);
  }
  return f;
}

export function listDate(iso: string, now: Date, locale?: string): string {
  const date = new Date(iso);
  if (Number.isNaN(date.getTime())) return iso;
  if (date.toDateString() === now.toDateString()) return formatter(locale, 'time').format(date);
  if (date.getFullYear() === now.getFullYear()) return formatter(locale, 'day').format(date);
  return formatter(locale, 'full').format(date);
}

export function longDate(iso: string, locale?: string): string {
  const date = new Date(iso);
  return Number.isNaN(date.getTime()) ? iso : date.toLocaleString(locale);
}

/**
 * Rows newest first by their Date header, as a list is read; rows whose date
 * cannot be read go last, and equal dates keep the server's order.
 */
export function newestFirst(rows: readonly MessageSummary[]): MessageSummary[] {
  const time = (row: MessageSummary) => {
    const t = Date.parse(row.date);
    return Number.isNaN(t) ? -Infinity : t;
  };
  return rows
    .map((row, index) => ({ row, index, t: time(row) }))
    .sort((a, b) => (a.t === b.t ? a.index - b.index : b.t > a.t ? 1 : -1))
    .map((x) => x.row);
}

/** A message row dragged onto a folder of the same window. */
export const MAIL_MESSAGE_DRAG_TYPE = 'application/x-orlinde-mail-message';

export function encodeMessageDrag(row: Pick<MessageSummary, 'mailboxId' | 'uid'>): string {
  return JSON.stringify({ mailboxId: row.mailboxId, uid: row.uid });
}

export function decodeMessageDrag(data: string): { mailboxId: string; uid: string } | null {
  try {
    const v = JSON.parse(data) as { mailboxId?: unknown; uid?: unknown } | null;
    return v && typeof v.mailboxId === 'string' && typeof v.uid === 'string' && v.uid ? { mailboxId: v.mailboxId, uid: v.uid } : null;
  } catch {
    return null;
  }
}
