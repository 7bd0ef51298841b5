import { useCallback, useEffect, useRef, useState, type WheelEvent } from 'react';
import type { AppViewProps } from '../../shell/apps/appRecord';
import { errorMessage } from '../../shell/bridge';
import { useAsk } from '../../shell/ui/Dialog';
import { usePointerDrag } from '../../shell/ui/usePointerDrag';
import { groupByDay, photoCount, wheelScale, zoomAbout, type Album, type Photo, type View } from './photosModel';
import { photosService as service, type PhotosView } from './photosService';
import './photos.css';

type Tab = 'library' | 'albums' | 'favourites' | 'trash';
const TABS: Array<[Tab, string]> = [['library', 'Library'], ['albums', 'Albums'], ['favourites', 'Favourites'], ['trash', 'Trash']];

/** `broken()` marks the loaded bytes as no picture the engine can draw (a damaged file). */
function useObjectUrl(load: (() => Promise<{ url: string; objectUrl: boolean }>) | null): { url: string | null; failed: boolean; broken(): void } {
  const [state, setState] = useState<{ url: string | null; failed: boolean }>({ url: null, failed: false });
  useEffect(() => {
    if (!load) return;
    let cancelled = false;
    let objectUrl: string | null = null;
    setState({ url: null, failed: false });
    load().then(
      (r) => {
        if (r.objectUrl) objectUrl = r.url;
        if (cancelled) {
          if (objectUrl) URL.revokeObjectURL(objectUrl);
        } else setState({ url: r.url, failed: false });
      },
      () => !cancelled && setState({ url: null, failed: true }),
    );
    return () => {
      cancelled = true;
      if (objectUrl) URL.revokeObjectURL(objectUrl);
    };
  }, [load]);
  const broken = useCallback(() => setState({ url: null, failed: true }), []);
  return { ...state, broken };
}

function Tile({ photo, onOpen, onFavourite }: { photo: Photo; onOpen: () => void; onFavourite: () => void }) {
  const load = useCallback(() => service.thumbnail(photo), [photo]);
  const { url } = useObjectUrl(load);
  return (
    <div className="ow-photos__tile" data-name={photo.name}>
      <button type="button" className="ow-photos__thumb" onClick={onOpen} aria-label={photo.name}>
        {url && <img src={url} alt="" loading="lazy" draggable={false} />}
      </button>
      <button
        type="button"
        className={`ow-photos__heart${photo.favourite ? ' is-on' : ''}`}
        aria-label={photo.favourite ? 'Remove from favourites' : 'Add to favourites'}
        title={photo.favourite ? 'Remove from favourites' : 'Add to favourites'}
        onClick={onFavourite}
      >
        {photo.favourite ? '♥' : '♡'}
      </button>
    </div>
  );
}

