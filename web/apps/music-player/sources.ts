// Where a track's bytes come from: the shell's local media URL for local files,
// the workspace server's download otherwise. Tag reads ask for ranges only
// and read no more than they asked for.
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

/** The first `limit` bytes of an answer's body; the rest is never read. */
async function firstBytes(response: Response, limit: number): Promise<Uint8Array> {
  const reader = response.body?.getReader();
  if (!reader) return new Uint8Array(await response.arrayBuffer()).subarray(0, limit);
  const out = new Uint8Array(limit);
  let length = 0;
  try {
    while (length < limit) {
      const { done, value } = await reader.read();
      if (done) break;
      const take = Math.min(value.length, limit - length);
      out.set(value.subarray(0, take), length);
      length += take;
    }
  } finally {
    await reader.cancel().catch(() => {});
  }
  return out.subarray(0, length);
}

/** The bytes of one range; null when the answer is not a success. A server
 *  that ignores the range answers 200 with the whole file: of that, only a
 *  head is read (the file's first bytes are the range asked for), never a
 *  tail, which would mean reading it all. */
async function fetchRange(track: Track, range: { from: number; length: number } | 'last128', signal?: AbortSignal): Promise<Uint8Array | null> {
  const remote = usesLocalUrl(track) ? null : download(track.path);
  const asked = range === 'last128' ? '-128' : `${range.from}-${range.from + range.length - 1}`;
  const init: RequestInit = { headers: { ...remote?.headers, range: `bytes=${asked}` } };
  if (signal) init.signal = signal;
  const response = await fetch(remote ? remote.url : localMediaUrl(track.path), init);
  if (response.status === 206) return new Uint8Array(await response.arrayBuffer());
  if (response.status === 200 && range !== 'last128' && range.from === 0) return firstBytes(response, range.length);
  await response.body?.cancel().catch(() => {});
  return null;
}

/** The file's own tags: ID3v2 from its head, ID3v1 from an MP3's last 128 bytes. */
export async function readTags(track: Track, signal?: AbortSignal): Promise<FoundTags | null> {
  if (track.ext === 'wav') return null;
  let found: FoundTags | null = null;
  try {
    const head = await fetchRange(track, { from: 0, length: TAG_HEAD_BYTES }, signal);
    found = head ? parseId3v2(head) : null;
  } catch (error) {
    if (signal?.aborted) throw error;
  }
  if (!hasNamingTags(found) && track.ext === 'mp3') {
    try {
      const tail = await fetchRange(track, 'last128', signal);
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
