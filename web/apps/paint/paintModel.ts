// Paint's pure parts: the flood fill, the snapshot history, the SVG wrapper and
// the save formats.
import { baseName } from '../../shell/paths';

/** Parses "#rrggbb" into RGBA with alpha 255. */
export function parseHexColour(hex: string): [number, number, number, number] {
  const m = /^#?([0-9a-f]{6})$/i.exec(hex.trim());
  const n = m ? Number.parseInt(m[1]!, 16) : 0;
  return [(n >> 16) & 0xff, (n >> 8) & 0xff, n & 0xff, 255];
}

/**
 * Four-neighbour flood fill from (x, y): every connected pixel with exactly the
 * seed's RGBA becomes `colour`. Answers whether anything changed.
 */
export function floodFill(data: Uint8ClampedArray, width: number, height: number, x: number, y: number, colour: readonly number[]): boolean {
  if (x < 0 || y < 0 || x >= width || y >= height) return false;
  const pixels = new Uint32Array(data.buffer, data.byteOffset, width * height);
  const seedAt = y * width + x;
  const seed = pixels[seedAt]!;
  const bytes = new Uint8ClampedArray([colour[0]!, colour[1]!, colour[2]!, 255]);
  const fill = new Uint32Array(bytes.buffer)[0]!;
  if (seed === fill) return false;
  // Scanline stack: far fewer pushes than one per pixel.
  const stack: number[] = [seedAt];
  while (stack.length) {
    const at = stack.pop()!;
    const row = Math.floor(at / width);
    let left = at;
    const rowStart = row * width;
    while (left > rowStart && pixels[left - 1] === seed) left--;
    let right = at;
    const rowEnd = rowStart + width - 1;
    while (right < rowEnd && pixels[right + 1] === seed) right++;
    for (let i = left; i <= right; i++) pixels[i] = fill;
    for (const next of [row - 1, row + 1]) {
      if (next < 0 || next >= height) continue;
      const offset = (next - row) * width;
      let inRun = false;
      for (let i = left; i <= right; i++) {
        const p = i + offset;
        if (pixels[p] === seed) {
          if (!inRun) stack.push(p);
          inRun = true;
        } else inRun = false;
      }
    }
  }
  return true;
}

export const HISTORY_LIMIT = 60;

export interface History {
  entries: string[];
  index: number;
}

/** Pushes a snapshot: entries after the current one go, at most the last 60 stay. */
export function pushSnapshot(h: History, snapshot: string): History {
  const entries = [...h.entries.slice(0, h.index + 1), snapshot].slice(-HISTORY_LIMIT);
  return { entries, index: entries.length - 1 };
}

export const canUndo = (h: History) => h.index > 0;
export const canRedo = (h: History) => h.index < h.entries.length - 1;

function escapeAttribute(text: string): string {
  return text.replace(/&/g, '&amp;').replace(/"/g, '&quot;').replace(/</g, '&lt;');
}

/** An SVG document of the given CSS size holding the PNG, so opening it restores the pixels. */
export function wrapPngInSvg(pngDataUrl: string, width: number, height: number): string {
  const w = Math.round(width), h = Math.round(height);
  return (
    `<?xml version="1.0" encoding="UTF-8"?>\n` +
    `<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="${w}" height="${h}" viewBox="0 0 ${w} ${h}">\n` +
    `  <image x="0" y="0" width="${w}" height="${h}" xlink:href="${escapeAttribute(pngDataUrl)}"/>\n` +
    `</svg>\n`
  );
}

/** The embedded image of an SVG whose first href is a "data:image/" URL; null otherwise. */
export function embeddedImageOfSvg(svgText: string): string | null {
  const m = /\s(?:xlink:)?href\s*=\s*(["'])(.*?)\1/s.exec(svgText);
  if (!m) return null;
  const value = m[2]!.replace(/&amp;/g, '&').replace(/&quot;/g, '"').trim();
  return value.startsWith('data:image/') ? value : null;
}

export type SaveFormat = { kind: 'png' } | { kind: 'svg' } | { kind: 'unsupported'; message: string };

export function saveFormatOf(path: string): SaveFormat {
  const name = baseName(path);
  const dot = name.lastIndexOf('.');
  if (dot <= 0) return { kind: 'png' };
  const ext = name.slice(dot + 1).toLowerCase();
  if (ext === 'png') return { kind: 'png' };
  if (ext === 'svg') return { kind: 'svg' };
  return { kind: 'unsupported', message: `Unsupported format: .${ext}. Use .png or .svg.` };
}

export function mimeOfImageName(name: string): string {
  const ext = name.slice(name.lastIndexOf('.') + 1).toLowerCase();
  const types: Record<string, string> = { png: 'image/png', jpg: 'image/jpeg', jpeg: 'image/jpeg', webp: 'image/webp', gif: 'image/gif', bmp: 'image/bmp', svg: 'image/svg+xml' };
  return types[ext] ?? 'application/octet-stream';
}
