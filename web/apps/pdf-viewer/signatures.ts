// Signatures the user keeps for next time: at most twelve, newest first, in
// local storage in local mode and in the server's preferences otherwise.
import { isLocalMode } from '../../shell/bridge';
import { toBase64 } from '../../shell/server/files';
import { pageOrigin, storedSessionToken } from '../../shell/server/serverClient';
import { readJson, writeJson } from '../../shell/storage';
import type { ImageFormat } from './editState';

export interface SavedSignature {
  id: string;
  dataUrl: string;
  format: ImageFormat;
  width: number;
  height: number;
}

export const SIGNATURES_KEY = 'ow.settings.pdfSignatures';
export const MAX_SAVED_SIGNATURES = 12;

const DATA_URL_PREFIX: Record<ImageFormat, string> = { png: 'data:image/png;base64,', jpg: 'data:image/jpeg;base64,' };

/** Entries that lack a field, have another format, or whose data is not an image of that format are dropped. */
export function parseSavedSignatures(value: unknown): SavedSignature[] {
  if (!Array.isArray(value)) return [];
  return value.flatMap((e): SavedSignature[] => {
    if (typeof e !== 'object' || e === null) return [];
    const r = e as Record<string, unknown>;
    if (typeof r.id !== 'string' || typeof r.dataUrl !== 'string') return [];
    if (r.format !== 'png' && r.format !== 'jpg') return [];
    if (typeof r.width !== 'number' || typeof r.height !== 'number' || !(r.width > 0) || !(r.height > 0)) return [];
    if (!r.dataUrl.startsWith(DATA_URL_PREFIX[r.format])) return [];
    return [{ id: r.id, dataUrl: r.dataUrl, format: r.format, width: r.width, height: r.height }];
  });
}

/** The list with `entry` first; an equal image replaces its older entry. */
export function withSignature(list: SavedSignature[], entry: SavedSignature): SavedSignature[] {
  return [entry, ...list.filter((s) => s.dataUrl !== entry.dataUrl)].slice(0, MAX_SAVED_SIGNATURES);
}

export function withoutSignature(list: SavedSignature[], id: string): SavedSignature[] {
  return list.filter((s) => s.id !== id);
}

function authHeader(): Record<string, string> {
  const token = storedSessionToken();
  return token ? { authorization: `Bearer ${token}` } : {};
}

export async function readSavedSignatures(): Promise<SavedSignature[]> {
  if (isLocalMode()) return parseSavedSignatures(readJson<unknown>(SIGNATURES_KEY, []));
  try {
    const response = await fetch(`${pageOrigin()}/api/preferences`, { headers: authHeader() });
    if (!response.ok) return [];
    const body = (await response.json()) as { pdfSignatures?: unknown } | null;
    return parseSavedSignatures(body?.pdfSignatures);
  } catch {
    return [];
  }
}

export async function writeSavedSignatures(list: SavedSignature[]): Promise<void> {
  if (isLocalMode()) {
    writeJson(SIGNATURES_KEY, list);
    return;
  }
  const response = await fetch(`${pageOrigin()}/api/preferences`, {
    method: 'PUT',
    headers: { 'content-type': 'application/json', ...authHeader() },
    body: JSON.stringify({ pdfSignatures: list }),
  });
  if (!response.ok) throw new Error(`failed to save signatures (${response.status})`);
}

// ---- image bytes --------------------------------------------------------------------------

/** PNG or JPEG by the file's own signature, whatever its name says. */
export function imageFormatOf(bytes: Uint8Array): ImageFormat | null {
  if (bytes.length >= 8 && [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a].every((b, i) => bytes[i] === b)) return 'png';
  if (bytes.length >= 3 && bytes[0] === 0xff && bytes[1] === 0xd8 && bytes[2] === 0xff) return 'jpg';
  return null;
}

export function bytesToDataUrl(bytes: Uint8Array, format: ImageFormat): string {
  return DATA_URL_PREFIX[format] + toBase64(bytes);
}

export function dataUrlToBytes(dataUrl: string): Uint8Array {
  const binary = atob(dataUrl.slice(dataUrl.indexOf(',') + 1));
  return Uint8Array.from(binary, (c) => c.charCodeAt(0));
}
