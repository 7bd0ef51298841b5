// The music library, streams and playlists: plain data and the rules over it.
import { baseName, extensionOf } from '../../shell/paths';
import { readJson, writeJson } from '../../shell/storage';
import { userCollator } from '../../shell/ui/collation';
import { BUILT_IN_STREAMS, GENRES, type Stream } from './streams';
import type { FoundTags } from './id3';

export const AUDIO_EXTENSIONS = ['mp3', 'wav', 'flac', 'ogg', 'm4a', 'aac', 'opus'] as const;

export type TrackSource = 'local' | 'workspace';

export interface TrackTags {
  title: string;
  artist?: string;
  album?: string;
  trackNo?: number;
  year?: number;
}

export interface Track {
  id: string;
  path: string;
  source: TrackSource;
  ext: string;
  tags: TrackTags;
  addedAt: number;
  enriched: boolean;
}

export type { Stream } from './streams';

export interface Playlist {
  id: string;
  name: string;
  paths: string[];
}

export const MY_STREAMS = 'My Streams';


export function isAudioName(name: string): boolean {
  return (AUDIO_EXTENSIONS as readonly string[]).includes(extensionOf(name));
}

const NOT_ALBUMS = new Set(['Music', 'cloud', 'nextcloud']);

export function tagsFromPath(path: string): TrackTags {
  return tagsFromParts(pathParts(path));
}

// The name and the folder it sits in, read from the end of the path: a scan
// makes thousands of tracks at once, so this avoids splitting whole paths.
function pathParts(path: string): { name: string; folder: string } {
  let end = path.length;
  while (end > 0 && path[end - 1] === '/') end--;
  const slash = path.lastIndexOf('/', end - 1);
  const name = path.slice(slash + 1, end);
  let folderEnd = slash;
  while (folderEnd > 0 && path[folderEnd - 1] === '/') folderEnd--;
  const folder = folderEnd > 0 ? path.slice(path.lastIndexOf('/', folderEnd - 1) + 1, folderEnd) : '';
  return { name: name || path, folder };
}

function tagsFromParts({ name, folder }: { name: string; folder: string }): TrackTags {
  const dot = name.lastIndexOf('.');
  const stem = dot > 0 ? name.slice(0, dot) : name;
  const tags: TrackTags = { title: stem };
  const split = stem.indexOf(' - ', 1);
  if (split > 0) {
    tags.artist = stem.slice(0, split).trim();
    tags.title = stem.slice(split + 3).trim();
  }
  if (folder && !NOT_ALBUMS.has(folder)) tags.album = folder;
  return tags;
}

/** Formats whose files carry no tags we read: their tracks never wait for a tag read. */
const UNTAGGED = new Set(['wav']);

export function makeTrack(path: string, source: TrackSource, addedAt: number): Track {
  const parts = pathParts(path);
  const ext = extensionOf(parts.name);
  return { id: `lib:${path}`, path, source, ext, tags: tagsFromParts(parts), addedAt, enriched: UNTAGGED.has(ext) };
}

/** The library with the new tracks appended; a path already present stays as it was. */
export function mergeTracks(library: readonly Track[], incoming: readonly Track[]): Track[] {
  const seen = new Set(library.map((t) => t.path));
  const out = [...library];
  for (const t of incoming) {
    if (seen.has(t.path)) continue;
    seen.add(t.path);
    out.push(t);
  }
  return out;
}

export function applyFoundTags(track: Track, found: FoundTags | null): Track {
  const tags = { ...track.tags };
  if (found) {
    if (found.title?.trim()) tags.title = found.title.trim();
    if (found.artist?.trim()) tags.artist = found.artist.trim();
    if (found.album?.trim()) tags.album = found.album.trim();
    if (found.trackNo !== undefined) tags.trackNo = found.trackNo;
    if (found.year !== undefined) tags.year = found.year;
  }
  return { ...track, tags, enriched: true };
}

export const displayTitle = (t: Track): string => t.tags.title?.trim() || baseName(t.path);
export const displayArtist = (t: Track): string => t.tags.artist?.trim() || 'Unknown Artist';
export const displayAlbum = (t: Track): string => t.tags.album?.trim() || 'Unknown Album';

