// Workspace files as compose attachments: what a dropped drag carries, how a
// path is looked up in its folder, and the media type its extension implies.
import { decodeDriveFileDrag, DRIVE_FILE_DRAG_TYPE, FILE_DRAG_TYPE } from '../../shell/apps/contracts';
import { normalizeDropPaths } from '../../shell/apps/fileRouting';

const MEDIA_TYPES: Readonly<Record<string, string>> = {
  pdf: 'application/pdf',
  png: 'image/png',
  jpg: 'image/jpeg',
  jpeg: 'image/jpeg',
  gif: 'image/gif',
  svg: 'image/svg+xml',
  webp: 'image/webp',
  txt: 'text/plain',
  md: 'text/markdown',
  csv: 'text/csv',
  json: 'application/json',
  doc: 'application/msword',
  docx: 'application/vnd.openxmlformats-officedocument.wordprocessingml.document',
  xls: 'application/vnd.ms-excel',
  xlsx: 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet',
  ppt: 'application/vnd.ms-powerpoint',
  pptx: 'application/vnd.openxmlformats-officedocument.presentationml.presentation',
  zip: 'application/zip',
  mp3: 'audio/mpeg',
  mp4: 'video/mp4',
  webm: 'video/webm',
};

export function contentTypeFor(name: string): string {
  const dot = name.lastIndexOf('.');
  const ext = dot > 0 ? name.slice(dot + 1).toLowerCase() : '';
  return Object.hasOwn(MEDIA_TYPES, ext) ? MEDIA_TYPES[ext]! : 'application/octet-stream';
}

export function folderRefusal(name: string): string {
  return `Can't attach folders (${name}). Pick or drop a file instead.`;
}

/** The folder and the last segment of a path; "/a" lives in "/". */
export function splitPath(path: string): { folder: string; name: string } {
  const trimmed = path.length > 1 ? path.replace(/\/+$/, '') : path;
  const at = trimmed.lastIndexOf('/');
  return { folder: at <= 0 ? '/' : trimmed.slice(0, at), name: trimmed.slice(at + 1) };
}

export interface FolderEntry {
  name: string;
  kind: 'folder' | 'file';
  /** Bytes, when the listing tells them. */
  size?: number | undefined;
}

export interface WorkspaceFile {
  path: string;
  name: string;
  size: number;
  contentType: string;
}

/**
 * Looks the path up in its folder's listing for its kind and size. A folder
 * is refused; a failed lookup is only logged and counts as 0 bytes.
 */
export async function lookupWorkspaceFile(
  path: string,
  list: (folder: string) => Promise<readonly FolderEntry[]>,
  warn: (text: string, cause: unknown) => void = () => {},
): Promise<WorkspaceFile> {
  const { folder, name } = splitPath(path);
  let size = 0;
  try {
    const entry = (await list(folder)).find((e) => e.name === name);
    if (entry?.kind === 'folder') throw new Error(folderRefusal(name));
    size = entry?.size ?? 0;
  } catch (e) {
    if (e instanceof Error && e.message === folderRefusal(name)) throw e;
    warn(`mail: looking up ${path} failed`, e);
  }
  return { path, name, size, contentType: contentTypeFor(name) };
}

export interface DragData {
  types: readonly string[];
  getData(type: string): string;
}

/** Whether a drag carries files the compose dialog can take. */
export function carriesFiles(data: DragData): boolean {
  return data.types.includes('Files') || data.types.includes(FILE_DRAG_TYPE) || data.types.includes(DRIVE_FILE_DRAG_TYPE);
}

/**
 * The workspace paths a drop carries: the Files app's list of paths, else its
 * single-file reference when that reference is of the wanted source.
 */
export function droppedPaths(data: DragData, source: 'local' | 'workspace'): string[] {
  if (source === 'workspace' && data.types.includes(FILE_DRAG_TYPE)) {
    try {
      const paths = normalizeDropPaths(JSON.parse(data.getData(FILE_DRAG_TYPE)) as unknown);
      if (paths.length > 0) return [...new Set(paths)];
    } catch {
      // not JSON: try the single reference
    }
  }
  if (!data.types.includes(DRIVE_FILE_DRAG_TYPE)) return [];
  const ref = decodeDriveFileDrag(data.getData(DRIVE_FILE_DRAG_TYPE));
  return ref && ref.source === source && ref.path.trim() !== '' ? [ref.path] : [];
}
