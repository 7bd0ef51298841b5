// Reading pictures into Paint and encoding the canvas.
import { isLocalMode } from '../../shell/bridge';
import { fs } from '../../shell/sdk';
import { downloadRequest } from '../../shell/server/files';
import { embeddedImageOfSvg, mimeOfImageName } from './paintModel';

export const APP_ID = 'paint';

export function loadImage(src: string): Promise<HTMLImageElement> {
  return new Promise((resolve, reject) => {
    const img = new Image();
    img.onload = () => resolve(img);
    img.onerror = () => reject(new Error('decode'));
    img.src = src;
  });
}

/** Decodes file bytes as an image; an SVG that wraps a PNG gives that PNG. SVG is only ever drawn as an image. */
export async function decodeFile(bytes: Uint8Array, name: string): Promise<HTMLImageElement> {
  const type = mimeOfImageName(name);
  if (type === 'image/svg+xml') {
    const embedded = embeddedImageOfSvg(new TextDecoder().decode(bytes));
    if (embedded) return loadImage(embedded);
  }
  const url = URL.createObjectURL(new Blob([bytes as BlobPart], { type }));
  try {
    return await loadImage(url);
  } finally {
    URL.revokeObjectURL(url);
  }
}

export async function readPath(path: string): Promise<Uint8Array> {
  if (isLocalMode()) {
    try {
      return await fs.readFileBytes(path, APP_ID);
    } catch {
      throw new Error('Failed to open file.');
    }
  }
  const request = downloadRequest(path);
  if (!request) throw new Error('Not authenticated.');
  let response: Response;
  try {
    response = await fetch(request.url, { headers: request.headers });
  } catch {
    throw new Error('Failed to load image.');
  }
  if (!response.ok) throw new Error(`Failed to load (${response.status})`);
  return new Uint8Array(await response.arrayBuffer());
}

export function canvasPng(canvas: HTMLCanvasElement): Promise<Blob> {
  return new Promise((resolve, reject) =>
    canvas.toBlob((blob) => (blob ? resolve(blob) : reject(new Error('Could not encode canvas to PNG'))), 'image/png'),
  );
}
