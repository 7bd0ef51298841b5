// Folder colours: a map from mailbox path to a colour, which follows folder
// renames (the folder and everything under it) and forgets deleted folders.
export type FolderColors = Record<string, string>;

export const FOLDER_PALETTE: readonly { name: string; color: string }[] = [
  { name: 'Red', color: '#e5484d' },
  { name: 'Orange', color: '#f76b15' },
  { name: 'Yellow', color: '#ffc53d' },
  { name: 'Green', color: '#30a46c' },
  { name: 'Blue', color: '#3478f6' },
  { name: 'Purple', color: '#8e4ec6' },
  { name: 'Grey', color: '#8b8d98' },
];
export const NO_COLOUR = 'No colour';

export function readFolderColors(stored: unknown): FolderColors {
  if (typeof stored !== 'object' || stored === null || Array.isArray(stored)) return {};
  const out: FolderColors = {};
  for (const [path, color] of Object.entries(stored)) if (typeof color === 'string' && color) out[path] = color;
  return out;
}

export function setFolderColor(map: FolderColors, path: string, color: string | null): FolderColors {
  const next = { ...map };
  if (color) next[path] = color;
  else delete next[path];
  return next;
}

function within(path: string, root: string, delimiter: string): boolean {
  return path === root || (delimiter !== '' && path.startsWith(root + delimiter));
}

export function renameFolderColors(map: FolderColors, from: string, to: string, delimiter: string): FolderColors {
  const next: FolderColors = {};
  for (const [path, color] of Object.entries(map)) {
    if (within(path, from, delimiter)) next[to + path.slice(from.length)] = color;
    else if (!(path in next)) next[path] = color;
  }
  return next;
}

export function dropFolderColors(map: FolderColors, removed: string, delimiter: string): FolderColors {
  return Object.fromEntries(Object.entries(map).filter(([path]) => !within(path, removed, delimiter)));
}
