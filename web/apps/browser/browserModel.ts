// The Web Browser's own state: what an address means, the history, the
// bookmarks and how they are read back from storage.

export const HOME_URL = 'orlinde://home';
export const BOOKMARKS_KEY = 'orlinde-workspace-browser-bookmarks';
export const BROWSER_VIEW_ID = 'browser';
/** Room at the top of the page area for the bookmark bar. */
export const BOOKMARK_BAR_HEIGHT = 44;

export const ONLY_WEB_ADDRESSES = 'Only http and https addresses can be opened in the Web Browser.';
export const NOT_AN_ADDRESS = 'That is not a valid web address.';

export type AddressResult = { url: string } | { error: string };

const SCHEME = /^([a-z][a-z0-9+.-]*):/i;
/** "localhost:8080/x" names a host and a port, not a scheme. */
const HOST_AND_PORT = /^[^:/?#]+:\d+(?:[/?#]|$)/;

/**
 * What typed text (or a bookmark) opens. Paths of the workspace server and the
 * start page stay as they are, web addresses are checked, and anything
 * without a scheme is taken as a web address; every other scheme is refused,
 * since it could run script or reach local files.
 */
export function normalizeAddress(text: string): AddressResult {
  const input = text.trim();
  if (!input) return { error: NOT_AN_ADDRESS };
  if (input === HOME_URL) return { url: HOME_URL };
  // A protocol-relative address leaves the server: it is a web address.
  if (input.startsWith('//')) return webAddress(`https:${input}`);
  if (input.startsWith('/')) return { url: input };
  const scheme = SCHEME.exec(input)?.[1]?.toLowerCase();
  if (scheme === 'http' || scheme === 'https') return webAddress(input);
  if (scheme && !HOST_AND_PORT.test(input)) return { error: ONLY_WEB_ADDRESSES };
  return webAddress(`https://${input}`);
}

function webAddress(text: string): AddressResult {
  try {
    const url = new URL(text);
    if ((url.protocol !== 'http:' && url.protocol !== 'https:') || !url.hostname) return { error: NOT_AN_ADDRESS };
    // Typed text is kept as typed; only the scheme's letter case is settled.
    return { url: text.replace(SCHEME, (m) => m.toLowerCase()) };
  } catch {
    return { error: NOT_AN_ADDRESS };
  }
}

export function isWebUrl(url: string): boolean {
  return /^https?:\/\//i.test(url);
}

export type PageKind = 'home' | 'web' | 'server' | 'none';

export function pageKind(url: string): PageKind {
  if (url === HOME_URL) return 'home';
  if (isWebUrl(url)) return 'web';
  if (url.startsWith('/') && !url.startsWith('//')) return 'server';
  return 'none';
}

/** The workspace server's proxy page for a web address, for a plain browser. */
export function proxyUrl(url: string): string {
  return `/api/proxy?url=${encodeURIComponent(url)}`;
}

// ---- history -------------------------------------------------------------------------

export interface BrowserState {
  history: string[];
  index: number;
  address: string;
  reload: number;
}

export const INITIAL_STATE: BrowserState = { history: [HOME_URL], index: 0, address: HOME_URL, reload: 0 };

export type BrowserAction =
  | { type: 'navigate'; url: string }
  | { type: 'back' }
  | { type: 'forward' }
  | { type: 'reload' }
  | { type: 'address'; text: string };

export function currentUrl(s: BrowserState): string {
  return s.history[s.index] ?? HOME_URL;
}

export function browserReducer(s: BrowserState, a: BrowserAction): BrowserState {
  switch (a.type) {
    case 'navigate': {
      const history = [...s.history.slice(0, s.index + 1), a.url];
      return { ...s, history, index: history.length - 1, address: a.url };
    }
    case 'back':
      return s.index > 0 ? { ...s, index: s.index - 1, address: s.history[s.index - 1]! } : s;
    case 'forward':
      return s.index < s.history.length - 1 ? { ...s, index: s.index + 1, address: s.history[s.index + 1]! } : s;
    case 'reload':
      return { ...s, reload: s.reload + 1 };
    case 'address':
      return { ...s, address: a.text };
  }
}

// ---- bookmarks -----------------------------------------------------------------------

export interface Bookmark {
  url: string;
  title: string;
}

/** The stored bookmarks; anything that is not a list of {url, title} texts is left out. */
export function readBookmarks(raw: string | null): Bookmark[] {
  if (!raw) return [];
  let parsed: unknown;
  try {
    parsed = JSON.parse(raw);
  } catch {
    return [];
  }
  if (!Array.isArray(parsed)) return [];
  return parsed.flatMap((e: unknown) => {
    if (typeof e !== 'object' || e === null) return [];
    const { url, title } = e as Record<string, unknown>;
    return typeof url === 'string' && typeof title === 'string' ? [{ url, title }] : [];
  });
}

export function bookmarkTitle(url: string): string {
  try {
    return new URL(url).hostname || url;
  } catch {
    return url;
  }
}

/** Adds the page, or removes it when it is already there. */
export function toggleBookmark(list: readonly Bookmark[], url: string): Bookmark[] {
  return list.some((b) => b.url === url) ? list.filter((b) => b.url !== url) : [...list, { url, title: bookmarkTitle(url) }];
}

export const START_TILES = [
  { name: 'Nextcloud', icon: '☁️', color: '#0082c9' },
  { name: 'Collabora', icon: '📝', color: '#1aa3e8' },
  { name: 'Element', icon: '💬', color: '#0dbd8b' },
  { name: 'Jitsi Meet', icon: '📹', color: '#eb3e60' },
  { name: 'OpenProject', icon: '📋', color: '#1a67a3' },
  { name: 'CryptPad', icon: '🔐', color: '#3f7fa4' },
] as const;
