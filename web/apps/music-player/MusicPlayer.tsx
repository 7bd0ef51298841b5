import { createContext, memo, useCallback, useContext, useEffect, useId, useLayoutEffect, useMemo, useRef, useState, type DragEvent, type KeyboardEvent, type MouseEvent } from 'react';
import type { AppViewProps } from '../../shell/apps/appRecord';
import { decodeDriveFileDrag, DRIVE_FILE_DRAG_TYPE, encodeDriveFileDrag } from '../../shell/apps/contracts';
import { HANDOVER, useHandover } from '../../shell/apps/handover';
import { errorMessage, isLocalMode } from '../../shell/bridge';
import { baseName } from '../../shell/paths';
import { fs } from '../../shell/sdk';
import { readResourceFromServer } from '../../shell/server/files';
import { openContextMenu, type MenuItem } from '../../shell/ui/ContextMenu';
import { useAsk, type Ask } from '../../shell/ui/Dialog';
import { FilePicker } from '../../shell/widgets/filePicker';
import { guardMediaStall } from '../../shell/ui/mediaStall';
import {
  albums, artists, AUDIO_EXTENSIONS, checkStreamUrl, displayAlbum, displayArtist, displayTitle, isAudioName,
  playlistTracks, recentlyAdded, searchLibrary, songCount, sortByTitle, streamGroups, type Stream, type Track,
} from './library';
import { createMusicStore, streamItem, trackItem, type MusicStore, type View } from './musicStore';
import { formatTime } from './queue';
import { firstWindow, OVERSCAN, ROW_HEIGHT, rowAfterKey, scrollToShow, visibleRows, type ListWindow } from './rows';
import { SCAN_LANES, scanEntries, scanFolder, SERVER_SCAN_LANES, type ScanEntry } from './scan';
import './musicPlayer.css';

async function listForScan(path: string): Promise<ScanEntry[]> {
  if (isLocalMode()) return scanEntries(await fs.readDir(path, 'music-player'));
  const resource = await readResourceFromServer(path);
  return resource.kind === 'folder' ? resource.entries.map((e) => ({ name: e.name, kind: e.kind })) : [];
}

/** The app's one asker, for the views that name a new playlist. */
const AskContext = createContext<Ask | null>(null);

function useNewPlaylistName(): () => Promise<string | null> {
  const ask = useContext(AskContext);
  return async () => (await ask?.prompt({ title: 'New Playlist', label: 'New playlist name:', confirm: 'Create' }))?.trim() || null;
}

/** The longest the folder picker stays up after "Choose" while the chosen folder is listed. */
const PICKER_HOLD_MS = 150;

function viewTitle(view: View, store: MusicStore): string {
  switch (view.name) {
    case 'home': return 'Home';
    case 'search': return 'Search';
    case 'streams': return 'Streams';
    case 'songs': return 'Songs';
    case 'artists': return view.artist ?? 'Artists';
    case 'albums': return view.album ?? 'Albums';
    case 'playlist': return store.useStore.getState().playlists.find((p) => p.id === view.id)?.name ?? 'Playlist';
  }
}

