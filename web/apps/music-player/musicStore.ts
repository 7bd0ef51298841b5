// The Music Player's state: library, streams, playlists, the view, the queue
// and what the one audio element is doing.
import { create } from 'zustand';
import { errorMessage } from '../../shell/bridge';
import { baseName } from '../../shell/paths';
import {
  addToPlaylist, addUserStream, applyFoundTags, createPlaylist, displayArtist, displayTitle, laterWriter, loadStored,
  makeTrack, mergeTracks, removeFromPlaylist, store, type ModeSuffix, type Playlist, type Stream, type Track, type TrackSource,
} from './library';
import { nextIndex, previousMove, type QueueItem } from './queue';
import { eachLimited, readTags, resolveTrackSource } from './sources';
import type { FoundTags } from './id3';

export type View =
  | { name: 'home' } | { name: 'search' } | { name: 'streams' } | { name: 'songs' }
  | { name: 'artists'; artist?: string } | { name: 'albums'; album?: string }
  | { name: 'playlist'; id: string };

/** Runs `fn` once the next frame has been drawn (or soon, in a page that draws no frames). */
export function afterPaint(fn: () => void, fallbackMs = 100): void {
  let done = false;
  const run = () => {
    if (done) return;
    done = true;
    clearTimeout(fallback);
    fn();
  };
  const fallback = setTimeout(run, fallbackMs);
  requestAnimationFrame(() => setTimeout(run, 0));
}

export const newId = (): string => crypto.randomUUID();

export function trackItem(t: Track): QueueItem {
  return { id: t.id, title: displayTitle(t), subtitle: displayArtist(t), kind: 'file', path: t.path, source: t.source };
}

export function streamItem(s: Stream): QueueItem {
  return { id: s.id, title: s.title, subtitle: 'Internet stream', kind: 'stream', url: s.url };
}

interface MusicState {
  mode: ModeSuffix;
  tracks: Track[];
  streams: Stream[];
  playlists: Playlist[];
  view: View;
  query: string;
  queue: QueueItem[];
  index: number;
  playing: boolean;
  shuffle: boolean;
  repeat: boolean;
  volume: number;
  status: string;
  scanning: boolean;
}

/**
 * What the status line says when a track cannot be played. A file the engine
 * cannot decode (damaged, or not audio at all) fails with the engine's own
 * "The operation is not supported.", which tells the user nothing.
 */
export function playbackFailure(error: unknown, title: string, media: MediaError | null): string {
  const undecodable =
    media?.code === MediaError.MEDIA_ERR_DECODE ||
    media?.code === MediaError.MEDIA_ERR_SRC_NOT_SUPPORTED ||
    (error instanceof DOMException && error.name === 'NotSupportedError');
  if (undecodable) return `Cannot play “${title}”: the file is damaged or not in a format this player reads.`;
  return errorMessage(error) || 'Playback failed.';
}

const TAG_BATCH = 200;
const TAG_LANES = 4;
/** How long after a change the library is written (sooner when the page is hidden or the view closes). */
export const LIBRARY_WRITE_DELAY = 500;