/** A collator for titles and names in the user's language (English when started without one). */
export function titleCollator(locale?: string): Intl.Collator {
  return userCollator({ sensitivity: 'base' }, locale);
}

// One collator for every comparison: localeCompare with options builds a new
// one per call, which makes sorting thousands of tracks take seconds.
const collator = titleCollator();
const byText = (a: string, b: string): number => collator.compare(a, b);

export function sortByTitle(tracks: readonly Track[]): Track[] {
  // Each title worked out once rather than twice per comparison.
  return tracks
    .map((track) => ({ track, title: displayTitle(track) }))
    .sort((a, b) => byText(a.title, b.title))
    .map((e) => e.track);
}

/** Inside an artist or album: by track number (tracks without one last), then by title. */
export function sortByTrackNo(tracks: readonly Track[]): Track[] {
  return [...tracks].sort((a, b) => {
    const x = a.tags.trackNo ?? Number.POSITIVE_INFINITY, y = b.tags.trackNo ?? Number.POSITIVE_INFINITY;
    if (x !== y) return x < y ? -1 : 1;
    return byText(displayTitle(a), displayTitle(b));
  });
}

export interface ArtistGroup {
  name: string;
  tracks: Track[];
}

export function artists(tracks: readonly Track[]): ArtistGroup[] {
  const map = new Map<string, Track[]>();
  for (const t of tracks) map.set(displayArtist(t), [...(map.get(displayArtist(t)) ?? []), t]);
  return [...map].map(([name, list]) => ({ name, tracks: sortByTrackNo(list) })).sort((a, b) => byText(a.name, b.name));
}

export interface AlbumGroup {
  key: string;
  album: string;
  artist: string;
  tracks: Track[];
}

export function albums(tracks: readonly Track[]): AlbumGroup[] {
  const map = new Map<string, AlbumGroup>();
  for (const t of tracks) {
    const album = displayAlbum(t), artist = displayArtist(t);
    const key = `${album}\u0000${artist}`;
    const group = map.get(key) ?? { key, album, artist, tracks: [] };
    group.tracks.push(t);
    map.set(key, group);
  }
  return [...map.values()]
    .map((g) => ({ ...g, tracks: sortByTrackNo(g.tracks) }))
    .sort((a, b) => byText(a.album, b.album) || byText(a.artist, b.artist));
}

export function recentlyAdded(tracks: readonly Track[], count = 12): Track[] {
  return [...tracks].sort((a, b) => b.addedAt - a.addedAt).slice(0, count);
}

export function searchLibrary(query: string, tracks: readonly Track[], streams: readonly Stream[]): { tracks: Track[]; streams: Stream[] } {
  const q = query.trim().toLowerCase();
  if (!q) return { tracks: [], streams: [] };
  const has = (s: string | undefined) => !!s && s.toLowerCase().includes(q);
  return {
    tracks: sortByTitle(tracks.filter((t) => has(displayTitle(t)) || has(t.tags.artist) || has(t.tags.album))),
    streams: streams.filter((s) => has(s.title)),
  };
}

export function songCount(n: number): string {
  return n === 1 ? '1 song' : `${n} songs`;
}

// ---- streams ----------------------------------------------------------------------------

/** Only web radio: a stream address must be http or https. */
export function checkStreamUrl(input: string): { url: string } | { error: string } {
  const text = input.trim();
  let url: URL;
  try {
    url = new URL(text);
  } catch {
    return { error: 'Enter a stream address starting with http:// or https://.' };
  }
  if (url.protocol !== 'http:' && url.protocol !== 'https:') return { error: 'Enter a stream address starting with http:// or https://.' };
  return { url: url.href };
}

export function addUserStream(streams: readonly Stream[], url: string, newId: () => string): Stream[] {
  const mine = streams.filter((s) => s.genre === MY_STREAMS).length;
  return [...streams, { id: `stream-${newId()}`, title: `Custom Stream ${mine + 1}`, genre: MY_STREAMS, url }];
}

/** Stored streams with every built-in one that is missing appended. */
export function withBuiltInStreams(stored: readonly Stream[]): Stream[] {
  const ids = new Set(stored.map((s) => s.id));
  return [...stored, ...BUILT_IN_STREAMS.filter((s) => !ids.has(s.id))];
}