export default function MusicPlayer(_props: AppViewProps) {
  const audioRef = useRef<HTMLAudioElement | null>(null);
  const ask = useAsk();
  const [store] = useState<MusicStore>(() => {
    const audio = new Audio();
    audioRef.current = audio;
    return createMusicStore(isLocalMode() ? 'local' : 'server', audio);
  });
  const s = store.useStore();
  const [picker, setPicker] = useState<'folder' | 'file' | null>(null);
  const [time, setTime] = useState({ current: 0, duration: 0 });
  const scanAbort = useRef<AbortController | null>(null);
  const choosing = useRef(false);
  const rootRef = useRef<HTMLDivElement | null>(null);
  const contentRef = useRef<HTMLDivElement | null>(null);

  useEffect(() => {
    const audio = audioRef.current!;
    // Kept in the page (without controls, so unseen) for assistive tools and tests.
    audio.dataset.testid = 'music-audio';
    rootRef.current?.appendChild(audio);
    const onTime = () => setTime({ current: audio.currentTime, duration: audio.duration });
    const onEnded = () => store.next();
    const stall = guardMediaStall(audio);
    const onPause = () => { if (!stall.nudging) store.useStore.setState({ playing: false }); };
    const onPlay = () => store.useStore.setState({ playing: true });
    audio.addEventListener('timeupdate', onTime);
    audio.addEventListener('durationchange', onTime);
    // A new source starts the clock and the seek bar afresh, even when it never plays.
    audio.addEventListener('emptied', onTime);
    audio.addEventListener('ended', onEnded);
    audio.addEventListener('pause', onPause);
    audio.addEventListener('play', onPlay);
    store.start();
    return () => {
      audio.removeEventListener('timeupdate', onTime);
      audio.removeEventListener('durationchange', onTime);
      audio.removeEventListener('emptied', onTime);
      audio.removeEventListener('ended', onEnded);
      audio.removeEventListener('pause', onPause);
      audio.removeEventListener('play', onPlay);
      stall.dispose();
      scanAbort.current?.abort();
      store.dispose();
      audio.remove();
    };
  }, [store]);

  const playFileAlone = (path: string) => {
    const [track] = store.addFiles([path]);
    if (track) void store.playAt([trackItem(track)], 0);
  };
  useHandover(HANDOVER.musicPlayer, (value) => {
    const path = (value as { path?: unknown } | null)?.path;
    if (typeof path === 'string' && path) playFileAlone(path);
  });

  const openScan = useCallback(() => setPicker('folder'), []);

  /** Scans `folder`; `underway` is called when the scan first shows on screen. */
  const scan = async (folder: string, underway: () => void = () => {}) => {
    scanAbort.current?.abort();
    const abort = new AbortController();
    scanAbort.current = abort;
    // Nothing on screen changes until the chosen folder has answered and the
    // listings of the folders in it are on their way (or PICKER_HOLD_MS has
    // passed): the picker's closing redraws the whole window, and the page
    // takes no answers while it draws, but the shell goes on listing.
    let shown = false;
    const show = () => {
      if (shown) return;
      shown = true;
      clearTimeout(hold);
      underway();
      store.setScanning(true);
      store.setStatus('Scanning… 0 track(s) found');
    };
    const hold = setTimeout(show, PICKER_HOLD_MS);
    let first = true;
    const list = (path: string) => {
      const answer = listForScan(path);
      if (first) {
        first = false;
        // Queued behind the scan's own handling of this answer, which sends
        // out the next listings.
        const later = () => queueMicrotask(show);
        answer.then(later, later);
      }
      return answer;
    };
    try {
      // The count shows at most every 200 ms, the first time 200 ms in: a
      // repaint per folder would slow the scan.
      let counted = performance.now();
      const progress = (n: number) => {
        const now = performance.now();
        if (now - counted < 200) return;
        counted = now;
        store.setStatus(`Scanning… ${n} track(s) found`);
      };
      const found = await scanFolder(folder, list, progress, abort.signal, isLocalMode() ? SCAN_LANES : SERVER_SCAN_LANES, store.scanTrackMaker());
      show();
      store.addScanned(found, folder);
    } catch (error) {
      show();
      if (!abort.signal.aborted) store.setStatus(errorMessage(error) || 'Scan failed.');
      else store.setStatus('Scan cancelled');
    } finally {
      if (scanAbort.current === abort) scanAbort.current = null;
      store.setScanning(false);
    }
  };

  const onDropWindow = (e: DragEvent) => {
    const data = e.dataTransfer.getData(DRIVE_FILE_DRAG_TYPE);
    if (!data) return;
    e.preventDefault();
    const ref = decodeDriveFileDrag(data);
    if (!ref) return;
    if (!isAudioName(ref.name)) return store.setStatus('Not an audio file.');
    store.addFiles([ref.path]);
    store.setStatus(`Added ${ref.name}`);
    store.setView({ name: 'songs' });
  };

  const current = s.queue[s.index];
  const isStream = current?.kind === 'stream';
  const subtitle = current ? current.subtitle : s.tracks.length === 0 ? 'Scan a folder to build your library' : 'Pick a song';

  return (
    <div
      ref={rootRef}
      className="ow-music"
      onDragOver={(e) => e.dataTransfer.types.includes(DRIVE_FILE_DRAG_TYPE) && e.preventDefault()}
      onDrop={onDropWindow}
    >
      <AskContext value={ask}>
      <Sidebar store={store} />
      <main className="ow-music__main">
        <header className="ow-music__header">
          <h2>{viewTitle(s.view, store)}</h2>
          <div className="ow-music__header-actions">
            {s.scanning && (
              <button type="button" onClick={() => scanAbort.current?.abort()}>Cancel scan</button>
            )}
            <button type="button" title="Scan a folder for music" onClick={() => setPicker('folder')} disabled={s.scanning}>Add Music</button>
            <button type="button" onClick={() => setPicker('file')}>Open a single file</button>
          </div>
        </header>
        <div className="ow-music__content" ref={contentRef}>
          <ScrollerContext.Provider value={contentRef}>
            <MainView store={store} onScan={openScan} />
          </ScrollerContext.Provider>
        </div>
      </main>
      <footer className="ow-music__footer" aria-label="Player">
        <div className="ow-music__now">
          <div className="ow-music__now-title" data-testid="music-now-title">{current?.title ?? 'Not Playing'}</div>
          <div className="ow-music__now-sub">{subtitle}</div>
        </div>
        <div className="ow-music__controls">
          <button type="button" aria-pressed={s.shuffle} className={s.shuffle ? 'is-on' : ''} onClick={store.toggleShuffle}>Shuffle</button>
          <button type="button" onClick={store.previous}>Previous</button>
          <button type="button" className="ow-music__play" onClick={store.togglePlay}>{s.playing ? 'Pause' : 'Play'}</button>
          <button type="button" onClick={store.next}>Next</button>
          <button type="button" aria-pressed={s.repeat} className={s.repeat ? 'is-on' : ''} onClick={store.toggleRepeat}>Repeat</button>
        </div>
        <div className="ow-music__seek">
          <span data-testid="music-elapsed">{formatTime(time.current)}</span>
          <input
            type="range"
            aria-label="Seek"
            min={0}
            max={Number.isFinite(time.duration) ? time.duration : 0}
            step={0.1}
            value={Math.min(time.current, Number.isFinite(time.duration) ? time.duration : 0)}
            disabled={isStream || !current}
            onChange={(e) => {
              if (audioRef.current) audioRef.current.currentTime = Number(e.target.value);
            }}
          />
          <span>{isStream ? 'LIVE' : formatTime(time.duration)}</span>
        </div>
        <input
          className="ow-music__volume"
          type="range"
          aria-label="Volume"
          min={0}
          max={1}
          step={0.01}
          value={s.volume}
          onChange={(e) => store.setVolume(Number(e.target.value))}
        />
        <div className="ow-music__status" role="status" data-testid="music-status">{s.status}</div>
      </footer>
      </AskContext>
      {ask.dialog}
      {picker && (
        <FilePicker
          mode={picker === 'folder' ? 'folder' : 'open'}
          stateKey="music-player"
          {...(picker === 'folder' ? { title: 'Choose a folder to scan for music' } : { extensions: AUDIO_EXTENSIONS })}
          onCancel={() => setPicker(null)}
          onConfirm={(path) => {
            if (picker === 'folder') {
              // The picker stays until the scan is under way (see scan).
              if (choosing.current) return;
              choosing.current = true;
              void scan(path, () => {
                choosing.current = false;
                setPicker(null);
              });
              return;
            }
            setPicker(null);
            playFileAlone(path);
          }}
        />
      )}
    </div>
  );
}

