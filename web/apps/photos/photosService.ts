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

type Url = { url: string; objectUrl: boolean };

/** What differs between the local Pictures folder and the server's photo index. */
interface Library {
  needsFirstScan(): Promise<boolean>;
  rescan(): Promise<void>;
  list(view: PhotosView, albumId: string | null): Promise<Photo[]>;
  albums(): Promise<Array<Album & { count?: number }>>;
  createAlbum(name: string): Promise<void>;
  deleteAlbum(id: string): Promise<void>;
  removeFromAlbum(albumId: string, photo: Photo): Promise<void>;
  setFavourite(photo: Photo, favourite: boolean): Promise<void>;
  thumbnail(photo: Photo): Promise<Url>;
  full(photo: Photo): Promise<Url>;
}

const localFile = async (photo: Photo): Promise<Url> => ({ url: localMediaUrl(photo.path), objectUrl: false });

// Favourites and albums of the local library live in this page's storage.
const localLibrary: Library = {
  needsFirstScan: async () => false,
  rescan: async () => {},
  async list(view, albumId) {
    const favourites = new Set(localFavourites());
    if (view === 'trash') return [];
    const all = await walkPictures(await picturesRoot(), (p) => fs.readDir(p, 'photos'), favourites);
    if (albumId) {
      const members = new Set(localAlbums().find((a) => a.id === albumId)?.members ?? []);
      return all.filter((p) => members.has(p.path));
    }
    return view === 'favourites' ? all.filter((p) => p.favourite) : all;
  },
  albums: async () => localAlbums().map((a) => ({ id: a.id, name: a.name, coverPhotoId: a.members[0] ?? null, count: a.members.length })),
  async createAlbum(name) {
    writeJson(STORAGE_KEYS.photosAlbums, createLocalAlbum(localAlbums(), name));
  },
  async deleteAlbum(id) {
    writeJson(STORAGE_KEYS.photosAlbums, deleteLocalAlbum(localAlbums(), id));
  },
  async removeFromAlbum(albumId, photo) {
    writeJson(STORAGE_KEYS.photosAlbums, removeFromLocalAlbum(localAlbums(), albumId, photo.path));
  },
  async setFavourite(photo, favourite) {
    const list = localFavourites();
    if (list.includes(photo.path) !== favourite) writeJson(STORAGE_KEYS.photosFavourites, toggleFavourite(list, photo.path));
  },
  thumbnail: localFile,
  full: localFile,
};

const serverLibrary: Library = {
  async needsFirstScan() {
    const body = (await call('GET', '/api/photos/scan/status')) as { state?: { lastScanAt?: unknown; scanning?: unknown } } | null;
    return !body?.state?.lastScanAt && !body?.state?.scanning;
  },
  async rescan() {
    await call('POST', '/api/photos/scan');
  },
  async list(view, albumId) {
    const query = `view=${encodeURIComponent(view)}${albumId ? `&albumId=${encodeURIComponent(albumId)}` : ''}`;
    const body = (await call('GET', `/api/photos?${query}`)) as { photos?: unknown } | null;
    return (Array.isArray(body?.photos) ? body.photos : []).flatMap((p) => serverPhoto(p as Record<string, unknown>) ?? []);
  },
  async albums() {
    const body = (await call('GET', '/api/photos/albums')) as { albums?: unknown } | null;
    return (Array.isArray(body?.albums) ? body.albums : []).flatMap((a) => {
      const v = a as Record<string, unknown>;
      return typeof v.id === 'string' && typeof v.name === 'string'
        ? [{ id: v.id, name: v.name, coverPhotoId: typeof v.coverPhotoId === 'string' ? v.coverPhotoId : null }]
        : [];
    });
  },
  async createAlbum(name) {
    await call('POST', '/api/photos/albums', { name });
  },
  async deleteAlbum(id) {
    await call('DELETE', `/api/photos/albums/${encodeURIComponent(id)}`);
  },
  async removeFromAlbum(albumId, photo) {
    await call('POST', `/api/photos/albums/${encodeURIComponent(albumId)}/members`, { remove: [photo.id] });
  },
  async setFavourite(photo, favourite) {
    await call('POST', '/api/photos/favourite', { id: photo.id, favourite });
  },
  /** The server thumbnail as an object URL. */
  async thumbnail(photo) {
    const auth = sessionAuthorisation();
    if (!auth) throw new Error('Not authenticated.');
    const response = await fetch(`${resolveFileBaseUrl()}/api/files/thumbnail?path=${encodeURIComponent(photo.path)}&size=256`, { headers: auth });
    if (!response.ok) throw new Error(`Failed to load (${response.status})`);
    return { url: URL.createObjectURL(await response.blob()), objectUrl: true };
  },
  async full(photo) {
    const request = downloadRequest(photo.path);
    if (!request) throw new Error('Not authenticated.');
    const response = await fetch(request.url, { headers: request.headers });
    if (!response.ok) throw new Error(`Failed to load (${response.status})`);
    return { url: URL.createObjectURL(await response.blob()), objectUrl: true };
  },
};

const library = (): Library => (isLocalMode() ? localLibrary : serverLibrary);

export const photosService = {
  local: () => library() === localLibrary,
  needsFirstScan: () => library().needsFirstScan(),
  rescan: () => library().rescan(),
  list: (view: PhotosView, albumId: string | null) => library().list(view, albumId),
  albums: () => library().albums(),
  createAlbum: (name: string) => library().createAlbum(name),
  deleteAlbum: (id: string) => library().deleteAlbum(id),
  async addToAlbum(albumId: string, photo: Photo): Promise<void> {
    await call('POST', `/api/photos/albums/${encodeURIComponent(albumId)}/members`, { add: [photo.id] });
  },
  removeFromAlbum: (albumId: string, photo: Photo) => library().removeFromAlbum(albumId, photo),
  setFavourite: (photo: Photo, favourite: boolean) => library().setFavourite(photo, favourite),
  async setTrashed(photo: Photo, trashed: boolean): Promise<void> {
    await call('POST', '/api/photos/trash', { id: photo.id, trashed });
  },
  /** The tile picture: the local-file URL, or the server thumbnail as an object URL. */
  thumbnail: (photo: Photo) => library().thumbnail(photo),
  full: (photo: Photo) => library().full(photo),
};
