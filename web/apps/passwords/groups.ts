// Groups of the list: the names the user created (kept per device) plus the
// folder of every entry, and which of them are collapsed.
import { readJson, STORAGE_KEYS, writeJson } from '../../shell/storage';
import { compareByName, folderOf, type Entry } from './entries';
import { userCollator } from '../../shell/ui/collation';

const collator = userCollator();

function isTextList(value: unknown): value is string[] {
  return Array.isArray(value) && value.every((v) => typeof v === 'string');
}

function sortedUnique(names: Iterable<string>): string[] {
  return [...new Set(names)].sort(collator.compare);
}

export function readGroups(): string[] {
  return sortedUnique(readJson(STORAGE_KEYS.passwordsGroups, [], isTextList));
}

export function writeGroups(groups: string[]): string[] {
  const sorted = sortedUnique(groups);
  writeJson(STORAGE_KEYS.passwordsGroups, sorted);
  return sorted;
}

export function readCollapsed(): string[] {
  return readJson(STORAGE_KEYS.passwordsCollapsedFolders, [], isTextList);
}

export function writeCollapsed(collapsed: string[]): void {
  writeJson(STORAGE_KEYS.passwordsCollapsedFolders, collapsed);
}

export function allGroups(userGroups: string[], entries: Entry[]): string[] {
  return sortedUnique([...userGroups, ...entries.map(folderOf).filter((f) => f !== '')]);
}

export interface ListSection {
  /** null for the entries without a group. */
  group: string | null;
  entries: Entry[];
  collapsed: boolean;
}

/**
 * Without any group the list is one plain section; with groups, "Ungrouped"
 * comes first and then one section per group, each holding its matches.
 */
export function listSections(entries: Entry[], groups: string[], collapsed: readonly string[]): ListSection[] {
  const sorted = [...entries].sort(compareByName);
  if (groups.length === 0) return [{ group: null, entries: sorted, collapsed: false }];
  const byGroup = new Map<string, Entry[]>(groups.map((g) => [g, []]));
  const ungrouped: Entry[] = [];
  for (const entry of sorted) {
    const section = byGroup.get(folderOf(entry));
    if (section) section.push(entry);
    else ungrouped.push(entry);
  }
  return [
    { group: null, entries: ungrouped, collapsed: false },
    ...groups.map((g) => ({ group: g, entries: byGroup.get(g) ?? [], collapsed: collapsed.includes(g) })),
  ];
}