function Sidebar({ store }: { store: MusicStore }) {
  const view = store.useStore((s) => s.view);
  const playlists = store.useStore((s) => s.playlists);
  const askName = useNewPlaylistName();
  const item = (label: string, target: View, icon: string) => {
    const active = view.name === target.name && (target.name !== 'playlist' || (view as { id?: string }).id === target.id);
    return (
      <button type="button" className={`ow-music__nav${active ? ' is-active' : ''}`} aria-current={active ? 'page' : undefined} title={label} onClick={() => store.setView(target)}>
        <span className="ow-music__nav-icon" aria-hidden="true">{icon}</span>
        <span className="ow-music__nav-label">{label}</span>
      </button>
    );
  };
  return (
    <nav className="ow-music__sidebar" aria-label="Music">
      {item('Search', { name: 'search' }, '⌕')}
      {item('Home', { name: 'home' }, '⌂')}
      {item('Streams', { name: 'streams' }, '◎')}
      <div className="ow-music__group">Library</div>
      {item('Artists', { name: 'artists' }, '☺')}
      {item('Albums', { name: 'albums' }, '◉')}
      {item('Songs', { name: 'songs' }, '♪')}
      <div className="ow-music__group">Playlists</div>
      <button
        type="button"
        className="ow-music__nav"
        title="New Playlist"
        onClick={() => {
          void askName().then((name) => name && store.newPlaylist(name));
        }}
      >
        <span className="ow-music__nav-icon" aria-hidden="true">+</span>
        <span className="ow-music__nav-label">New Playlist</span>
      </button>
      {playlists.map((p) => (
        <PlaylistEntry key={p.id} store={store} id={p.id} name={p.name}>
          {item(p.name, { name: 'playlist', id: p.id }, '♫')}
        </PlaylistEntry>
      ))}
    </nav>
  );
}

