// The fixed tree a plain browser shows when no file server is reachable: just
// enough to try every app that opens files.
import { baseName, parentPath } from '../paths';

export interface DemoEntry {
  name: string;
  type: 'folder' | 'file';
  modified: string;
  /** Bytes of a file's text; undefined for folders. */
  bytes?: number;
}

export const DEMO_HOME = '/home/user';

const MODIFIED = '2026-01-12T09:30:00.000Z';

const FILES: Readonly<Record<string, string>> = {
  '/home/user/readme.md': '# Welcome to Orlinde Razadozaz\n\nThis is a demonstration folder shown while no workspace server is connected.\n',
  '/home/user/notes.txt': 'Things to try:\n- open a file from Files\n- drag files between folders\n- change the wallpaper in Settings\n',
  '/home/user/Documents/meeting-notes.md': '# Meeting notes\n\n- Agenda agreed\n- Next meeting on Monday\n',
  '/home/user/Documents/proposal.odt': 'Project proposal (office document)\n',
  '/home/user/Documents/budget.ods': 'Budget (office spreadsheet)\n',
};

const FOLDERS: readonly string[] = [
  '/home/user',
  '/home/user/Documents',
  '/home/user/Downloads',
  '/home/user/Pictures',
  '/home/user/Projects',
  '/home/user/Projects/orlinde-workspace',
  '/home/user/Projects/website',
  '/home/user/cloud',
  '/home/user/cloud/nextcloud',
];

function trimSlash(path: string): string {
  return path.length > 1 && path.endsWith('/') ? path.slice(0, -1) : path;
}

/** The entries of a demo folder, or undefined when it is none. */
export function demoListing(path: string): DemoEntry[] | undefined {
  const dir = trimSlash(path);
  if (!FOLDERS.includes(dir)) return undefined;
  const folders = FOLDERS.filter((f) => f !== dir && parentPath(f) === dir).map((f): DemoEntry => ({ name: baseName(f), type: 'folder', modified: MODIFIED }));
  const files = Object.keys(FILES)
    .filter((f) => parentPath(f) === dir)
    .map((f): DemoEntry => ({ name: baseName(f), type: 'file', modified: MODIFIED, bytes: new TextEncoder().encode(FILES[f]!).length }));
  return [...folders, ...files];
}

export function demoFileText(path: string): string | undefined {
  return FILES[path];
}

export function isDemoFolder(path: string): boolean {
  return FOLDERS.includes(trimSlash(path));
}
