// The rules of the workspace file picker, apart from its view: where it
// starts, how far up it may go, which entries it lists, the recent folders it
// remembers, and the names it accepts when saving.
import { extensionOf, parentPath } from '../../paths';
import { filePickerKey, readJson, readString, writeJson, writeString } from '../../storage';

export type PickerMode = 'open' | 'save' | 'folder';

export interface SaveFormat {
  extension: string;
  label: string;
}

export const PICKER_HOME = '/home/user';
export const RECENT_LIMIT = 5;

function trimSlash(path: string): string {
  return path.length > 1 && path.endsWith('/') ? path.slice(0, -1) : path;
}

export function isWithin(root: string, path: string): boolean {
  const r = trimSlash(root);
  if (r === '/') return path.startsWith('/');
  return path === r || path.startsWith(`${r}/`);
}


/** The stored folder, else the workspace home; always inside the root when there is one. */
export function startFolder(stored: string | null, rootDir?: string): string {
  const start = stored && stored.startsWith('/') ? trimSlash(stored) : PICKER_HOME;
  if (rootDir && !isWithin(rootDir, start)) return trimSlash(rootDir);
  return start;
}

/**
 * In local mode the real home replaces the start folder, unless the user
 * last stood somewhere inside that home (the workspace home does not count).
 */
export function localStartFolder(stored: string | null, home: string, rootDir?: string): string {
  const keep = stored !== null && stored.startsWith('/') && stored !== PICKER_HOME && isWithin(home, stored);
  return startFolder(keep ? stored : home, rootDir);
}

/** The parent, or null where up must stop: "/", the workspace home in server mode, the root. */
export function upFrom(path: string, options: { serverMode: boolean; rootDir?: string | undefined }): string | null {
  const p = trimSlash(path);
  if (p === '/') return null;
  if (options.serverMode && p === PICKER_HOME) return null;
  if (options.rootDir && trimSlash(options.rootDir) === p) return null;
  const up = parentPath(p);
  if (options.rootDir && !isWithin(options.rootDir, up)) return null;
  return up;
}

/** Breadcrumb items from "/" (or from the root's last segment when confined) to the folder. */
export function breadcrumb(path: string, rootDir?: string): Array<{ label: string; path: string }> {
  const p = trimSlash(path);
  if (rootDir && isWithin(rootDir, p)) {
    const root = trimSlash(rootDir);
    const items = [{ label: root === '/' ? '/' : root.slice(root.lastIndexOf('/') + 1), path: root }];
    const rest = p.slice(root.length).split('/').filter(Boolean);
    let at = root;
    for (const seg of rest) {
      at = at === '/' ? `/${seg}` : `${at}/${seg}`;
      items.push({ label: seg, path: at });
    }
    return items;
  }
  const items = [{ label: '/', path: '/' }];
  let at = '';
  for (const seg of p.split('/').filter(Boolean)) {
    at = `${at}/${seg}`;
    items.push({ label: seg, path: at });
  }
  return items;
}

export interface PickerEntry {
  name: string;
  type: 'folder' | 'file';
}

/** In a list of extensions: files whose name has none (README, a log saved as "notes"). */
export const NO_EXTENSION = '';

/** Folders, then files of an allowed extension (all without a list); hidden ones only when shown. */
export function pickerEntries<T extends PickerEntry>(entries: readonly T[], options: { extensions?: readonly string[] | undefined; showHidden: boolean }): T[] {
  const allowed = options.extensions?.length ? new Set(options.extensions.map((e) => e.replace(/^\./, '').toLowerCase())) : null;
  const shown = entries.filter((e) => options.showHidden || !e.name.startsWith('.'));
  const folders = shown.filter((e) => e.type === 'folder');
  const files = shown.filter((e) => e.type === 'file' && (!allowed || allowed.has(extensionOf(e.name))));
  return [...folders, ...files];
}

export function emptyText(entries: readonly PickerEntry[]): string {
  return entries.some((e) => e.name.startsWith('.')) ? 'Only hidden items here — toggle 🙈 to show them.' : 'This folder is empty';
}

// ---- recent and last folders ------------------------------------------------------

export function pushRecent(list: readonly string[], folder: string): string[] {
  return [folder, ...list.filter((f) => f !== folder)].slice(0, RECENT_LIMIT);
}

function isTextList(v: unknown): v is string[] {
  return Array.isArray(v) && v.every((x) => typeof x === 'string');
}

export function readRecent(stateKey: string): string[] {
  return readJson<string[]>(filePickerKey(stateKey, 'recent-dirs'), [], isTextList).slice(0, RECENT_LIMIT);
}

export function rememberRecent(stateKey: string, folder: string): void {
  writeJson(filePickerKey(stateKey, 'recent-dirs'), pushRecent(readRecent(stateKey), folder));
}

export function readLastDir(stateKey: string): string | null {
  return readString(filePickerKey(stateKey, 'last-dir'));
}

export function rememberLastDir(stateKey: string, folder: string): void {
  writeString(filePickerKey(stateKey, 'last-dir'), folder);
}

// ---- saving -----------------------------------------------------------------------

export function checkSaveName(input: string): { name: string } | { error: string } {
  const name = input.trim();
  if (!name) return { error: 'Enter a filename.' };
  if (/[\\/]/.test(name)) return { error: 'Filename must not contain path separators.' };
  return { name };
}

/** The default name's extension when it is one of the formats, else the first format. */
export function initialFormat(defaultFilename: string, formats: readonly SaveFormat[]): string | undefined {
  const ext = extensionOf(defaultFilename);
  return formats.find((f) => f.extension.toLowerCase() === ext)?.extension ?? formats[0]?.extension;
}

/** Swaps a known format extension at the end of the name for the new one. */
export function nameForFormat(name: string, next: string, formats: readonly SaveFormat[]): string {
  const trimmed = name.trim() || 'Untitled';
  const lower = trimmed.toLowerCase();
  const known = formats.find((f) => lower.endsWith(`.${f.extension.toLowerCase()}`));
  const stem = known ? trimmed.slice(0, -(known.extension.length + 1)) : trimmed;
  return `${stem}.${next}`;
}

/** The format a typed name asks for by its extension, if it is one of the formats. */
export function formatOfName(name: string, formats: readonly SaveFormat[]): string | undefined {
  const ext = extensionOf(name.trim());
  return formats.find((f) => f.extension.toLowerCase() === ext)?.extension;
}

/** The name saved under: a name without any extension takes the chosen format's. */
export function savedName(name: string, format: string | undefined, formats: readonly SaveFormat[]): string {
  if (!format || formats.length === 0 || extensionOf(name) !== '') return name;
  return `${name}.${format}`;
}

export function pickerTitle(mode: PickerMode, localMode: boolean): string {
  if (mode === 'folder') return 'Choose Folder';
  if (localMode) return mode === 'open' ? 'Open File' : 'Save File';
  return mode === 'open' ? 'Open from Razadozaz' : 'Save to Razadozaz';
}

export function confirmLabel(mode: PickerMode): string {
  return mode === 'open' ? 'Open' : mode === 'folder' ? 'Choose' : 'Save';
}
