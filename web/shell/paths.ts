// Path arithmetic on slash-separated paths, as the local disk and the
// workspace server both write them. One place for it: the apps used to carry
// a dozen near-copies that disagreed on trailing slashes and dot-files.

export function joinPath(folder: string, name: string): string {
  return folder.endsWith('/') ? `${folder}${name}` : `${folder}/${name}`;
}

/** The parent folder; "/" for a top-level entry and for "/" itself. */
export function parentPath(path: string): string {
  const trimmed = path.length > 1 && path.endsWith('/') ? path.slice(0, -1) : path;
  const cut = trimmed.lastIndexOf('/');
  return cut <= 0 ? '/' : trimmed.slice(0, cut);
}

/** The last segment: "b" for "/a/b" and "/a/b/"; "" for "/". */
export function baseName(path: string): string {
  const trimmed = path.length > 1 && path.endsWith('/') ? path.slice(0, -1) : path;
  return trimmed.slice(trimmed.lastIndexOf('/') + 1);
}

/** Name and extension (with its dot); a leading dot alone is no extension. */
export function splitExtension(name: string): { stem: string; extension: string } {
  const dot = name.lastIndexOf('.');
  if (dot <= 0 || dot === name.length - 1) return { stem: name, extension: '' };
  return { stem: name.slice(0, dot), extension: name.slice(dot) };
}

/** Lower-case extension of the last segment without the dot, or "". */
export function extensionOf(path: string): string {
  return splitExtension(baseName(path)).extension.slice(1).toLowerCase();
}

/** Whether the path is the folder itself or lies below it, segment by segment. */
export function isInside(folder: string, path: string): boolean {
  if (folder === '/') return path.startsWith('/');
  const f = folder.endsWith('/') ? folder.slice(0, -1) : folder;
  return path === f || path.startsWith(`${f}/`);
}

/** The segments from "/" down to the folder, each with its path. */
export function pathSegments(path: string): Array<{ name: string; path: string }> {
  const parts = path.split('/').filter(Boolean);
  return parts.map((name, i) => ({ name, path: `/${parts.slice(0, i + 1).join('/')}` }));
}

// Embedding, override and isolate controls and the direction marks: a name
// from outside (a mail attachment, a downloaded file) can use them to show
// "invoice<RLO>fdp.sh" as "invoicehs.pdf".
const BIDI_CONTROLS = /[\u202A-\u202E\u2066-\u2069\u200E\u200F\u061C]/g;

/** A file name as the desktop shows and saves it: without the controls that reorder how it reads. */
export function plainName(name: string): string {
  return name.replace(BIDI_CONTROLS, '');
}
