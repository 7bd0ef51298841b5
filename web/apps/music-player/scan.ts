// The folder scan: breadth-first, hidden entries skipped, bounded in depth and
// in the number of folders listed.
import { joinPath } from '../../shell/paths';
import { isAudioName } from './library';

export interface ScanEntry {
  name: string;
  kind: 'folder' | 'file';
}

/** A local listing's entries as the scan needs them: names and kinds only
 *  (the general reader also turns every entry's time into text). */
export function scanEntries(raw: unknown): ScanEntry[] {
  if (!Array.isArray(raw)) return [];
  const out: ScanEntry[] = [];
  for (const e of raw as Array<{ name?: unknown; type?: unknown } | null>) {
    if (typeof e?.name === 'string') out.push({ name: e.name, kind: e.type === 'folder' ? 'folder' : 'file' });
  }
  return out;
}

export const SCAN_MAX_DEPTH = 8;
export const SCAN_MAX_FOLDERS = 2000;

/** Folders listed at once from the local disk: the shell answers each listing
 *  on its own, so many in flight hide the time each one spends going there
 *  and back, and let the shell go on listing while the page is drawing (the
 *  window redraws in full when the folder picker closes, just as the scan
 *  starts), when the page can neither take answers nor send new listings. */
export const SCAN_LANES = 128;
/** Folders listed at once from the workspace server. */
export const SERVER_SCAN_LANES = 16;

/** The audio files below `root` (their paths, or what `make` makes of each),
 *  folder by folder in breadth-first order, with at most `lanes` listings in
 *  flight. A folder that cannot be listed is skipped. `make` runs as each
 *  folder's answer comes in, while other listings are still out, so nothing
 *  per file is left to do once the last folder has answered. */
export async function scanFolder<T = string>(
  root: string,
  list: (path: string) => Promise<ScanEntry[]>,
  onProgress: (found: number) => void = () => {},
  signal?: AbortSignal,
  lanes = SCAN_LANES,
  make: (path: string) => T = (path) => path as T,
): Promise<T[]> {
  const queue: Array<{ path: string; depth: number }> = [{ path: root, depth: 0 }];
  // The files of each folder, by its place in the queue, so the answer keeps
  // the breadth-first order whichever listing comes back first.
  const files: T[][] = [];
  let head = 0;
  let found = 0;
  let active = 0;
  // Lanes with nothing to list wait here for a listing in flight to add folders.
  let wake: Array<() => void> = [];
  const settled = () => {
    const waiting = wake;
    wake = [];
    for (const w of waiting) w();
  };
  const lane = async (): Promise<void> => {
    for (;;) {
      if (signal?.aborted) throw new DOMException('Scan cancelled', 'AbortError');
      if (head >= SCAN_MAX_FOLDERS) return;
      if (head >= queue.length) {
        if (active === 0) return;
        await new Promise<void>((resolve) => wake.push(resolve));
        continue;
      }
      const at = head++;
      const { path, depth } = queue[at]!;
      active++;
      let entries: ScanEntry[] = [];
      try {
        entries = await list(path);
      } catch {
        // an unreadable folder adds nothing
      }
      const here: T[] = [];
      for (const e of entries) {
        if (e.name.startsWith('.')) continue;
        if (e.kind === 'folder') {
          if (depth < SCAN_MAX_DEPTH) queue.push({ path: joinPath(path, e.name), depth: depth + 1 });
        } else if (isAudioName(e.name)) {
          here.push(make(joinPath(path, e.name)));
        }
      }
      files[at] = here;
      active--;
      settled();
      if (here.length) onProgress((found += here.length));
    }
  };
  // Cancelling ends the scan at once, even with listings still unanswered.
  const cancelled = new Promise<never>((_, reject) => {
    signal?.addEventListener('abort', () => reject(new DOMException('Scan cancelled', 'AbortError')), { once: true });
  });
  await Promise.race([Promise.all(Array.from({ length: lanes }, lane)), cancelled]);
  const out: T[] = [];
  for (const here of files) if (here) for (const item of here) out.push(item);
  return out;
}