function PlaylistEntry({ store, id, children }: { store: MusicStore; id: string; name: string; children: React.ReactNode }) {
  const [over, setOver] = useState(false);
  return (
    <div
      className={over ? 'ow-music__drop is-over' : 'ow-music__drop'}
      onDragOver={(e) => {
        if (!e.dataTransfer.types.includes(DRIVE_FILE_DRAG_TYPE)) return;
        e.preventDefault();
        setOver(true);
      }}
      onDragLeave={() => setOver(false)}
      onDrop={(e) => {
        setOver(false);
        const ref = decodeDriveFileDrag(e.dataTransfer.getData(DRIVE_FILE_DRAG_TYPE));
        if (!ref) return;
        e.preventDefault();
        e.stopPropagation();
        if (!isAudioName(ref.name)) return store.setStatus('Not an audio file.');
        const [track] = store.addFiles([ref.path], ref.source);
        if (track) store.addToPlaylist(id, track);
      }}
    >
      {children}
    </div>
  );
}

// Kept apart from the player's clock and status line: those change several
// times a second, and the views below sort and group the whole library.
const MainView = memo(function MainView({ store, onScan }: { store: MusicStore; onScan: () => void }) {
  const view = store.useStore((st) => st.view);
  const tracks = store.useStore((st) => st.tracks);
  const playlists = store.useStore((st) => st.playlists);
  const s = { tracks, playlists };
  const byTitle = useMemo(() => (view.name === 'songs' ? sortByTitle(tracks) : []), [view.name, tracks]);
  if (view.name === 'home') {
    if (s.tracks.length === 0) {
      return (
        <div className="ow-music__empty">
          <h3>Your library is empty</h3>
          <p>Scan a folder for MP3s and WAVs, or drag audio files in from the File Manager.</p>
          <button type="button" className="ow-music__primary" onClick={onScan}>Scan a Folder</button>
        </div>
      );
    }
    return (
      <>
        <div className="ow-music__counts">
          <Count label="Songs" value={s.tracks.length} />
          <Count label="Albums" value={albums(s.tracks).length} />
          <Count label="Artists" value={artists(s.tracks).length} />
        </div>
        <h3>Recently Added</h3>
        <TrackList store={store} tracks={recentlyAdded(s.tracks)} showAlbum />
      </>
    );
  }
  if (view.name === 'search') return <SearchView store={store} />;
  if (view.name === 'streams') return <StreamsView store={store} />;
  if (view.name === 'songs') return <TrackList store={store} tracks={byTitle} showAlbum />;
  if (view.name === 'artists') {
    const groups = artists(s.tracks);
    if (view.artist !== undefined) {
      const group = groups.find((g) => g.name === view.artist);
      return (
        <>
          <button type="button" className="ow-music__back" onClick={() => store.setView({ name: 'artists' })}>‹ All Artists</button>
          <TrackList store={store} tracks={group?.tracks ?? []} showAlbum />
        </>
      );
    }
    return (
      <div className="ow-music__grid">
        {groups.map((g) => (
          <button type="button" key={g.name} className="ow-music__tile" onClick={() => store.setView({ name: 'artists', artist: g.name })}>
            <span className="ow-music__tile-art" aria-hidden="true">{g.name.slice(0, 1)}</span>
            <span className="ow-music__tile-title">{g.name}</span>
            <span className="ow-music__tile-sub">{songCount(g.tracks.length)}</span>
          </button>
        ))}
      </div>
    );
  }
  if (view.name === 'albums') {
    const groups = albums(s.tracks);
    if (view.album !== undefined) {
      const group = groups.find((g) => g.key === view.album);
      return (
        <>
          <button type="button" className="ow-music__back" onClick={() => store.setView({ name: 'albums' })}>‹ All Albums</button>
          {group && <h3>{group.album} · {group.artist}</h3>}
          <TrackList store={store} tracks={group?.tracks ?? []} />
        </>
      );
    }
    return (
      <div className="ow-music__grid">
        {groups.map((g) => (
          <button type="button" key={g.key} className="ow-music__tile" onClick={() => store.setView({ name: 'albums', album: g.key })}>
            <span className="ow-music__tile-art" aria-hidden="true">{g.album.slice(0, 1)}</span>
            <span className="ow-music__tile-title">{g.album}</span>
            <span className="ow-music__tile-sub">{g.artist}</span>
          </button>
        ))}
      </div>
    );
  }
  const list = s.playlists.find((p) => p.id === view.id);
  if (!list) return <p className="ow-music__muted">Playlist not found.</p>;
  const listed = playlistTracks(list, s.tracks);
  if (listed.length === 0) {
    return (
      <div className="ow-music__empty">
        <h3>“{list.name}” is empty</h3>
        {s.tracks.length === 0 ? (
          <>
            <p>Scan a folder first to build your library.</p>
            <button type="button" className="ow-music__primary" onClick={onScan}>Scan a Folder</button>
          </>
        ) : (
          <>
            <p>Drag songs onto this playlist in the sidebar, or use “Add to Playlist” on a song.</p>
            <button type="button" className="ow-music__primary" onClick={() => store.setView({ name: 'songs' })}>Browse Songs</button>
          </>
        )}
      </div>
    );
  }
  return <TrackList store={store} tracks={listed} showAlbum playlistId={list.id} />;
});

