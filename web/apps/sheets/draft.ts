// The draft kept in local storage: the workbook, its file name and where it
// came from, rewritten after every change so that a reload loses nothing.
import { sanitizeWorkbook } from './workbookFile';
import type { Workbook } from './workbook';

export const UNTITLED = 'Untitled.owsheet';

export interface Draft {
  workbook: Workbook;
  filename: string;
  sourcePath: string | null;
}

function isObject(v: unknown): v is Record<string, unknown> {
  return typeof v === 'object' && v !== null && !Array.isArray(v);
}

/** Reads a stored draft (already parsed JSON, or null when missing or unreadable). */
export function readDraft(stored: unknown): Draft {
  if (!isObject(stored)) return { workbook: sanitizeWorkbook(null), filename: UNTITLED, sourcePath: null };
  const source = 'workbook' in stored ? stored.workbook : 'model' in stored ? stored.model : stored;
  const sourcePath = typeof stored.sourcePath === 'string' ? stored.sourcePath : null;
  const filename = sourcePath !== null && typeof stored.filename === 'string' && stored.filename !== '' ? stored.filename : UNTITLED;
  return { workbook: sanitizeWorkbook(source), filename, sourcePath };
}