export function createMusicStore(mode: ModeSuffix, audio: HTMLAudioElement) {
  const sources = new Map<string, { url: string; objectUrl: boolean }>();
  const enriching = new Set<string>();
  let playToken = 0;
  let disposed = false;

  const useStore = create<MusicState>(() => ({
    mode,
    ...loadStored(mode),
    view: { name: 'home' },
    query: '',
    queue: [],
    index: -1,
    playing: false,
    shuffle: false,
    repeat: false,
    volume: 0.8,
    status: '',
    scanning: false,
  }));
  const get = useStore.getState;
  const set = useStore.setState;

  // Written after the change is on screen; pending writes are made at once
  // when the page is hidden or the view goes away, so nothing is lost.
  const library = laterWriter<Track[]>((tracks) => store(mode, 'library', tracks), LIBRARY_WRITE_DELAY);
  const onHidden = () => {
    if (document.visibilityState === 'hidden') library.flush();
  };

  const setTracks = (tracks: Track[], also: Partial<MusicState> = {}) => {
    const before = get().tracks.length;
    set({ ...also, tracks });
    library.set(tracks);
    // Tag reading starts once the new tracks are on screen: its answers and
    // its state changes would otherwise compete with their first drawing.
    if (tracks.length !== before) afterPaint(() => void enrich());
  };
  const setPlaylists = (playlists: Playlist[]) => {
    set({ playlists });
    store(mode, 'playlists', playlists);
  };

  /** Reads the tags of every track not yet read, a batch at a time. */
  async function enrich(): Promise<void> {
    while (!disposed && (await enrichBatch()));
  }

  async function enrichBatch(): Promise<boolean> {
    const todo = get().tracks.filter((t) => !t.enriched && !enriching.has(t.path)).slice(0, TAG_BATCH);
    if (!todo.length) return false;
    todo.forEach((t) => enriching.add(t.path));
    // Results land in groups: one state change per track would redraw long
    // track lists hundreds of times.
    const found = new Map<string, FoundTags | null>();
    let timer: ReturnType<typeof setTimeout> | undefined;
    const flush = () => {
      clearTimeout(timer);
      timer = undefined;
      if (!found.size) return;
      const done = new Map(found);
      found.clear();
      set({ tracks: get().tracks.map((t) => (done.has(t.path) ? applyFoundTags(t, done.get(t.path) ?? null) : t)) });
    };
    await eachLimited(todo, TAG_LANES, async (track) => {
      let tags: FoundTags | null;
      try {
        tags = await readTags(track);
      } catch {
        tags = null;
      }
      enriching.delete(track.path);
      found.set(track.path, tags);
      timer ??= setTimeout(flush, 250);
    });
    flush();
    library.set(get().tracks);
    return true;
  }

  async function playAt(queue: QueueItem[], index: number): Promise<void> {
    const item = queue[index];
    if (!item) return;
    const token = ++playToken;
    set({ queue, index, status: `Loading: ${item.title}…` });
    try {
      let url: string;
      if (item.kind === 'stream') url = item.url!;
      else {
        let source = sources.get(item.path!);
        if (!source) {
          source = await resolveTrackSource({ path: item.path!, source: item.source ?? 'local' });
          sources.set(item.path!, source);
        }
        url = source.url;
      }
      if (token !== playToken) return;
      audio.src = url;
      audio.volume = get().volume;
      await audio.play();
      if (token === playToken) set({ status: `Playing: ${item.title}`, playing: true });
    } catch (error) {
      if (token !== playToken) return;
      set({ status: playbackFailure(error, item.title, audio.error), playing: false });
    }
  }

  const currentTitle = () => {
    const { queue, index } = get();
    return queue[index]?.title ?? '';
  };

  /** Paused by the user, or the queue ran out: the status stops saying "Playing". */
  function stop(status = `Paused: ${currentTitle()}`): void {
    audio.pause();
    set({ playing: false, status });
  }

  // A track that fails after it started (a damaged frame halfway through).
  const onMediaError = () => {
    if (!audio.error || !get().playing) return;
    set({ playing: false, status: playbackFailure(null, currentTitle(), audio.error) });
  };

  const actions = {
    useStore,
    setView: (view: View) => set({ view }),
    setQuery: (query: string) => set({ query }),
    setStatus: (status: string) => set({ status }),
    setScanning: (scanning: boolean) => set({ scanning }),
    enrich,
    /** The view is up: read the tags still missing (again after a dispose). */
    start(): void {
      disposed = false;
      audio.addEventListener('error', onMediaError);
      window.addEventListener('pagehide', library.flush);
      document.addEventListener('visibilitychange', onHidden);
      void enrich();
    },

    /** Makes the track of a file found by a scan started now (the scan makes
     *  them as its listings come in). */
    scanTrackMaker(): (path: string) => Track {
      const source: TrackSource = mode === 'local' ? 'local' : 'workspace';
      const at = Date.now();
      return (path) => makeTrack(path, source, at);
    },

    addScanned(found: Track[], folder: string): void {
      // One state change: the new tracks, the status and the view are drawn together.
      setTracks(mergeTracks(get().tracks, found), {
        status: `Added ${found.length} track(s) from ${baseName(folder) || folder}`,
        ...(found.length ? { view: { name: 'songs' } } : {}),
      });
    },

    addFiles(paths: string[], source: TrackSource = mode === 'local' ? 'local' : 'workspace'): Track[] {
      const now = Date.now();
      setTracks(mergeTracks(get().tracks, paths.map((p, i) => makeTrack(p, source, now + i))));
      return paths.flatMap((p) => get().tracks.find((t) => t.path === p) ?? []);
    },

    addStream(url: string): void {
      const streams = addUserStream(get().streams, url, newId);
      set({ streams, status: 'Stream added' });
      store(mode, 'streams', streams);
    },

    newPlaylist(name: string, track?: Track): Playlist {
      const playlists = createPlaylist(get().playlists, name, newId, track?.path);
      setPlaylists(playlists);
      const created = playlists[playlists.length - 1]!;
      set({ status: `Created “${name}”`, view: { name: 'playlist', id: created.id } });
      return created;
    },

    addToPlaylist(id: string, track: Track): void {
      const list = get().playlists.find((p) => p.id === id);
      if (!list) return;
      const result = addToPlaylist(get().playlists, id, track.path);
      if (!result.added) return set({ status: `“${displayTitle(track)}” is already in ${list.name}` });
      setPlaylists(result.lists);
      set({ status: `Added “${displayTitle(track)}” to ${list.name}` });
    },

    removeFromPlaylist(id: string, path: string): void {
      setPlaylists(removeFromPlaylist(get().playlists, id, path));
    },

    playAt,

    togglePlay(): void {
      const { queue, index, playing } = get();
      if (index < 0 || !queue[index]) {
        const first = get().tracks[0];
        if (first) void playAt(get().tracks.map(trackItem), 0);
        return;
      }
      if (playing) stop();
      else void audio.play().then(
        () => set({ playing: true, status: `Playing: ${currentTitle()}` }),
        (e) => set({ status: playbackFailure(e, currentTitle(), audio.error) }),
      );
    },

    next(): void {
      const { queue, index, shuffle, repeat } = get();
      const n = nextIndex({ length: queue.length, index, shuffle, repeat });
      if (n === null) stop('End of the queue');
      else void playAt(queue, n);
    },

    previous(): void {
      const { queue, index, shuffle, repeat } = get();
      if (index < 0) return;
      const move = previousMove({ length: queue.length, index, shuffle, repeat }, audio.currentTime);
      if ('restart' in move) audio.currentTime = 0;
      else void playAt(queue, move.index);
    },

    toggleShuffle: () => set({ shuffle: !get().shuffle }),
    toggleRepeat: () => set({ repeat: !get().repeat }),
    setVolume(volume: number): void {
      audio.volume = volume;
      set({ volume });
    },

    dispose(): void {
      disposed = true;
      audio.removeEventListener('error', onMediaError);
      window.removeEventListener('pagehide', library.flush);
      document.removeEventListener('visibilitychange', onHidden);
      library.flush();
      playToken++;
      audio.pause();
      audio.removeAttribute('src');
      for (const s of sources.values()) if (s.objectUrl) URL.revokeObjectURL(s.url);
      sources.clear();
    },
  };
  return actions;
}

export type MusicStore = ReturnType<typeof createMusicStore>;
