// Pictures for office documents: read from the drive (the shell's file read for local
// files, the workspace server's download otherwise) and kept inline as data
// URLs, so a document carries its images with it.
import { isLocalMode } from '../bridge';
import { invoke } from '../bridge/invoke';
import { downloadFromServer, toBase64 } from '../server/files';

export const IMAGE_EXTENSIONS = ['png', 'jpg', 'jpeg', 'gif', 'webp', 'bmp', 'svg'] as const;

const MIME: Record<string, string> = {
  png: 'image/png', jpg: 'image/jpeg', jpeg: 'image/jpeg', gif: 'image/gif', webp: 'image/webp', bmp: 'image/bmp', svg: 'image/svg+xml',
};

/** The image type of a file name, or null when it is no image. */
export function imageMimeOf(name: string): string | null {
  const m = /\.([^./\\]+)$/.exec(name);
  return m ? (MIME[m[1]!.toLowerCase()] ?? null) : null;
}

export function dataUrlOf(bytes: Uint8Array, mime: string): string {
  return `data:${mime};base64,${toBase64(bytes)}`;
}

class ImageLoadError extends Error {}

async function readBytes(path: string, source: 'local' | 'workspace' | undefined): Promise<Uint8Array> {
  const local = source ? source === 'local' : isLocalMode();
  if (local) {
    const raw: unknown = await invoke('native_read_binary_file', { path });
    return Uint8Array.from(Array.isArray(raw) ? (raw as number[]) : []);
  }
  try {
    return await downloadFromServer(path);
  } catch (e) {
    const text = e instanceof Error ? e.message : '';
    if (/^Not authenticated/.test(text)) throw new ImageLoadError('Not authenticated.');
    const status = /\((\d{3})\)$/.exec(text);
    if (status) throw new ImageLoadError(`Failed to load the image (${status[1]}).`);
    throw e;
  }
}

/** A drive image as a data URL; failures carry the message to show. */
export async function loadImageDataUrl(path: string, source?: 'local' | 'workspace'): Promise<string> {
  const mime = imageMimeOf(path);
  if (!mime) throw new Error('Could not read the image.');
  let bytes: Uint8Array;
  try {
    bytes = await readBytes(path, source);
  } catch (e) {
    if (e instanceof ImageLoadError) throw e;
    throw new Error('Failed to load the image.', { cause: e });
  }
  try {
    return dataUrlOf(bytes, mime);
  } catch {
    throw new Error('Could not read the image.');
  }
}