export function streamGroups(streams: readonly Stream[]): Array<{ genre: string; streams: Stream[] }> {
  const order = [MY_STREAMS, ...GENRES];
  const map = new Map<string, Stream[]>();
  for (const s of streams) map.set(s.genre, [...(map.get(s.genre) ?? []), s]);
  const rank = (g: string) => (order.includes(g) ? order.indexOf(g) : order.length);
  return [...map].map(([genre, list]) => ({ genre, streams: list })).sort((a, b) => rank(a.genre) - rank(b.genre));
}

// ---- playlists --------------------------------------------------------------------------

export function createPlaylist(lists: readonly Playlist[], name: string, newId: () => string, firstPath?: string): Playlist[] {
  return [...lists, { id: `pl-${newId()}`, name, paths: firstPath ? [firstPath] : [] }];
}

export function addToPlaylist(lists: readonly Playlist[], id: string, path: string): { lists: Playlist[]; added: boolean } {
  const list = lists.find((p) => p.id === id);
  if (!list || list.paths.includes(path)) return { lists: [...lists], added: false };
  return { lists: lists.map((p) => (p.id === id ? { ...p, paths: [...p.paths, path] } : p)), added: true };
}

export function removeFromPlaylist(lists: readonly Playlist[], id: string, path: string): Playlist[] {
  return lists.map((p) => (p.id === id ? { ...p, paths: p.paths.filter((x) => x !== path) } : p));
}

export function playlistTracks(list: Playlist, tracks: readonly Track[]): Track[] {
  const byPath = new Map(tracks.map((t) => [t.path, t]));
  return list.paths.flatMap((p) => byPath.get(p) ?? []);
}

// ---- storage ----------------------------------------------------------------------------

export type ModeSuffix = 'local' | 'server';

export const storageKeys = (mode: ModeSuffix) => ({
  library: `ow-music-library:${mode}`,
  streams: `ow-music-streams:${mode}`,
  playlists: `ow-music-playlists:${mode}`,
});

const isArray = (v: unknown): v is unknown[] => Array.isArray(v);

function validTrack(v: unknown): v is Track {
  const t = v as Track;
  return !!t && typeof t.path === 'string' && typeof t.id === 'string' && !!t.tags && typeof t.tags === 'object';
}

function validStream(v: unknown): v is Stream {
  const s = v as Stream;
  return !!s && typeof s.id === 'string' && typeof s.url === 'string' && typeof s.title === 'string' && /^https?:\/\//i.test(s.url);
}

function validPlaylist(v: unknown): v is Playlist {
  const p = v as Playlist;
  return !!p && typeof p.id === 'string' && typeof p.name === 'string' && Array.isArray(p.paths);
}

export function loadStored(mode: ModeSuffix): { tracks: Track[]; streams: Stream[]; playlists: Playlist[] } {
  const keys = storageKeys(mode);
  return {
    tracks: readJson<unknown[]>(keys.library, [], isArray).filter(validTrack),
    streams: withBuiltInStreams(readJson<unknown[]>(keys.streams, [], isArray).filter(validStream)),
    playlists: readJson<unknown[]>(keys.playlists, [], isArray).filter(validPlaylist),
  };
}

export function store(mode: ModeSuffix, what: 'library' | 'streams' | 'playlists', value: unknown): void {
  writeJson(storageKeys(mode)[what], value);
}

/** A value written a while after it changes rather than at once: the library's
 *  JSON is written synchronously and takes tens of milliseconds for a few
 *  thousand tracks, too long to spend before a change is on screen. Changes
 *  within `delayMs` of the first one make one write of the latest value;
 *  `flush` writes what is pending now (the page being hidden, the view closed). */
export function laterWriter<T>(write: (value: T) => void, delayMs: number): { set(value: T): void; flush(): void } {
  let pending: { value: T } | null = null;
  let timer: ReturnType<typeof setTimeout> | undefined;
  const flush = () => {
    clearTimeout(timer);
    timer = undefined;
    if (!pending) return;
    const { value } = pending;
    pending = null;
    write(value);
  };
  return {
    set(value: T) {
      pending = { value };
      timer ??= setTimeout(flush, delayMs);
    },
    flush,
  };
}
