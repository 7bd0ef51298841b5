// Where captures are kept: "<home>/Screenshots" through the SDK's file access in
// local mode, the workspace's "/cloud/nextcloud/Screenshots" otherwise.
import { errorMessage, getRuntimeContext, isLocalMode, isNativeShell, localMediaUrl } from '../../shell/bridge';
import { fs } from '../../shell/sdk';
import { captureScreen } from '../../shell/services/screen';
import { sessionAuthorisation, toBase64 } from '../../shell/server/files';
import { resolveFileBaseUrl } from '../../shell/server/serverClient';
import { buildGroups, captureError, dayFolderName, displayCaptureFailure, isDayFolder, screenshotName, type ScreenshotGroup } from './screenshotsModel';

const APP_ID = 'screenshots';
export const SERVER_ROOT = '/cloud/nextcloud/Screenshots';

function auth(): Record<string, string> {
  const headers = sessionAuthorisation();
  if (!headers) throw new Error('Not authenticated.');
  return headers;
}

const base = () => resolveFileBaseUrl();
const encodePath = (path: string) => path.split('/').map(encodeURIComponent).join('/').replace(/^\//, '');
const first200 = async (r: Response) => (await r.text().catch(() => '')).slice(0, 200);

type Entry = { name: string; kind: 'folder' | 'file' };

/** Where captures are kept: the calls that differ between the home folder and the workspace. */
interface Store {
  root(): Promise<string>;
  /** Entries of a folder; null when the folder is missing. */
  list(path: string): Promise<Entry[] | null>;
  makeFolder(parentPath: string, folderName: string): Promise<void>;
  write(path: string, png: Uint8Array): Promise<void>;
  delete(path: string): Promise<void>;
  thumbnail(path: string): Promise<{ url: string; objectUrl: boolean }>;
}

const localStore: Store = {
  async root() {
    const home = (await getRuntimeContext().catch(() => null))?.homeDirectory || '/';
    return `${home.replace(/\/$/, '')}/Screenshots`;
  },
  async list(path) {
    try {
      return (await fs.readDir(path, APP_ID)).map((e) => ({ name: e.name, kind: e.type }));
    } catch {
      return null;
    }
  },
  async makeFolder(parentPath, folderName) {
    const path = `${parentPath.replace(/\/$/, '')}/${folderName}`;
    const existing = await localStore.list(path);
    if (!existing) await fs.mkdir(path, APP_ID);
  },
  write: (path, png) => fs.writeFileBytes(path, png, APP_ID),
  delete: (path) => fs.delete(path, APP_ID),
  thumbnail: async (path) => ({ url: localMediaUrl(path), objectUrl: false }),
};

const serverStore: Store = {
  root: async () => SERVER_ROOT,
  async list(path) {
    const response = await fetch(`${base()}/api/files/${encodePath(path)}`, { headers: auth() });
    if (response.status === 404) return null;
    if (!response.ok) {
      const text = await first200(response);
      if (response.status === 403 && /not found/i.test(text)) return null;
      throw new Error(`list folder failed (${response.status}): ${text}`);
    }
    const body = (await response.json()) as { kind?: unknown; entries?: unknown };
    if (body.kind !== 'folder') throw new Error(`expected folder at ${path}, got ${String(body.kind)}`);
    return (Array.isArray(body.entries) ? body.entries : []).flatMap((e) => {
      const v = e as { name?: unknown; kind?: unknown };
      return typeof v.name === 'string' ? [{ name: v.name, kind: v.kind === 'folder' ? ('folder' as const) : ('file' as const) }] : [];
    });
  },
  async makeFolder(parentPath, folderName) {
    const response = await fetch(`${base()}/api/files/folder/create`, {
      method: 'POST',
      headers: { ...auth(), 'content-type': 'application/json' },
      body: JSON.stringify({ parentPath, folderName }),
    });
    if (!response.ok && response.status !== 409) throw new Error(`folder create failed (${response.status}): ${await first200(response)}`);
  },
  async write(path, png) {
    const response = await fetch(`${base()}/api/files/binary/save`, {
      method: 'POST',
      headers: { ...auth(), 'content-type': 'application/json' },
      body: JSON.stringify({ path, contentBase64: toBase64(png), appId: 'screenshots' }),
    });
    if (!response.ok) throw new Error(`binary save failed (${response.status}): ${await first200(response)}`);
  },
  async delete(path) {
    const response = await fetch(`${base()}/api/files/${encodePath(path)}`, {
      method: 'DELETE',
      headers: { ...auth(), 'content-type': 'application/json' },
      body: JSON.stringify({ appId: 'screenshots', actor: 'screenshots' }),
    });
    if (!response.ok && response.status !== 404) throw new Error(`delete failed (${response.status}): ${await first200(response)}`);
  },
  async thumbnail(path) {
    const response = await fetch(`${base()}/api/files/thumbnail?path=${encodeURIComponent(path)}&size=240`, { headers: auth() });
    if (!response.ok) throw new Error(`Failed to load (${response.status})`);
    return { url: URL.createObjectURL(await response.blob()), objectUrl: true };
  },
};

const store = (): Store => (isLocalMode() ? localStore : serverStore);

export function storageRoot(): Promise<string> {
  return store().root();
}

export async function listScreenshots(root: string): Promise<ScreenshotGroup[]> {
  const at = store();
  const top = await at.list(root);
  if (!top) return [];
  const days = [];
  for (const e of top) {
    if (e.kind !== 'folder' || !isDayFolder(e.name)) continue;
    const files = (await at.list(`${root}/${e.name}`)) ?? [];
    days.push({ date: e.name, files: files.filter((f) => f.kind === 'file').map((f) => f.name) });
  }
  return buildGroups(root, days);
}

/** Saves a PNG into today's folder under a name no other capture has; answers its path. */
export async function saveScreenshot(root: string, png: Uint8Array, now = new Date()): Promise<string> {
  const at = store();
  const parent = root.slice(0, root.lastIndexOf('/')) || '/';
  const day = dayFolderName(now);
  await at.makeFolder(parent, root.slice(root.lastIndexOf('/') + 1));
  await at.makeFolder(root, day);
  const existing = new Set(((await at.list(`${root}/${day}`)) ?? []).map((e) => e.name));
  const path = `${root}/${day}/${screenshotName(now, existing)}`;
  await at.write(path, png);
  return path;
}

/** Deletes each path; answers the names that could not be deleted. */
export async function deleteScreenshots(paths: readonly string[]): Promise<string[]> {
  const at = store();
  const failed: string[] = [];
  for (const path of paths) {
    try {
      await at.delete(path);
    } catch {
      failed.push(path.split('/').pop() ?? path);
    }
  }
  return failed;
}

export async function thumbnailOf(path: string): Promise<{ url: string; objectUrl: boolean }> {
  return store().thumbnail(path);
}

export type CaptureResult = { kind: 'image'; png: Uint8Array } | { kind: 'cancelled' } | { kind: 'unsupported' };

/** One frame of the page's display capture, as PNG. */
async function displayCapture(): Promise<CaptureResult> {
  const media = typeof navigator !== 'undefined' ? navigator.mediaDevices : undefined;
  if (!media || typeof media.getDisplayMedia !== 'function') return { kind: 'unsupported' };
  let stream: MediaStream;
  try {
    stream = await media.getDisplayMedia({ video: { frameRate: 1 }, audio: false });
  } catch (error) {
    return { kind: displayCaptureFailure((error as { name?: string } | null)?.name, isNativeShell()) };
  }
  try {
    const video = document.createElement('video');
    video.muted = true;
    video.srcObject = stream;
    await video.play();
    const canvas = document.createElement('canvas');
    canvas.width = video.videoWidth;
    canvas.height = video.videoHeight;
    canvas.getContext('2d')!.drawImage(video, 0, 0);
    const blob = await new Promise<Blob | null>((resolve) => canvas.toBlob(resolve, 'image/png'));
    if (!blob) throw new Error('Could not encode the capture');
    return { kind: 'image', png: new Uint8Array(await blob.arrayBuffer()) };
  } finally {
    for (const track of stream.getTracks()) track.stop();
  }
}

/** The shell's capture when it has one; else the page's display capture where the engine offers it. */
export async function capture(): Promise<CaptureResult> {
  if (isNativeShell()) {
    try {
      const png = await captureScreen();
      return png.length === 0 ? { kind: 'cancelled' } : { kind: 'image', png };
    } catch (error) {
      const verdict = captureError(errorMessage(error));
      if (verdict !== 'unsupported') throw new Error(verdict, { cause: error });
    }
  }
  return displayCapture();
}