export default function PhotosApp(_props: AppViewProps) {
  const [tab, setTab] = useState<Tab>('library');
  const [album, setAlbum] = useState<Album | null>(null);
  const [photos, setPhotos] = useState<Photo[]>([]);
  const [albums, setAlbums] = useState<Array<Album & { count?: number }>>([]);
  const [albumCovers, setAlbumCovers] = useState<Record<string, { photo: Photo | null; count: number }>>({});
  const [phase, setPhase] = useState<'loading' | 'indexing' | 'ready' | 'error'>('loading');
  const [message, setMessage] = useState('');
  const [open, setOpen] = useState<number | null>(null);
  const ask = useAsk();
  const loadSeq = useRef(0);

  const loadAlbums = useCallback(async () => {
    try {
      const list = await service.albums();
      setAlbums(list);
      const covers: Record<string, { photo: Photo | null; count: number }> = {};
      for (const a of list) {
        const members = await service.list('library', a.id).catch(() => [] as Photo[]);
        covers[a.id] = { photo: members[0] ?? null, count: members.length };
      }
      setAlbumCovers(covers);
    } catch (error) {
      setMessage(errorMessage(error));
    }
  }, []);

  const loadPhotos = useCallback(async (view: PhotosView, albumId: string | null) => {
    const seq = ++loadSeq.current;
    setPhase('loading');
    try {
      const list = await service.list(view, albumId);
      if (seq !== loadSeq.current) return;
      setPhotos(list);
      setPhase('ready');
    } catch (error) {
      if (seq !== loadSeq.current) return;
      setMessage(errorMessage(error) || 'Could not load your photos.');
      setPhase('error');
    }
  }, []);

  const reload = useCallback(() => {
    if (tab === 'albums' && !album) {
      setPhase('ready');
      return loadAlbums();
    }
    return loadPhotos(tab === 'albums' ? 'library' : (tab as PhotosView), album?.id ?? null);
  }, [tab, album, loadAlbums, loadPhotos]);

  useEffect(() => {
    let cancelled = false;
    void (async () => {
      await loadAlbums();
      try {
        if (await service.needsFirstScan()) {
          setPhase('indexing');
          await service.rescan();
        }
      } catch {
        // The library still loads; a failed first scan shows as an empty or failed load.
      }
      if (!cancelled) await loadPhotos('library', null);
    })();
    return () => {
      cancelled = true;
    };
  }, [loadAlbums, loadPhotos]);

  const switchTab = (next: Tab) => {
    setTab(next);
    setAlbum(null);
    setOpen(null);
    if (next === 'albums') void loadAlbums();
    else void loadPhotos(next as PhotosView, null);
  };

  const rescan = async () => {
    try {
      await service.rescan();
      await loadAlbums();
      await reload();
    } catch {
      setMessage('Re-scan failed.');
    }
  };

  const setFavourite = async (photo: Photo) => {
    const favourite = !photo.favourite;
    await service.setFavourite(photo, favourite).catch((e) => setMessage(errorMessage(e)));
    setPhotos((list) => (tab === 'favourites' && !favourite ? list.filter((p) => p.id !== photo.id) : list.map((p) => (p.id === photo.id ? { ...p, favourite } : p))));
  };

  const newAlbum = async () => {
    const name = (await ask.prompt({ title: 'New album', label: 'Album name', confirm: 'Create' }))?.trim();
    if (!name) return;
    await service.createAlbum(name).catch((e) => setMessage(errorMessage(e)));
    await loadAlbums();
  };

  const deleteAlbum = async () => {
    if (!album || !(await ask.confirm({ title: 'Delete album', text: `Delete album "${album.name}"? Your photos are not deleted.`, confirm: 'Delete', danger: true }))) return;
    await service.deleteAlbum(album.id).catch((e) => setMessage(errorMessage(e)));
    setAlbum(null);
    await loadAlbums();
  };

  const emptyText =
    tab === 'favourites' ? 'No favourites yet.' : tab === 'trash' ? 'Trash is empty.' : album ? 'This album is empty.' : 'No photos found.';

  return (
    <div className="ow-photos">
      <header className="ow-photos__header">
        <nav className="ow-photos__tabs" aria-label="Photos">
          {TABS.map(([id, label]) => (
            <button key={id} type="button" aria-current={tab === id ? 'page' : undefined} className={tab === id ? 'is-active' : ''} onClick={() => switchTab(id)}>
              {label}
            </button>
          ))}
        </nav>
        <button type="button" onClick={() => void rescan()}>{service.local() ? 'Refresh' : 'Re-scan library'}</button>
      </header>
      {message && <div className="ow-photos__message" role="status">{message}</div>}
      <div className="ow-photos__body">
        {tab === 'albums' && album && (
          <div className="ow-photos__album-bar">
            <button type="button" onClick={() => { setAlbum(null); void loadAlbums(); }}>Back to albums</button>
            <strong>{album.name}</strong>
            <span>{photoCount(photos.length)}</span>
            <button type="button" className="ow-photos__danger" onClick={() => void deleteAlbum()}>Delete album</button>
          </div>
        )}
        {tab === 'albums' && !album ? (
          <>
            <div className="ow-photos__album-bar">
              <button type="button" onClick={() => void newAlbum()}>New album</button>
            </div>
            {albums.length === 0 ? (
              <p className="ow-photos__empty">No albums yet. Create one with “New Album”.</p>
            ) : (
              <div className="ow-photos__albums">
                {albums.map((a) => (
                  <AlbumTile key={a.id} album={a} cover={albumCovers[a.id]?.photo ?? null} count={albumCovers[a.id]?.count ?? a.count ?? 0}
                    onOpen={() => { setAlbum(a); void loadPhotos('library', a.id); }} />
                ))}
              </div>
            )}
          </>
        ) : phase === 'indexing' ? (
          <p className="ow-photos__empty">Indexing your photos…</p>
        ) : phase === 'loading' ? (
          <p className="ow-photos__empty">Loading…</p>
        ) : phase === 'error' ? (
          <p className="ow-photos__empty" role="alert">{message || 'Could not load your photos.'}</p>
        ) : photos.length === 0 ? (
          <p className="ow-photos__empty">{emptyText}</p>
        ) : (
          groupByDay(photos).map((g) => (
            <section key={g.key} className="ow-photos__day">
              <h3>{g.heading}</h3>
              <div className="ow-photos__grid">
                {g.photos.map((p) => (
                  <Tile key={p.id} photo={p} onOpen={() => setOpen(photos.indexOf(p))} onFavourite={() => void setFavourite(p)} />
                ))}
              </div>
            </section>
          ))
        )}
      </div>
      {open !== null && photos[open] && (
        <Lightbox
          photos={photos}
          index={open}
          albums={albums}
          inAlbum={album}
          onIndex={setOpen}
          onClose={() => setOpen(null)}
          onFavourite={(p) => void setFavourite(p)}
          onChanged={() => { setOpen(null); void reload(); }}
          onMessage={setMessage}
        />
      )}
      {ask.dialog}
    </div>
  );
}

