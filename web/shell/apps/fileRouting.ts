// Which app opens a local file that the operating system hands to the desktop
// (named on the command line or dropped on the window), and the drag and drop
// helpers shared with the Files app.
import { openingAppFor, type FileAssociations } from './fileOpening';
import { HANDOVER, postHandover, type HandoverChannel } from './handover';

function slashed(path: string): string {
  return path.replace(/\\/g, '/');
}

/** The last non-empty segment; the path itself when it has none. */
export function fileNameOf(path: string): string {
  const segments = slashed(path).split('/').filter((s) => s !== '');
  return segments.length ? segments[segments.length - 1]! : path;
}

/** The text before the last slash: "/" for a top-level entry, "." without any slash. */
export function directoryOf(path: string): string {
  const p = slashed(path);
  const cut = p.lastIndexOf('/');
  if (cut < 0) return '.';
  if (cut === 0) return '/';
  return p.slice(0, cut);
}

/**
 * The lower-case text after the last dot, or undefined when there is no dot or
 * it ends the path. Taken from the file name, so that a dot in a folder name
 * never counts.
 */
export function extensionOf(path: string): string | undefined {
  const name = fileNameOf(path.trim()).toLowerCase();
  const dot = name.lastIndexOf('.');
  if (dot < 0 || dot === name.length - 1) return undefined;
  return name.slice(dot + 1);
}

type RouteKind = 'document' | 'text' | 'office';

/** How each app that can take a local file is handed one; the file table picks the app. */
const ROUTES: Record<string, { kind: RouteKind; channel: HandoverChannel }> = {
  letters: { kind: 'document', channel: HANDOVER.letters },
  sheets: { kind: 'document', channel: HANDOVER.sheets },
  slides: { kind: 'document', channel: HANDOVER.slides },
  'text-editor': { kind: 'text', channel: HANDOVER.textEditor },
  // Office documents go to Files, which imports them and opens the office editor.
  collabora: { kind: 'office', channel: HANDOVER.filesSelection },
  onlyoffice: { kind: 'office', channel: HANDOVER.filesSelection },
};

function routeOf(path: string, associations: FileAssociations): { kind: RouteKind; channel: HandoverChannel } | undefined {
  const ext = extensionOf(path);
  const appId = ext === undefined ? undefined : openingAppFor(ext, associations);
  return appId === undefined ? undefined : ROUTES[appId];
}

/** The app a local path goes to, without reading anything. */
export function appForPath(path: string, associations: FileAssociations = {}): string | undefined {
  return routeOf(path, associations)?.channel.appId;
}

export interface RouteDeps {
  /** Reads a file as text on behalf of the Text Editor (through the SDK, as that app). */
  readText(path: string): Promise<string>;
  /** The user's file associations; without them the registry's defaults stand. */
  associations?: () => Promise<FileAssociations>;
}

/**
 * Hands a local path to its app (stores the payload and announces it) and
 * returns the app id for the caller to open; undefined when the path goes
 * nowhere or its text cannot be read.
 */
export async function routeLocalPath(path: string, deps: RouteDeps): Promise<string | undefined> {
  const trimmed = path.trim();
  const route = routeOf(trimmed, (await deps.associations?.()) ?? {});
  if (!route) return undefined;
  const filename = fileNameOf(trimmed);
  let payload: unknown;
  switch (route.kind) {
    case 'document':
      payload = { path: trimmed, filename, source: 'local' };
      break;
    case 'office':
      payload = { path: trimmed, filename, directoryPath: directoryOf(trimmed) };
      break;
    case 'text': {
      let content: string;
      try {
        content = await deps.readText(trimmed);
      } catch {
        return undefined;
      }
      if (typeof content !== 'string') return undefined;
      payload = { path: trimmed, filename, content };
      break;
    }
  }
  postHandover(route.channel, payload);
  return route.channel.appId;
}

// ---- files dropped from the operating system -----------------------------------

/** The usable paths of a drop event's payload. */
export function normalizeDropPaths(payload: unknown): string[] {
  const paths = typeof payload === 'object' && payload !== null ? (payload as { paths?: unknown }).paths : undefined;
  if (!Array.isArray(paths)) return [];
  return paths.filter((p): p is string => typeof p === 'string' && p.trim() !== '');
}

export interface FirstDroppedPath {
  isDirectory: boolean;
  name: string;
  /** The folder that holds it. */
  parent: string;
}

export interface DropResolution {
  folder: string;
  selectPath: string | null;
  selectName: string | null;
  message: string;
}

function segmentsOf(folder: string): string[] {
  return slashed(folder).split('/').filter((s) => s !== '');
}

function commonFolder(folders: readonly string[]): string {
  const first = folders[0] ?? '';
  const absolute = slashed(first).startsWith('/');
  let common = segmentsOf(first);
  for (const folder of folders.slice(1)) {
    const segs = segmentsOf(folder);
    let n = 0;
    while (n < common.length && n < segs.length && common[n] === segs[n]) n++;
    common = common.slice(0, n);
  }
  if (!common.length) return absolute ? '/' : '.';
  return (absolute ? '/' : '') + common.join('/');
}

export function resolveDroppedPaths(paths: readonly string[], first: FirstDroppedPath): DropResolution {
  if (!paths.length) throw new Error('At least one dropped path is required.');
  const firstPath = paths[0]!;
  if (paths.length === 1) {
    if (first.isDirectory) {
      return { folder: firstPath, selectPath: null, selectName: null, message: `Opened folder ${firstPath}.` };
    }
    return {
      folder: first.parent,
      selectPath: firstPath,
      selectName: first.name,
      message: `Selected ${first.name} from Local Files.`,
    };
  }
  const folder = commonFolder([first.parent, ...paths.slice(1).map(directoryOf)]);
  return {
    folder,
    selectPath: first.isDirectory ? null : firstPath,
    selectName: first.isDirectory ? null : first.name,
    message: `Dropped ${paths.length} items. Opened ${folder} and selected ${first.name}.`,
  };
}
