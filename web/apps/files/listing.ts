// What the listing shows: which entries, in which order, and the texts around
// them. Sorting precomputes its keys once, so that ten thousand rows sort in
// a few milliseconds.
import { plainName } from '../../shell/paths';
import { bytesOfSizeText, type FileEntry } from '../../shell/server/files';
import { userCollator } from '../../shell/ui/collation';

export type SortKey = 'name' | 'modified' | 'size';
export type SortDirection = 'asc' | 'desc';

export interface SortOrder {
  key: SortKey;
  direction: SortDirection;
}

/** The same column reverses; another column sorts ascending. */
export function nextSort(current: SortOrder, key: SortKey): SortOrder {
  if (current.key === key) return { key, direction: current.direction === 'asc' ? 'desc' : 'asc' };
  return { key, direction: 'asc' };
}

export function visibleEntries<T extends { name: string }>(entries: readonly T[], showHidden: boolean): T[] {
  return showHidden ? [...entries] : entries.filter((e) => !e.name.startsWith('.'));
}

const collator = userCollator({ sensitivity: 'variant' });

/** The entry's size in bytes: known bytes, else what its size text stands for. */
export function entryBytes(entry: Pick<FileEntry, 'size' | 'bytes'>): number {
  return entry.bytes ?? bytesOfSizeText(entry.size) ?? -1;
}

/**
 * Folders first; within each group by name (locale order), modified (ISO text)
 * or size (bytes, not the display text), reversed for descending.
 */
export function sortEntries<T extends FileEntry>(entries: readonly T[], order: SortOrder): T[] {
  const sign = order.direction === 'asc' ? 1 : -1;
  const keyed = entries.map((e) => ({ e, folder: e.type === 'folder' ? 0 : 1, bytes: order.key === 'size' ? entryBytes(e) : 0 }));
  keyed.sort((a, b) => {
    if (a.folder !== b.folder) return a.folder - b.folder;
    let c: number;
    if (order.key === 'modified') c = a.e.modified < b.e.modified ? -1 : a.e.modified > b.e.modified ? 1 : 0;
    else if (order.key === 'size') c = a.bytes - b.bytes;
    else c = 0;
    if (c === 0) c = collator.compare(a.e.name, b.e.name);
    return sign * c;
  });
  return keyed.map((k) => k.e);
}

const MONTHS = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec'];

/** "Mon D, YYYY" in local time; the raw text when it is no date. */
export function formatModified(iso: string): string {
  const t = Date.parse(iso);
  if (Number.isNaN(t)) return iso;
  const d = new Date(t);
  return `${MONTHS[d.getMonth()]} ${d.getDate()}, ${d.getFullYear()}`;
}

export function itemCountText(n: number): string {
  return `${n} item${n === 1 ? '' : 's'}`;
}

export function selectionText(selected: readonly string[]): string {
  if (selected.length === 0) return '';
  if (selected.length === 1) return `${plainName(selected[0]!)} selected`;
  return `${selected.length} selected`;
}

/** "Folder", the upper-cased extension, or "File". */
export function kindText(entry: Pick<FileEntry, 'name' | 'type'>): string {
  if (entry.type === 'folder') return 'Folder';
  const dot = entry.name.lastIndexOf('.');
  return dot > 0 && dot < entry.name.length - 1 ? entry.name.slice(dot + 1).toUpperCase() : 'File';
}

/** "<name>" for one, "<n> items" for several. */
export function itemsText(names: readonly string[]): string {
  return names.length === 1 ? plainName(names[0]!) : `${names.length} items`;
}
