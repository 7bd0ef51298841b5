// Photos' pure parts: the local library walk, day groups, local albums and
// favourites, and the lightbox zoom.

export interface Photo {
  id: string;
  path: string;
  name: string;
  takenMs: number;
  favourite: boolean;
  trashed: boolean;
}

export interface Album {
  id: string;
  name: string;
  coverPhotoId: string | null;
}

export interface LocalAlbum {
  id: string;
  name: string;
  members: string[];
}

export const PHOTO_EXTENSIONS = ['jpg', 'jpeg', 'png', 'gif', 'webp', 'bmp', 'heic', 'heif', 'tiff', 'tif', 'avif'];
const SKIPPED = new Set(['.git', 'node_modules', '.trash', '.thumbnails', 'appdata']);
export const WALK_MAX_DEPTH = 6;
export const WALK_MAX_PHOTOS = 5000;

export interface WalkEntry {
  name: string;
  type: 'folder' | 'file';
  modified: string;
}

export function isPhotoName(name: string): boolean {
  const dot = name.lastIndexOf('.');
  return dot > 0 && PHOTO_EXTENSIONS.includes(name.slice(dot + 1).toLowerCase());
}

function skipFolder(name: string): boolean {
  return name.startsWith('.') || SKIPPED.has(name.toLowerCase());
}

/** Photos below `root` (to depth 6, at most 5000), newest first. Unreadable folders are skipped. */
export async function walkPictures(root: string, readDir: (path: string) => Promise<WalkEntry[]>, favourites: ReadonlySet<string>): Promise<Photo[]> {
  const photos: Photo[] = [];
  const queue: Array<{ path: string; depth: number }> = [{ path: root, depth: 0 }];
  for (let head = 0; head < queue.length && photos.length < WALK_MAX_PHOTOS; head++) {
    const { path, depth } = queue[head]!;
    let entries: WalkEntry[];
    try {
      entries = await readDir(path);
    } catch {
      continue;
    }
    for (const e of entries) {
      const full = path.endsWith('/') ? path + e.name : `${path}/${e.name}`;
      if (e.type === 'folder') {
        if (depth < WALK_MAX_DEPTH && !skipFolder(e.name)) queue.push({ path: full, depth: depth + 1 });
      } else if (isPhotoName(e.name) && photos.length < WALK_MAX_PHOTOS) {
        const ms = Date.parse(e.modified);
        photos.push({ id: full, path: full, name: e.name, takenMs: Number.isFinite(ms) ? ms : 0, favourite: favourites.has(full), trashed: false });
      }
    }
  }
  return photos.sort((a, b) => b.takenMs - a.takenMs);
}

export interface DayGroup {
  key: string;
  heading: string;
  photos: Photo[];
}

function dayKey(ms: number): string {
  if (!ms) return 'unknown';
  const d = new Date(ms);
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
}

/** Groups by local calendar day, in the order given. */
export function groupByDay(photos: readonly Photo[], locale?: string): DayGroup[] {
  const groups = new Map<string, DayGroup>();
  for (const p of photos) {
    const key = dayKey(p.takenMs);
    let g = groups.get(key);
    if (!g) {
      const heading = p.takenMs
        ? new Date(p.takenMs).toLocaleDateString(locale, { weekday: 'long', day: 'numeric', month: 'long', year: 'numeric' })
        : 'Unknown date';
      g = { key, heading, photos: [] };
      groups.set(key, g);
    }
    g.photos.push(p);
  }
  return [...groups.values()];
}

export function createLocalAlbum(albums: readonly LocalAlbum[], name: string): LocalAlbum[] {
  return [...albums, { id: `local-${name}-${albums.length}`, name, members: [] }];
}

export function deleteLocalAlbum(albums: readonly LocalAlbum[], id: string): LocalAlbum[] {
  return albums.filter((a) => a.id !== id);
}

export function removeFromLocalAlbum(albums: readonly LocalAlbum[], id: string, path: string): LocalAlbum[] {
  return albums.map((a) => (a.id === id ? { ...a, members: a.members.filter((m) => m !== path) } : a));
}

export function toggleFavourite(favourites: readonly string[], path: string): string[] {
  return favourites.includes(path) ? favourites.filter((p) => p !== path) : [...favourites, path];
}

export function photoCount(n: number): string {
  return `${n} photo${n === 1 ? '' : 's'}`;
}

// ---- lightbox zoom ----

export const ZOOM_MIN = 1;
export const ZOOM_MAX = 6;

/** One wheel step: the scale times e^(−deltaY × k), k larger for a pinch (Ctrl held); clamped to 1..6. */
export function wheelScale(scale: number, deltaY: number, pinch: boolean): number {
  const k = pinch ? 0.012 : 0.0022;
  return Math.min(ZOOM_MAX, Math.max(ZOOM_MIN, scale * Math.exp(-deltaY * k)));
}

export interface View {
  scale: number;
  x: number;
  y: number;
}

/** Zooms about a point given as its offset from the image centre; scale 1 resets the position. */
export function zoomAbout(view: View, nextScale: number, offsetX: number, offsetY: number): View {
  if (nextScale <= ZOOM_MIN) return { scale: ZOOM_MIN, x: 0, y: 0 };
  const ratio = nextScale / view.scale;
  return { scale: nextScale, x: offsetX - (offsetX - view.x) * ratio, y: offsetY - (offsetY - view.y) * ratio };
}
