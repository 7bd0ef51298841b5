// The diagram editor's side of its embedding protocol, without a page: the
// editor's address, which of its messages count, and the bytes of an export.
import { NEXTCLOUD_ROOT } from '../server/files';

export const DIAGRAM_ROOT = NEXTCLOUD_ROOT;
export const OUTSIDE_ROOT = 'draw.io saves to your Nextcloud drive — pick a folder there.';

export function editorUrl(startUrl: string, dark: boolean): string {
  const params = new URLSearchParams({ embed: '1', proto: 'json', spin: '1', libraries: '1', noExitBtn: '1', saveAndExit: '0', keepmodified: '1' });
  if (dark) params.set('dark', '1');
  return `${startUrl.replace(/\/+$/, '')}/?${params}`;
}

export interface EditorMessage {
  event: string;
  xml?: string;
  data?: string;
  format?: string;
}

/** An editor message: a JSON object text with a string `event`; anything else is not the editor's. */
export function readEditorMessage(data: unknown): EditorMessage | null {
  if (typeof data !== 'string' || !data.startsWith('{')) return null;
  try {
    const value: unknown = JSON.parse(data);
    if (typeof value !== 'object' || value === null || Array.isArray(value)) return null;
    const m = value as Record<string, unknown>;
    if (typeof m.event !== 'string') return null;
    const out: EditorMessage = { event: m.event };
    if (typeof m.xml === 'string') out.xml = m.xml;
    if (typeof m.data === 'string') out.data = m.data;
    if (typeof m.format === 'string') out.format = m.format;
    return out;
  } catch {
    return null;
  }
}

/** The bytes of a data URL, base64 or percent-encoded; null when it is not one. */
export function dataUrlBytes(url: string): Uint8Array | null {
  const match = /^data:([^,]*),(.*)$/s.exec(url);
  if (!match) return null;
  try {
    if (/;base64$/i.test(match[1]!)) {
      const binary = atob(match[2]!.replace(/\s+/g, ''));
      return Uint8Array.from(binary, (c) => c.charCodeAt(0));
    }
    return new TextEncoder().encode(decodeURIComponent(match[2]!));
  } catch {
    return null;
  }
}

export function insideRoot(path: string): boolean {
  const parts = path.split('/');
  if (parts.includes('..') || parts.includes('.')) return false;
  return path.startsWith(`${DIAGRAM_ROOT}/`);
}

export function baseName(path: string): string {
  return path.slice(path.lastIndexOf('/') + 1);
}

/** The name offered for an export: the diagram's name with the format's extension. */
export function exportName(current: string | null, format: 'png' | 'svg'): string {
  const name = current ?? 'diagram.drawio';
  const dot = name.lastIndexOf('.');
  return `${dot > 0 ? name.slice(0, dot) : name}.${format}`;
}
