// Where Photos gets its library: the local Pictures folder in local mode, the
// workspace server's photo index otherwise.
import { getRuntimeContext, isLocalMode, localMediaUrl } from '../../shell/bridge';
import { fs } from '../../shell/sdk';
import { downloadRequest, sessionAuthorisation } from '../../shell/server/files';
import { resolveFileBaseUrl } from '../../shell/server/serverClient';
import { readJson, STORAGE_KEYS, writeJson } from '../../shell/storage';
import {
  createLocalAlbum, deleteLocalAlbum, removeFromLocalAlbum, toggleFavourite, walkPictures, type Album, type LocalAlbum, type Photo,
} from './photosModel';

export type PhotosView = 'library' | 'favourites' | 'trash';

async function call(method: string, path: string, body?: unknown): Promise<unknown> {
  const auth = sessionAuthorisation();
  if (!auth) throw new Error('Not authenticated.');
  const url = `${resolveFileBaseUrl()}${path}`;
  const init: RequestInit = { method, headers: body === undefined ? auth : { ...auth, 'content-type': 'application/json' } };
  if (body !== undefined) init.body = JSON.stringify(body);
  const response = await fetch(url, init);
  if (!response.ok) throw new Error(`${url} failed (${response.status})`);
  if (response.status === 204) return null;
  const text = await response.text();
  return text ? (JSON.parse(text) as unknown) : null;
}

function serverPhoto(v: Record<string, unknown>): Photo | null {
  if (typeof v.id !== 'string' || typeof v.path !== 'string') return null;
  return {
    id: v.id,
    path: v.path,
    name: typeof v.name === 'string' ? v.name : v.path.split('/').pop() ?? v.path,
    takenMs: typeof v.takenMs === 'number' ? v.takenMs : 0,
    favourite: v.favourite === true,
    trashed: v.trashedAt !== null && v.trashedAt !== undefined,
  };
}

const localFavourites = () => readJson<string[]>(STORAGE_KEYS.photosFavourites, [], (v): v is string[] => Array.isArray(v) && v.every((x) => typeof x === 'string'));
const localAlbums = () =>
  readJson<LocalAlbum[]>(STORAGE_KEYS.photosAlbums, [], (v): v is LocalAlbum[] => Array.isArray(v) && v.every((a) => a && typeof a.id === 'string' && Array.isArray(a.members)));

async function picturesRoot(): Promise<string> {
  const home = (await getRuntimeContext().catch(() => null))?.homeDirectory;
  return home ? `${home.replace(/\/$/, '')}/Pictures` : '/home/user/Pictures';
}

export const photosService = {
  local: () => isLocalMode(),

  async needsFirstScan(): Promise<boolean> {
    if (isLocalMode()) return false;
    const body = (await call('GET', '/api/photos/scan/status')) as { state?: { lastScanAt?: unknown; scanning?: unknown } } | null;
    return !body?.state?.lastScanAt && !body?.state?.scanning;
  },

  async rescan(): Promise<void> {
    if (!isLocalMode()) await call('POST', '/api/photos/scan');
  },

  async list(view: PhotosView, albumId: string | null): Promise<Photo[]> {
    if (isLocalMode()) {
      const favourites = new Set(localFavourites());
      if (view === 'trash') return [];
      const all = await walkPictures(await picturesRoot(), (p) => fs.readDir(p, 'photos'), favourites);
      if (albumId) {
        const members = new Set(localAlbums().find((a) => a.id === albumId)?.members ?? []);
        return all.filter((p) => members.has(p.path));
      }
      return view === 'favourites' ? all.filter((p) => p.favourite) : all;
    }
    const query = `view=${encodeURIComponent(view)}${albumId ? `&albumId=${encodeURIComponent(albumId)}` : ''}`;
    const body = (await call('GET', `/api/photos?${query}`)) as { photos?: unknown } | null;
    return (Array.isArray(body?.photos) ? body.photos : []).flatMap((p) => serverPhoto(p as Record<string, unknown>) ?? []);
  },

  async albums(): Promise<Array<Album & { count?: number }>> {
    if (isLocalMode()) return localAlbums().map((a) => ({ id: a.id, name: a.name, coverPhotoId: a.members[0] ?? null, count: a.members.length }));
    const body = (await call('GET', '/api/photos/albums')) as { albums?: unknown } | null;
    return (Array.isArray(body?.albums) ? body.albums : []).flatMap((a) => {
      const v = a as Record<string, unknown>;
      return typeof v.id === 'string' && typeof v.name === 'string'
        ? [{ id: v.id, name: v.name, coverPhotoId: typeof v.coverPhotoId === 'string' ? v.coverPhotoId : null }]
        : [];
    });
  },

  async createAlbum(name: string): Promise<void> {
    if (isLocalMode()) writeJson(STORAGE_KEYS.photosAlbums, createLocalAlbum(localAlbums(), name));
    else await call('POST', '/api/photos/albums', { name });
  },

  async deleteAlbum(id: string): Promise<void> {
    if (isLocalMode()) writeJson(STORAGE_KEYS.photosAlbums, deleteLocalAlbum(localAlbums(), id));
    else await call('DELETE', `/api/photos/albums/${encodeURIComponent(id)}`);
  },

  async addToAlbum(albumId: string, photo: Photo): Promise<void> {
    await call('POST', `/api/photos/albums/${encodeURIComponent(albumId)}/members`, { add: [photo.id] });
  },

  async removeFromAlbum(albumId: string, photo: Photo): Promise<void> {
    if (isLocalMode()) writeJson(STORAGE_KEYS.photosAlbums, removeFromLocalAlbum(localAlbums(), albumId, photo.path));
    else await call('POST', `/api/photos/albums/${encodeURIComponent(albumId)}/members`, { remove: [photo.id] });
  },

  async setFavourite(photo: Photo, favourite: boolean): Promise<void> {
    if (isLocalMode()) {
      const list = localFavourites();
      if (list.includes(photo.path) !== favourite) writeJson(STORAGE_KEYS.photosFavourites, toggleFavourite(list, photo.path));
    } else await call('POST', '/api/photos/favourite', { id: photo.id, favourite });
  },

  async setTrashed(photo: Photo, trashed: boolean): Promise<void> {
    await call('POST', '/api/photos/trash', { id: photo.id, trashed });
  },

  /** The tile picture: the local-file URL, or the server thumbnail as an object URL. */
  async thumbnail(photo: Photo): Promise<{ url: string; objectUrl: boolean }> {
    if (isLocalMode()) return { url: localMediaUrl(photo.path), objectUrl: false };
    const auth = sessionAuthorisation();
    if (!auth) throw new Error('Not authenticated.');
    const response = await fetch(`${resolveFileBaseUrl()}/api/files/thumbnail?path=${encodeURIComponent(photo.path)}&size=256`, { headers: auth });
    if (!response.ok) throw new Error(`Failed to load (${response.status})`);
    return { url: URL.createObjectURL(await response.blob()), objectUrl: true };
  },

  async full(photo: Photo): Promise<{ url: string; objectUrl: boolean }> {
    if (isLocalMode()) return { url: localMediaUrl(photo.path), objectUrl: false };
    const request = downloadRequest(photo.path);
    if (!request) throw new Error('Not authenticated.');
    const response = await fetch(request.url, { headers: request.headers });
    if (!response.ok) throw new Error(`Failed to load (${response.status})`);
    return { url: URL.createObjectURL(await response.blob()), objectUrl: true };
  },
};