function AlbumTile({ album, cover, count, onOpen }: { album: Album; cover: Photo | null; count: number; onOpen: () => void }) {
  const load = useCallback(() => (cover ? service.thumbnail(cover) : Promise.reject(new Error('none'))), [cover]);
  const { url } = useObjectUrl(cover ? load : null);
  return (
    <button type="button" className="ow-photos__album" onClick={onOpen}>
      <span className="ow-photos__album-cover">{url && <img src={url} alt="" draggable={false} />}</span>
      <span className="ow-photos__album-name">{album.name}</span>
      <span className="ow-photos__album-count">{photoCount(count)}</span>
    </button>
  );
}

interface LightboxProps {
  photos: Photo[];
  index: number;
  albums: Album[];
  inAlbum: Album | null;
  onIndex(i: number): void;
  onClose(): void;
  onFavourite(p: Photo): void;
  onChanged(): void;
  onMessage(text: string): void;
}

function Lightbox({ photos, index, albums, inAlbum, onIndex, onClose, onFavourite, onChanged, onMessage }: LightboxProps) {
  const photo = photos[index]!;
  const load = useCallback(() => service.full(photo), [photo]);
  const { url, failed, broken } = useObjectUrl(load);
  const [view, setView] = useState<View>({ scale: 1, x: 0, y: 0 });
  const [menu, setMenu] = useState(false);
  const stage = useRef<HTMLDivElement | null>(null);
  const rootRef = useRef<HTMLDivElement | null>(null);

  useEffect(() => setView({ scale: 1, x: 0, y: 0 }), [index]);
  useEffect(() => rootRef.current?.focus(), []);

  const offset = (clientX: number, clientY: number) => {
    const r = stage.current!.getBoundingClientRect();
    return { x: clientX - (r.left + r.width / 2), y: clientY - (r.top + r.height / 2) };
  };
  const onWheel = (e: WheelEvent) => {
    const o = offset(e.clientX, e.clientY);
    setView((v) => zoomAbout(v, wheelScale(v.scale, e.deltaY, e.ctrlKey), o.x, o.y));
  };
  const onDouble = (e: React.MouseEvent) => {
    const o = offset(e.clientX, e.clientY);
    setView((v) => (v.scale > 1 ? { scale: 1, x: 0, y: 0 } : zoomAbout(v, 2.5, o.x, o.y)));
  };
  // A zoomed photo pans with the pointer.
  const pan = usePointerDrag<{ vx: number; vy: number }>({
    start: () => (view.scale <= 1 ? null : { vx: view.x, vy: view.y }),
    move: (p, t) => setView((v) => ({ ...v, x: p.vx + t.dx, y: p.vy + t.dy })),
    end: (p, t) => setView((v) => ({ ...v, x: p.vx + t.dx, y: p.vy + t.dy })),
  });

  const act = async (work: () => Promise<void>) => {
    try {
      await work();
      onChanged();
    } catch (error) {
      onMessage(errorMessage(error));
    }
  };
  const local = service.local();

  return (
    <div
      ref={rootRef}
      className="ow-photos__lightbox"
      role="dialog"
      aria-label={photo.name}
      tabIndex={-1}
      onKeyDown={(e) => {
        if (e.key === 'Escape') onClose();
        else if (e.key === 'ArrowLeft' && index > 0) onIndex(index - 1);
        else if (e.key === 'ArrowRight' && index < photos.length - 1) onIndex(index + 1);
        else return;
        e.preventDefault();
      }}
    >
      <div className="ow-photos__lightbox-bar">
        <strong className="ow-photos__lightbox-title">{photo.name}</strong>
        <span>{index + 1} / {photos.length}</span>
        {view.scale !== 1 && <span>{Math.round(view.scale * 100)}%</span>}
        <span className="ow-photos__spacer" />
        <button type="button" onClick={() => onFavourite(photo)}>{photo.favourite ? 'Remove from favourites' : 'Add to favourites'}</button>
        {!local && (
          <span className="ow-photos__menu-anchor">
            <button type="button" aria-expanded={menu} onClick={() => setMenu((m) => !m)}>Add to album</button>
            {menu && (
              <div className="ow-photos__menu" role="menu">
                {albums.length === 0 ? <span className="ow-photos__menu-empty">No albums yet</span> : albums.map((a) => (
                  <button key={a.id} type="button" role="menuitem" onClick={() => { setMenu(false); void act(() => service.addToAlbum(a.id, photo)); }}>{a.name}</button>
                ))}
              </div>
            )}
          </span>
        )}
        {!local && <button type="button" onClick={() => void act(() => service.setTrashed(photo, !photo.trashed))}>{photo.trashed ? 'Restore' : 'Move to trash'}</button>}
        {inAlbum && <button type="button" onClick={() => void act(() => service.removeFromAlbum(inAlbum.id, photo))}>Remove from album</button>}
        <button type="button" aria-label="Close" onClick={onClose}>✕</button>
      </div>
      <div className="ow-photos__stage" ref={stage} onWheel={onWheel} onDoubleClick={onDouble} {...pan}>
        <button type="button" className="ow-photos__nav ow-photos__nav--prev" aria-label="Previous" disabled={index === 0} onClick={() => onIndex(index - 1)}>‹</button>
        {failed ? (
          <p className="ow-photos__empty">Could not load this photo.</p>
        ) : (
          url && <img className="ow-photos__full" src={url} alt={photo.name} draggable={false} onError={broken}
            style={{ transform: `translate(${view.x}px, ${view.y}px) scale(${view.scale})`, cursor: view.scale > 1 ? 'grab' : 'zoom-in' }} />
        )}
        <button type="button" className="ow-photos__nav ow-photos__nav--next" aria-label="Next" disabled={index === photos.length - 1} onClick={() => onIndex(index + 1)}>›</button>
      </div>
    </div>
  );
}
