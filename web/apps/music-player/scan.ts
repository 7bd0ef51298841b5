// The folder scan: breadth-first, hidden entries skipped, bounded in depth and
// in the number of folders listed.
import { isAudioName } from './library';

export interface ScanEntry {
  name: string;
  kind: 'folder' | 'file';
}

export const SCAN_MAX_DEPTH = 8;
export const SCAN_MAX_FOLDERS = 2000;

function join(folder: string, name: string): string {
  return folder.endsWith('/') ? folder + name : `${folder}/${name}`;
}

/** Paths of the audio files below `root`. A folder that cannot be listed is skipped. */
export async function scanFolder(
  root: string,
  list: (path: string) => Promise<ScanEntry[]>,
  onProgress: (found: number) => void = () => {},
  signal?: AbortSignal,
): Promise<string[]> {
  const found: string[] = [];
  const queue: Array<{ path: string; depth: number }> = [{ path: root, depth: 0 }];
  let listed = 0;
  for (let head = 0; head < queue.length && listed < SCAN_MAX_FOLDERS; head++) {
    if (signal?.aborted) throw new DOMException('Scan cancelled', 'AbortError');
    const { path, depth } = queue[head]!;
    listed++;
    let entries: ScanEntry[];
    try {
      entries = await list(path);
    } catch {
      continue;
    }
    const before = found.length;
    for (const e of entries) {
      if (e.name.startsWith('.')) continue;
      if (e.kind === 'folder') {
        if (depth < SCAN_MAX_DEPTH) queue.push({ path: join(path, e.name), depth: depth + 1 });
      } else if (isAudioName(e.name)) {
        found.push(join(path, e.name));
      }
    }
    if (found.length !== before) onProgress(found.length);
  }
  return found;
}
