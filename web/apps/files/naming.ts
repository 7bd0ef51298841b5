// Names the app chooses on the user's behalf: for pasted items, new folders
// and documents, renamed office files, imported office files and archives.
import { extensionOf, splitExtension } from '../../shell/paths';

const MAX_NUMBER = 999;

/** " (copy)", then " (copy 2)" … " (copy 999)" before the extension, else "-<ms>". */
export function pasteName(name: string, taken: ReadonlySet<string>, now: number = Date.now()): string {
  if (!taken.has(name)) return name;
  const { stem, extension } = splitExtension(name);
  const first = `${stem} (copy)${extension}`;
  if (!taken.has(first)) return first;
  for (let n = 2; n <= MAX_NUMBER; n++) {
    const candidate = `${stem} (copy ${n})${extension}`;
    if (!taken.has(candidate)) return candidate;
  }
  return `${stem}-${now}${extension}`;
}

/** "Untitled Folder", then "Untitled Folder 2" … 999, else with the time. */
export function untitledFolderName(taken: ReadonlySet<string>, now: number = Date.now()): string {
  const base = 'Untitled Folder';
  if (!taken.has(base)) return base;
  for (let n = 2; n <= MAX_NUMBER; n++) if (!taken.has(`${base} ${n}`)) return `${base} ${n}`;
  return `${base} ${now}`;
}

/** "Untitled.<ext>", then "Untitled 2.<ext>" … 999, else with the time. */
export function untitledDocumentName(extension: string, taken: ReadonlySet<string>, now: number = Date.now()): string {
  if (!taken.has(`Untitled.${extension}`)) return `Untitled.${extension}`;
  for (let n = 2; n <= MAX_NUMBER; n++) if (!taken.has(`Untitled ${n}.${extension}`)) return `Untitled ${n}.${extension}`;
  return `Untitled ${now}.${extension}`;
}

const OFFICE_TEMPLATE_EXTENSIONS = ['.odt', '.ods', '.odp'];

/** The toolbar's document name: a template extension is swapped, any other kept and the chosen one appended. */
export function officeDocumentName(input: string, extension: 'odt' | 'ods' | 'odp'): string {
  const name = input.trim();
  if (!name) return `Untitled.${extension}`;
  const lower = name.toLowerCase();
  const known = OFFICE_TEMPLATE_EXTENSIONS.find((e) => lower.endsWith(e));
  return known ? `${name.slice(0, -known.length)}.${extension}` : `${name}.${extension}`;
}

export const OFFICE_EXTENSIONS: readonly string[] = ['odt', 'ods', 'odp', 'odg', 'docx', 'xlsx', 'pptx'];

export function isOfficeFile(name: string): boolean {
  return OFFICE_EXTENSIONS.includes(extensionOf(name));
}

/**
 * The name a rename produces, or null when it cancels (empty or unchanged).
 * Office files keep their extension when the new name has none of its own.
 */
export function renameTarget(oldName: string, input: string, isFolder: boolean): string | null {
  const name = input.trim();
  if (!name || name === oldName) return null;
  if (isFolder) return name;
  const ext = extensionOf(oldName);
  if (OFFICE_EXTENSIONS.includes(ext) && extensionOf(name) !== ext) {
    const kept = `${name}.${splitExtension(oldName).extension.slice(1)}`;
    return kept === oldName ? null : kept;
  }
  return name;
}

/** How much of a name the rename field preselects: all but the extension. */
export function renameSelection(name: string, isFolder: boolean): [number, number] {
  return [0, isFolder ? name.length : splitExtension(name).stem.length];
}

function stamp(date: Date): string {
  const p = (n: number) => String(n).padStart(2, '0');
  return `${date.getUTCFullYear()}${p(date.getUTCMonth() + 1)}${p(date.getUTCDate())}T${p(date.getUTCHours())}${p(date.getUTCMinutes())}${p(date.getUTCSeconds())}Z`;
}

/** "<stem>-imported-<UTC stamp><ext>", the stem cleaned to letters, digits, ".", "_" and "-". */
export function importedOfficeName(name: string, date: Date): string {
  const { stem, extension } = splitExtension(name);
  const clean =
    stem
      .replace(/[^\p{L}\p{N}._-]+/gu, '-')
      .replace(/-{2,}/g, '-')
      .replace(/^-+|-+$/g, '') || 'document';
  return `${clean}-imported-${stamp(date)}${extension}`;
}

function isoDay(date: Date): string {
  const p = (n: number) => String(n).padStart(2, '0');
  return `${date.getFullYear()}-${p(date.getMonth() + 1)}-${p(date.getDate())}`;
}

/** "<stem>.zip" for one item, else "Archive-<YYYY-MM-DD>.zip". */
export function defaultArchiveName(names: readonly string[], date: Date): string {
  if (names.length === 1) return `${splitExtension(names[0]!).stem}.zip`;
  return `Archive-${isoDay(date)}.zip`;
}

/** The archive name to use, the reason it cannot be used, or null for a blank answer (cancel). */
export function checkArchiveName(input: string): { name: string } | { error: string } | null {
  const name = input.trim();
  if (/[\\/]/.test(name)) return { error: 'Archive name must not contain path separators.' };
  if (!name) return null;
  return { name: name.toLowerCase().endsWith('.zip') ? name : `${name}.zip` };
}
