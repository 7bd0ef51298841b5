// Vault entries: the plaintext inside each sealed record, and how the list
// shows, finds and groups them.
import { userCollator } from '../../shell/ui/collation';

interface EntryBase {
  id: string;
  name: string;
  notes: string;
  createdAt: number;
  updatedAt: number;
  folder?: string;
}

export interface LoginEntry extends EntryBase {
  type: 'login';
  username: string;
  password: string;
  url: string;
  totpSecret?: string;
}

export interface NoteEntry extends EntryBase {
  type: 'note';
}

export type Entry = LoginEntry | NoteEntry;
export type EntryType = Entry['type'];

export function newEntryId(): string {
  return crypto.randomUUID();
}

/** A new entry: every text empty and both times now. */
export function newEntry(type: EntryType, now: number, folder?: string): Entry {
  const base = { id: newEntryId(), name: '', notes: '', createdAt: now, updatedAt: now, ...(folder ? { folder } : {}) };
  return type === 'login' ? { ...base, type, username: '', password: '', url: '' } : { ...base, type };
}

function text(value: unknown): string {
  return typeof value === 'string' ? value : '';
}

function time(value: unknown): number {
  return typeof value === 'number' && Number.isFinite(value) ? value : 0;
}

/**
 * A decrypted entry's JSON as an entry of the given record. Its id is the
 * record's: the sealing is bound to that id, so the two can only differ in
 * data another program wrote, and the record's id is the one the store knows.
 */
export function readEntry(recordId: string, value: unknown): Entry | null {
  if (typeof value !== 'object' || value === null) return null;
  const v = value as Record<string, unknown>;
  const base: EntryBase = {
    id: recordId,
    name: text(v.name),
    notes: text(v.notes),
    createdAt: time(v.createdAt),
    updatedAt: time(v.updatedAt),
    ...(typeof v.folder === 'string' ? { folder: v.folder } : {}),
  };
  if (v.type === 'note') return { ...base, type: 'note' };
  if (v.type !== 'login') return null;
  return {
    ...base,
    type: 'login',
    username: text(v.username),
    password: text(v.password),
    url: text(v.url),
    ...(typeof v.totpSecret === 'string' ? { totpSecret: v.totpSecret } : {}),
  };
}

const collator = userCollator();

export function compareByName(a: Entry, b: Entry): number {
  return collator.compare(a.name, b.name) || a.id.localeCompare(b.id);
}

/** The second line of a list row. */
export function rowSubtitle(entry: Entry): string {
  if (entry.type === 'note') return 'Secure note';
  return entry.username || entry.url || 'Login';
}

export function rowTitle(entry: Entry): string {
  return entry.name || '(untitled)';
}

/** Name, and for logins user name and URL, ignoring case. */
export function matchesSearch(entry: Entry, query: string): boolean {
  const q = query.trim().toLowerCase();
  if (!q) return true;
  const fields = entry.type === 'login' ? [entry.name, entry.username, entry.url] : [entry.name];
  return fields.some((f) => f.toLowerCase().includes(q));
}

/** The group an entry sits in, or '' for none. */
export function folderOf(entry: Entry): string {
  return (entry.folder ?? '').trim();
}

/** "https://" in front unless the text already names a scheme. */
export function openableUrl(url: string): string {
  const trimmed = url.trim();
  return /^[a-z][a-z0-9+.-]*:\/\//i.test(trimmed) ? trimmed : `https://${trimmed}`;
}