function Count({ label, value }: { label: string; value: number }) {
  return (
    <div className="ow-music__count">
      <span className="ow-music__count-value">{value}</span>
      <span>{label}</span>
    </div>
  );
}

function SearchView({ store }: { store: MusicStore }) {
  const query = store.useStore((s) => s.query);
  const tracks = store.useStore((s) => s.tracks);
  const streams = store.useStore((s) => s.streams);
  const found = useMemo(() => searchLibrary(query, tracks, streams), [query, tracks, streams]);
  return (
    <>
      <input
        className="ow-music__search"
        type="search"
        autoFocus
        placeholder="Search your library and streams…"
        aria-label="Search your library and streams…"
        value={query}
        onChange={(e) => store.setQuery(e.target.value)}
      />
      {query.trim() && found.tracks.length === 0 && found.streams.length === 0 && <p className="ow-music__muted">No matches.</p>}
      {found.tracks.length > 0 && <TrackList store={store} tracks={found.tracks} showAlbum />}
      {found.streams.length > 0 && <StreamRows store={store} streams={found.streams} />}
    </>
  );
}

function StreamsView({ store }: { store: MusicStore }) {
  const streams = store.useStore((s) => s.streams);
  const [url, setUrl] = useState('');
  const add = () => {
    const checked = checkStreamUrl(url);
    if ('error' in checked) return store.setStatus(checked.error);
    store.addStream(checked.url);
    setUrl('');
  };
  return (
    <>
      <form
        className="ow-music__stream-form"
        onSubmit={(e) => {
          e.preventDefault();
          add();
        }}
      >
        <input type="url" placeholder="https://…" aria-label="Stream URL" value={url} onChange={(e) => setUrl(e.target.value)} />
        <button type="submit">Add Stream</button>
      </form>
      {streamGroups(streams).map((g) => (
        <section key={g.genre}>
          <h3>{g.genre}</h3>
          <StreamRows store={store} streams={g.streams} />
        </section>
      ))}
    </>
  );
}

