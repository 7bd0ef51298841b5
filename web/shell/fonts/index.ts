// Font files for code that draws text itself (PDF writers). The faces are
// served from the page's own assets and fetched only when first asked for;
// each file is fetched once per page load and then served from memory.
import type { LiberationFace } from './faces';

export { LIBERATION_FACES, type LiberationFace } from './faces';

const cache = new Map<string, Promise<Uint8Array>>();

/** Where the page serves a face. */
export function fontUrl(face: LiberationFace): string {
  return `${import.meta.env.BASE_URL}assets/${face}.ttf`;
}

async function fetchBytes(url: string): Promise<Uint8Array> {
  const response = await fetch(url);
  if (!response.ok) throw new Error(`Could not load the font ${url} (${response.status}).`);
  return new Uint8Array(await response.arrayBuffer());
}

/** The bytes of a face; a failed fetch is forgotten so that a later call tries again. */
export function loadFont(face: LiberationFace): Promise<Uint8Array> {
  const url = fontUrl(face);
  let pending = cache.get(url);
  if (!pending) {
    pending = fetchBytes(url);
    cache.set(url, pending);
    pending.catch(() => cache.delete(url));
  }
  return pending;
}
