// Where a track's bytes come from: the shell's local media URL for local files,
// the workspace server's download otherwise. Tag reads ask for ranges only.
import { isLocalMode, localMediaUrl } from '../../shell/bridge';
import { downloadRequest } from '../../shell/server/files';
import { hasNamingTags, parseId3v1, parseId3v2, type FoundTags } from './id3';
import type { Track } from './library';

export const TAG_HEAD_BYTES = 262_144;

function usesLocalUrl(track: Track): boolean {
  return track.source === 'local' || isLocalMode();
}

function download(path: string): { url: string; headers: Record<string, string> } {
  const request = downloadRequest(path);
  if (!request) throw new Error('Not authenticated.');
  return request;
}

/** The bytes of one range; null when the answer is not a success or when the
 *  server ignored the range (we never take a whole file for a tag). */
async function fetchRange(track: Track, range: string, signal?: AbortSignal): Promise<Uint8Array | null> {
  const remote = usesLocalUrl(track) ? null : download(track.path);
  const init: RequestInit = { headers: { ...remote?.headers, range: `bytes=${range}` } };
  if (signal) init.signal = signal;
  const response = await fetch(remote ? remote.url : localMediaUrl(track.path), init);
  if (response.status !== 206) {
    // A 200 would carry the whole file: stop reading it.
    await response.body?.cancel().catch(() => {});
    return null;
  }
  return new Uint8Array(await response.arrayBuffer());
}

/** The file's own tags: ID3v2 from its head, ID3v1 from an MP3's last 128 bytes. */
export async function readTags(track: Track, signal?: AbortSignal): Promise<FoundTags | null> {
  if (track.ext === 'wav') return null;
  let found: FoundTags | null = null;
  try {
    const head = await fetchRange(track, `0-${TAG_HEAD_BYTES - 1}`, signal);
    found = head ? parseId3v2(head) : null;
  } catch (error) {
    if (signal?.aborted) throw error;
  }
  if (!hasNamingTags(found) && track.ext === 'mp3') {
    try {
      const tail = await fetchRange(track, '-128', signal);
      const v1 = tail ? parseId3v1(tail) : null;
      if (v1) found = { ...found, ...v1 };
    } catch (error) {
      if (signal?.aborted) throw error;
    }
  }
  return found;
}

/** A playable URL for a track, and whether it is an object URL to release. */
export async function resolveTrackSource(track: Pick<Track, 'path' | 'source'>): Promise<{ url: string; objectUrl: boolean }> {
  if (track.source === 'local' || isLocalMode()) return { url: localMediaUrl(track.path), objectUrl: false };
  const remote = download(track.path);
  const response = await fetch(remote.url, { headers: remote.headers });
  if (!response.ok) throw new Error(`Failed to load (${response.status})`);
  return { url: URL.createObjectURL(await response.blob()), objectUrl: true };
}

/** Runs `work` over the items, at most `limit` at a time. */
export async function eachLimited<T>(items: readonly T[], limit: number, work: (item: T) => Promise<void>): Promise<void> {
  let next = 0;
  const lane = async () => {
    while (next < items.length) await work(items[next++]!);
  };
  await Promise.all(Array.from({ length: Math.min(limit, items.length) }, lane));
}