function StreamRows({ store, streams }: { store: MusicStore; streams: Stream[] }) {
  const playing = store.useStore((s) => s.queue[s.index]?.id);
  return (
    <ul className="ow-music__rows">
      {streams.map((st, i) => (
        <li key={st.id}>
          <button type="button" className={`ow-music__row${playing === st.id ? ' is-playing' : ''}`} onClick={() => void store.playAt(streams.map(streamItem), i)}>
            <span className="ow-music__pos">{playing === st.id ? '♪' : i + 1}</span>
            <span className="ow-music__cell-title">{st.title}</span>
            <span className="ow-music__cell">{st.url}</span>
          </button>
        </li>
      ))}
    </ul>
  );
}

/** The scroller the track lists lie in, so a list's first draw can take its size. */
const ScrollerContext = createContext<React.RefObject<HTMLDivElement | null> | null>(null);

function useListWindow(listRef: React.RefObject<HTMLElement | null>): ListWindow & { overscan: number } {
  const scrollerRef = useContext(ScrollerContext);
  // The scroller's size read while rendering: the last frame laid it out, so
  // this costs nothing, whereas measuring the new list once it is in the page
  // would lay the page out before its frame does and draw the list twice.
  const [win, setWin] = useState(() => firstWindow(scrollerRef?.current ?? null));
  const first = useRef(win);
  useLayoutEffect(() => {
    const list = listRef.current;
    const scroller = list?.closest<HTMLElement>('.ow-music__content');
    if (!list || !scroller) return;
    let listTop = 0;
    const place = () => {
      listTop = list.getBoundingClientRect().top - scroller.getBoundingClientRect().top + scroller.scrollTop;
    };
    const measure = () =>
      setWin((w) => (w.scrollTop === scroller.scrollTop && w.viewHeight === scroller.clientHeight && w.listTop === listTop && w.overscan === OVERSCAN
        ? w : { scrollTop: scroller.scrollTop, viewHeight: scroller.clientHeight, listTop, overscan: OVERSCAN }));
    // First called in the frame that draws the list, once it is laid out but
    // before it is painted: the rows around the view are added in a task of
    // their own after that paint, behind whatever else was waiting for it.
    let measured = false;
    let later: ReturnType<typeof setTimeout> | undefined;
    const resized = () => {
      place();
      if (measured) return measure();
      measured = true;
      later = setTimeout(measure, 0);
    };
    // A first window drawn from a scrolled scroller (or none) may show the
    // wrong rows once the new content is laid out: that one is measured
    // before the frame.
    if (first.current.overscan !== 0) {
      measured = true;
      place();
      measure();
    }
    const ro = new ResizeObserver(resized);
    ro.observe(scroller);
    ro.observe(list);
    scroller.addEventListener('scroll', measure, { passive: true });
    return () => {
      clearTimeout(later);
      ro.disconnect();
      scroller.removeEventListener('scroll', measure);
    };
  }, [listRef]);
  return win;
}

