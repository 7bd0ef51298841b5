// The Image Viewer's pure parts: the hand-over, the sibling position and zoom.
import { baseName } from '../../shell/paths';

export interface ImageRequest {
  path: string;
  filename: string;
  imageUrl: string | null;
  siblings: string[];
}


export function readImageRequest(value: unknown): ImageRequest | null {
  if (typeof value !== 'object' || value === null) return null;
  const v = value as Record<string, unknown>;
  if (typeof v.path !== 'string' || !v.path) return null;
  const siblings = Array.isArray(v.siblings) ? v.siblings.filter((s): s is string => typeof s === 'string' && s !== '') : [];
  return {
    path: v.path,
    filename: typeof v.filename === 'string' && v.filename ? v.filename : baseName(v.path),
    imageUrl: typeof v.imageUrl === 'string' && v.imageUrl ? v.imageUrl : null,
    siblings: siblings.includes(v.path) ? siblings : siblings.length ? [v.path, ...siblings] : [v.path],
  };
}

/** The request for the sibling `step` places away (wrapping). */
export function stepSibling(request: ImageRequest, step: number): ImageRequest {
  const n = request.siblings.length;
  if (n < 2) return request;
  const at = Math.max(0, request.siblings.indexOf(request.path));
  const path = request.siblings[(((at + step) % n) + n) % n]!;
  return { path, filename: baseName(path), imageUrl: null, siblings: request.siblings };
}

export const ZOOM_STEP = 1.25;
export const ZOOM_MIN = 0.1;
export const ZOOM_MAX = 8;

export function zoomBy(scale: number, direction: 1 | -1): number {
  const next = direction > 0 ? scale * ZOOM_STEP : scale / ZOOM_STEP;
  return Math.min(ZOOM_MAX, Math.max(ZOOM_MIN, next));
}
