// The Text Editor's document rules: names, the draft kept across restarts, what
// an open request carries, and which dropped files it takes.
import { extensionOf as extensionOfPath } from '../../shell/paths';
import { NO_EXTENSION } from '../../shell/widgets/filePicker/pickerModel';

export const DEFAULT_FILENAME = 'Untitled.txt';

/** Drafts of larger documents are not kept: storage could not hold them and writing them would stall typing. */
export const DRAFT_LIMIT = 5 * 1024 * 1024;

export interface DocumentFields {
  content: string;
  filename: string;
  /** Absolute path of the file it came from or was saved to. */
  sourcePath: string | null;
  /** The text at the last open or save. */
  savedContent: string;
}

export const EMPTY_DOCUMENT: DocumentFields = { content: '', filename: DEFAULT_FILENAME, sourcePath: null, savedContent: '' };

function nameOr(value: unknown): string {
  return typeof value === 'string' && value !== '' ? value : DEFAULT_FILENAME;
}

/** The stored draft; plain text from older versions is the content of an untitled document. */
export function parseDraft(raw: string | null): DocumentFields {
  if (raw === null) return EMPTY_DOCUMENT;
  if (!raw.startsWith('{')) return { ...EMPTY_DOCUMENT, content: raw };
  let value: unknown;
  try {
    value = JSON.parse(raw);
  } catch {
    return EMPTY_DOCUMENT;
  }
  if (typeof value !== 'object' || value === null) return EMPTY_DOCUMENT;
  const v = value as Record<string, unknown>;
  return {
    content: typeof v.content === 'string' ? v.content : '',
    filename: nameOr(v.filename),
    sourcePath: typeof v.sourcePath === 'string' && v.sourcePath !== '' ? v.sourcePath : null,
    savedContent: typeof v.savedContent === 'string' ? v.savedContent : '',
  };
}

export function serialiseDraft(doc: DocumentFields): string {
  return JSON.stringify({ content: doc.content, filename: doc.filename, sourcePath: doc.sourcePath, savedContent: doc.savedContent });
}

/** The last segment of a path, back-slashes counting as separators. */
export function lastSegment(path: string): string {
  const parts = path.replace(/\\/g, '/').split('/').filter((p) => p !== '');
  return parts.at(-1) ?? path;
}

/** The lower-cased extension after the last dot of the name; none for a name that only starts with a dot. */
export function extensionOf(filename: string): string {
  return extensionOfPath(lastSegment(filename));
}

export function windowTitle(filename: string, dirty: boolean): string {
  return `${dirty ? '● ' : ''}${filename} — Text Editor`;
}

/** What Save As proposes: the name itself when it has an extension of some kind, else with ".txt". */
export function proposedSaveName(filename: string): string {
  return filename.endsWith('.txt') || filename.includes('.') ? filename : `${filename}.txt`;
}

export function countsText(lines: number, chars: number): string {
  return `${lines} lines · ${chars} chars`;
}

export interface OpenRequest {
  path: string;
  filename: string;
  source: 'local' | 'workspace';
  /** The text, when the sender read it already. */
  content?: string;
}

/** A hand-over value as an open request; anything without a path or content is none. */
export function parseOpenRequest(value: unknown): OpenRequest | null {
  if (typeof value !== 'object' || value === null) return null;
  const v = value as Record<string, unknown>;
  const path = typeof v.path === 'string' ? v.path : '';
  const content = typeof v.content === 'string' ? v.content : undefined;
  if (path === '' && content === undefined) return null;
  const request: OpenRequest = {
    path,
    filename: typeof v.filename === 'string' ? v.filename : '',
    source: v.source === 'local' ? 'local' : 'workspace',
  };
  if (content !== undefined) request.content = content;
  return request;
}

// What the layers below say when a read fails, in the words of this program.
const READ_FAILURES: ReadonlyArray<[RegExp, string]> = [
  [/\(os error (?:1|13)\)|permission denied/i, 'you do not have permission to read it'],
  [/\(os error 2\)|no such file|not found/i, 'it does not exist (it may have been moved or deleted)'],
  [/\(os error 21\)|is a directory|got a folder/i, 'it is a folder'],
  [/valid UTF-8|malformed|encoding/i, 'it is not a text document (its content is not UTF-8 text)'],
  [/JSON|unexpected token|unterminated/i, 'the answer from the workspace server could not be read'],
];

/** Why a file did not open, said with its name; the bare fact when the cause is unknown. */
export function openFailure(filename: string, error?: string): string {
  const name = filename || 'the file';
  const text = (error ?? '').trim();
  if (!text) return `Failed to open ${name}.`;
  const known = READ_FAILURES.find(([pattern]) => pattern.test(text));
  const reason = known ? known[1] : text.replace(/\s*\(os error \d+\)\s*$/, '').replace(/\.$/, '');
  return `Failed to open ${name}: ${reason.charAt(0).toLowerCase()}${reason.slice(1)}.`;
}

/** Files that may be dropped on the editor from the desktop. */
export const DROP_EXTENSIONS: readonly string[] = ['txt', 'md', 'log', 'json', 'csv'];

export const DROP_REFUSED = 'Only text documents (.txt, .md, .log, .json, .csv) can be dropped into Text Editor.';

export function dropBanner(paths: readonly string[]): string {
  return paths.length === 1 ? `Drop to open ${lastSegment(paths[0]!)}` : `Drop to open ${paths.length} text documents`;
}

export function isDroppable(path: string): boolean {
  return DROP_EXTENSIONS.includes(extensionOf(path));
}

/** Extensions the open and save dialogs offer. */
export const PICKER_EXTENSIONS: readonly string[] = ['txt', 'md', 'log', 'json', 'csv', 'js', 'ts', 'jsx', 'tsx', 'py', 'sh', 'yaml', 'yml', 'html', 'css', 'rs', 'go', 'sql', 'xml'];

/** What the open dialog lists: a text file is often saved without an extension. */
export const OPEN_EXTENSIONS: readonly string[] = [...PICKER_EXTENSIONS, NO_EXTENSION];

/** The desktop file chooser's accept list. */
export const CHOOSER_ACCEPT = `${PICKER_EXTENSIONS.map((e) => `.${e}`).join(',')},text/plain`;

export const SAVE_DIALOG_FILTERS: Array<[string, string[]]> = [
  ['Text Files', ['txt', 'md', 'log', 'json', 'csv']],
  ['All Files', ['*']],
];