function TrackList({ store, tracks, showAlbum, playlistId }: { store: MusicStore; tracks: Track[]; showAlbum?: boolean; playlistId?: string }) {
  const playing = store.useStore((s) => s.queue[s.index]?.id);
  const playlists = store.useStore((s) => s.playlists);
  const askName = useNewPlaylistName();
  const listRef = useRef<HTMLUListElement | null>(null);
  const win = useListWindow(listRef);
  // The selection follows the track, not its position, so it survives new tracks and tags.
  const [selectedId, setSelectedId] = useState<string | null>(null);
  const selected = selectedId === null ? -1 : tracks.findIndex((t) => t.id === selectedId);
  const listId = useId();

  const reveal = (row: number) => {
    const scroller = listRef.current?.closest<HTMLElement>('.ow-music__content');
    if (!scroller) return;
    const to = scrollToShow(row, { ...win, scrollTop: scroller.scrollTop, viewHeight: scroller.clientHeight });
    if (to !== null) scroller.scrollTop = to;
  };

  if (tracks.length === 0) return <p className="ow-music__muted">Nothing here yet.</p>;
  const play = (i: number) => void store.playAt(tracks.map(trackItem), i);
  const menu = (e: MouseEvent, track: Track, i: number) => {
    e.preventDefault();
    setSelectedId(track.id);
    const items: MenuItem[] = [
      { label: 'Play', action: () => play(i) },
      {
        label: 'Add to Playlist',
        submenu: [
          {
            label: 'New Playlist…',
            action: () => {
              void askName().then((name) => name && store.newPlaylist(name, track));
            },
          },
          ...playlists.map((p): MenuItem => ({ label: p.name, action: () => store.addToPlaylist(p.id, track) })),
        ],
      },
    ];
    if (playlistId) items.push({ label: 'Remove from this Playlist', action: () => store.removeFromPlaylist(playlistId, track.path) });
    openContextMenu(e, items);
  };
  const onKeyDown = (e: KeyboardEvent) => {
    if (e.altKey || e.ctrlKey || e.metaKey) return;
    if ((e.key === 'Enter' || e.key === ' ') && selected >= 0) {
      e.preventDefault();
      play(selected);
      return;
    }
    const to = rowAfterKey(e.key, selected, tracks.length, Math.floor(win.viewHeight / ROW_HEIGHT) - 1);
    if (to === null) return;
    e.preventDefault();
    setSelectedId(tracks[to]!.id);
    reveal(to);
  };

  const { first, last } = visibleRows(win, tracks.length, ROW_HEIGHT, win.overscan);
  const rows = [];
  for (let i = first; i < last; i++) {
    const t = tracks[i]!;
    const isPlaying = playing === t.id;
    rows.push(
      <li
        key={t.id}
        id={`${listId}-${i}`}
        role="option"
        aria-selected={i === selected}
        aria-posinset={i + 1}
        aria-setsize={tracks.length}
        className={`ow-music__row${isPlaying ? ' is-playing' : ''}${i === selected ? ' is-selected' : ''}`}
        style={{ top: i * ROW_HEIGHT, height: ROW_HEIGHT }}
        draggable
        onDragStart={(e) => {
          e.dataTransfer.setData(DRIVE_FILE_DRAG_TYPE, encodeDriveFileDrag({ source: t.source, path: t.path, name: baseName(t.path) }));
          e.dataTransfer.effectAllowed = 'copy';
        }}
        onClick={() => {
          setSelectedId(t.id);
          play(i);
        }}
        onContextMenu={(e) => menu(e, t, i)}
      >
        <span className="ow-music__pos">{isPlaying ? '♪' : i + 1}</span>
        <span className="ow-music__cell-title">{displayTitle(t)}</span>
        <span className="ow-music__cell">{displayArtist(t)}</span>
        {showAlbum && <span className="ow-music__cell ow-music__cell--album">{displayAlbum(t)}</span>}
      </li>,
    );
  }
  return (
    <ul
      ref={listRef}
      className={`ow-music__rows${showAlbum ? '' : ' ow-music__rows--no-album'}`}
      role="listbox"
      aria-label="Tracks"
      tabIndex={0}
      data-testid="music-tracks"
      data-count={tracks.length}
      aria-activedescendant={selected >= first && selected < last ? `${listId}-${selected}` : undefined}
      style={{ height: tracks.length * ROW_HEIGHT }}
      onKeyDown={onKeyDown}
      onFocus={() => {
        const firstShown = tracks[Math.min(tracks.length - 1, first === 0 ? 0 : first + OVERSCAN)];
        if (firstShown) setSelectedId((id) => id ?? firstShown.id);
      }}
    >
      {rows}
    </ul>
  );
}
