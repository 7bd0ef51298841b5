// Saving a message's attachment into a Downloads folder under a safe, free
// name: the workspace's, or in local mode the one in the user's home folder.
import { safeAttachmentName, uniqueFileName } from './mailModel';

export const DOWNLOADS_PARENT = '/home/user/cloud/nextcloud';

export interface DownloadsDeps {
  /** The folder that holds Downloads; the workspace's when not given. */
  parent?(): Promise<string>;
  readFolder(path: string): Promise<{ kind: 'folder'; entries: { name: string }[] } | { kind: 'file' }>;
  createFolder(parentPath: string, name: string): Promise<unknown>;
  save(path: string, bytes: Uint8Array, appId: string): Promise<{ path: string }>;
  now(): number;
}

async function folderNames(deps: DownloadsDeps, parent: string): Promise<Set<string>> {
  const downloads = `${parent}/Downloads`;
  try {
    const folder = await deps.readFolder(downloads);
    if (folder.kind === 'folder') return new Set(folder.entries.map((e) => e.name));
  } catch {
    // not there yet: made below
  }
  try {
    await deps.createFolder(parent, 'Downloads');
  } catch (e) {
    throw new Error(`failed to create ${downloads}: ${e instanceof Error ? e.message : String(e)}`, { cause: e });
  }
  return new Set();
}

/** Saves the bytes under a free name and answers the saved path. */
export async function saveToDownloads(deps: DownloadsDeps, name: string, bytes: () => Promise<Uint8Array>): Promise<string> {
  const parent = deps.parent ? (await deps.parent()).replace(/\/+$/, '') : DOWNLOADS_PARENT;
  const taken = await folderNames(deps, parent);
  const file = uniqueFileName(safeAttachmentName(name), taken, deps.now());
  const saved = await deps.save(`${parent}/Downloads/${file}`, await bytes(), 'mail');
  return saved.path;
}

/** "Downloads/report.pdf" of a saved path. */
export function lastTwoSegments(path: string): string {
  return path.split('/').filter(Boolean).slice(-2).join('/');
}
