// Saving a message's attachment into the workspace Downloads folder under a
// safe, free name.
import { safeAttachmentName, uniqueFileName } from './mailModel';

export const DOWNLOADS_PARENT = '/home/user/cloud/nextcloud';
export const DOWNLOADS = `${DOWNLOADS_PARENT}/Downloads`;

export interface DownloadsDeps {
  readFolder(path: string): Promise<{ kind: 'folder'; entries: { name: string }[] } | { kind: 'file' }>;
  createFolder(parentPath: string, name: string): Promise<unknown>;
  save(path: string, bytes: Uint8Array, appId: string): Promise<{ path: string }>;
  now(): number;
}

async function folderNames(deps: DownloadsDeps): Promise<Set<string>> {
  try {
    const folder = await deps.readFolder(DOWNLOADS);
    if (folder.kind === 'folder') return new Set(folder.entries.map((e) => e.name));
  } catch {
    // not there yet: made below
  }
  try {
    await deps.createFolder(DOWNLOADS_PARENT, 'Downloads');
  } catch (e) {
    throw new Error(`failed to create ${DOWNLOADS}: ${e instanceof Error ? e.message : String(e)}`, { cause: e });
  }
  return new Set();
}

/** Saves the bytes under a free name and answers the saved path. */
export async function saveToDownloads(deps: DownloadsDeps, name: string, bytes: () => Promise<Uint8Array>): Promise<string> {
  const taken = await folderNames(deps);
  const file = uniqueFileName(safeAttachmentName(name), taken, deps.now());
  const saved = await deps.save(`${DOWNLOADS}/${file}`, await bytes(), 'mail');
  return saved.path;
}

/** "Downloads/report.pdf" of a saved path. */
export function lastTwoSegments(path: string): string {
  return path.split('/').filter(Boolean).slice(-2).join('/');
}
