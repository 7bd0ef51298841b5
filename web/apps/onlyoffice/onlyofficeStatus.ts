// Where the workspace server reports whether an ONLYOFFICE document is open.
const EDITOR_PREFIX = '/api/files/onlyoffice/editor/';

/** The status address for an editor URL ("…/editor/<id>"), or null for any other URL. */
export function onlyofficeStatusUrl(editorUrl: string): string | null {
  let url: URL;
  try {
    url = new URL(editorUrl);
  } catch {
    return null;
  }
  if (!url.pathname.startsWith(EDITOR_PREFIX)) return null;
  const id = url.pathname.slice(EDITOR_PREFIX.length).replace(/\/+$/, '');
  if (!id) return null;
  return `${url.origin}/api/files/onlyoffice/status/${id}`;
}
