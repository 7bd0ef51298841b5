// Pictures placed on a sheet: read from the drive as data URLs, redrawn
// smaller when very large, and sized to fit a box on the sheet.
import { imageMimeOf, loadImageDataUrl } from '../../shell/office';

/** Longer side beyond which a picture is redrawn smaller before it is stored. */
export const MAX_STORED_SIDE = 1600;
/** The box a new picture is fitted into on the sheet, and its smallest size. */
export const PLACED_BOX = 360;
export const MIN_SIDE = 24;

/** A size scaled down (never up) to fit `max` × `max`, each side at least `min`. */
export function fitWithin(width: number, height: number, max: number, min = 0): { w: number; h: number } {
  const w = Math.max(1, width);
  const h = Math.max(1, height);
  const scale = Math.min(1, max / Math.max(w, h));
  return { w: Math.max(min, Math.round(w * scale)), h: Math.max(min, Math.round(h * scale)) };
}

export function isImageName(name: string): boolean {
  return imageMimeOf(name) !== null;
}

const UNDECODABLE = 'That image could not be loaded.';

function decode(src: string): Promise<HTMLImageElement> {
  return new Promise((resolve, reject) => {
    const img = new Image();
    img.onload = () => (img.naturalWidth > 0 && img.naturalHeight > 0 ? resolve(img) : reject(new Error(UNDECODABLE)));
    img.onerror = () => reject(new Error(UNDECODABLE));
    img.src = src;
  });
}

/**
 * A drive picture ready for the sheet: its data URL (redrawn at most
 * MAX_STORED_SIDE on its longer side; PNG stays PNG, anything else becomes
 * JPEG) and its size on the sheet. Failures carry the message to show.
 */
export async function loadSheetImage(path: string, source?: 'local' | 'workspace'): Promise<{ src: string; w: number; h: number }> {
  let src = await loadImageDataUrl(path, source);
  const img = await decode(src);
  const natural = { w: img.naturalWidth, h: img.naturalHeight };
  if (Math.max(natural.w, natural.h) > MAX_STORED_SIDE) {
    const size = fitWithin(natural.w, natural.h, MAX_STORED_SIDE);
    const canvas = document.createElement('canvas');
    canvas.width = size.w;
    canvas.height = size.h;
    const context = canvas.getContext('2d');
    if (!context) throw new Error(UNDECODABLE);
    context.drawImage(img, 0, 0, size.w, size.h);
    src = imageMimeOf(path) === 'image/png' ? canvas.toDataURL('image/png') : canvas.toDataURL('image/jpeg', 0.85);
    natural.w = size.w;
    natural.h = size.h;
  }
  return { src, ...fitWithin(natural.w, natural.h, PLACED_BOX, MIN_SIDE) };
}
