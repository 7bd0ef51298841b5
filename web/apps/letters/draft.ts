// The draft kept in local storage: the editor's HTML, the file name and where
// it came from, so that a reload loses nothing.
import { readJson, STORAGE_KEYS, writeJson } from '../../shell/storage';
import { UNTITLED } from './letterFile';

export interface LetterDraft {
  content: string;
  filename: string;
  sourcePath: string | null;
}

export const EMPTY_CONTENT = '<p></p>';

/** A stored draft, each field taken when valid and otherwise its default. */
export function readDraft(stored: unknown): LetterDraft {
  const o = typeof stored === 'object' && stored !== null && !Array.isArray(stored) ? (stored as Record<string, unknown>) : {};
  const content = typeof o.content === 'string' && o.content !== '' ? o.content : EMPTY_CONTENT;
  const sourcePath = typeof o.sourcePath === 'string' ? o.sourcePath : null;
  const filename = sourcePath !== null && typeof o.filename === 'string' && o.filename !== '' ? o.filename : UNTITLED;
  return { content, filename, sourcePath };
}

export function loadDraft(): LetterDraft {
  return readDraft(readJson<unknown>(STORAGE_KEYS.lettersDraft, null));
}

/** Whether the browser kept the draft (it refuses when its storage is full). */
export function saveDraft(draft: LetterDraft): boolean {
  return writeJson(STORAGE_KEYS.lettersDraft, draft);
}
