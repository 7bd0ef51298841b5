// Wallpapers: the presets, the user's pair (one per theme), the administrator's
// policy, and the check that keeps stored or served values from reaching CSS
// unless they are plain backgrounds.
import { create } from 'zustand';
import { readJson, STORAGE_KEYS, writeJson } from '../storage';

export interface WallpaperPreset {
  id: string;
  name: string;
  light: string;
  dark: string;
}

export const WALLPAPER_PRESETS: readonly WallpaperPreset[] = [
  { id: 'default', name: 'Default', light: 'linear-gradient(135deg, #667eea 0%, #764ba2 100%)', dark: 'linear-gradient(135deg, #1a1a2e 0%, #16213e 30%, #0f3460 60%, #533483 100%)' },
  { id: 'ocean', name: 'Ocean', light: 'linear-gradient(135deg, #43cea2 0%, #185a9d 100%)', dark: 'linear-gradient(135deg, #0a1628 0%, #0d2847 40%, #134e6f 70%, #1b3a5c 100%)' },
  { id: 'sunset', name: 'Sunset', light: 'linear-gradient(135deg, #f093fb 0%, #f5576c 50%, #fda085 100%)', dark: 'linear-gradient(135deg, #1a0a1e 0%, #3d1229 30%, #5c2018 60%, #2d1b0e 100%)' },
  { id: 'forest', name: 'Forest', light: 'linear-gradient(135deg, #56ab2f 0%, #a8e063 100%)', dark: 'linear-gradient(135deg, #0a1a0a 0%, #0f2b0f 40%, #1a3a1a 70%, #0d200d 100%)' },
  { id: 'arctic', name: 'Arctic', light: 'linear-gradient(135deg, #e0eafc 0%, #cfdef3 50%, #a8c8e8 100%)', dark: 'linear-gradient(135deg, #0c1a2e 0%, #152642 40%, #1c3455 70%, #0f2035 100%)' },
  { id: 'midnight', name: 'Midnight', light: 'linear-gradient(135deg, #2c3e50 0%, #4ca1af 100%)', dark: 'linear-gradient(135deg, #000000 0%, #0a0a1a 30%, #141428 60%, #1a1a3a 100%)' },
  { id: 'lavender', name: 'Lavender', light: 'linear-gradient(135deg, #e8d5f5 0%, #c9b1e0 50%, #a88bca 100%)', dark: 'linear-gradient(135deg, #1a1025 0%, #261638 40%, #2e1a4a 70%, #1c1030 100%)' },
  { id: 'ember', name: 'Ember', light: 'linear-gradient(135deg, #f7971e 0%, #ffd200 100%)', dark: 'linear-gradient(135deg, #1a0e05 0%, #2d1608 30%, #451e0a 60%, #2a1205 100%)' },
  { id: 'aurora', name: 'Aurora', light: 'linear-gradient(135deg, #a8edea 0%, #fed6e3 100%)', dark: 'linear-gradient(135deg, #0a1a18 0%, #0f2a25 30%, #1a3a38 50%, #152030 80%, #1a1530 100%)' },
];

export const DEFAULT_LIGHT_WALLPAPER = WALLPAPER_PRESETS[0]!.light;
export const DEFAULT_DARK_WALLPAPER = WALLPAPER_PRESETS[0]!.dark;

/** The preset a stored wallpaper came from, compared with the value for that theme. */
export function presetOf(value: string, dark: boolean): WallpaperPreset | undefined {
  return WALLPAPER_PRESETS.find((p) => (dark ? p.dark : p.light) === value);
}

const MAX_BACKGROUND_LENGTH = 4096;
const FUNCTIONS = new Set([
  'linear-gradient', 'radial-gradient', 'conic-gradient',
  'repeating-linear-gradient', 'repeating-radial-gradient', 'repeating-conic-gradient',
  'rgb', 'rgba', 'hsl', 'hsla', 'url',
]);

/** Pictures shipped with the page itself. */
const OWN_WALLPAPERS = '/wallpapers/';
const DATA_IMAGE = /^data:image\/(png|jpeg|gif|webp);base64,[a-z0-9+/=]+$/i;

function safeUrl(arg: string): boolean {
  const inner = arg.trim().replace(/^(['"])(.*)\1$/, '$2');
  if (DATA_IMAGE.test(inner)) return true;
  if (/["'()\s\\;{}<>@!]/.test(inner)) return false;
  return /^https:\/\/[^/]/i.test(inner) || inner.startsWith(OWN_WALLPAPERS);
}


function percentEncode(text: string): string {
  // Everything that could end the url() token, the quoted string or the
  // declaration (quotes, parentheses, backslashes, spaces, ;{}<>@!) leaves as
  // %XX, so the address stays one inert string whatever it holds.
  return text.replace(/[^A-Za-z0-9\-._~:/?#[\]&+,=%]/gu, (ch) =>
    Array.from(new TextEncoder().encode(ch), (b) => `%${b.toString(16).toUpperCase().padStart(2, '0')}`).join(''),
  );
}

export type ImageWallpaper = { ok: true; value: string } | { ok: false; error: string };

/**
 * The wallpaper value for an image address typed by the user: inline image
 * data, an https address or one of the page's own wallpapers, quoted and
 * escaped inside url().
 */
export function imageUrlWallpaper(input: string): ImageWallpaper {
  const text = input.trim();
  const refused = { ok: false, error: 'Use an https address or an image.' } as const;
  if (!text) return refused;
  let address: string;
  if (/^data:/i.test(text)) {
    // The pattern leaves only base64 characters after the media type.
    if (!DATA_IMAGE.test(text)) return refused;
    address = text;
  } else if (text.startsWith(OWN_WALLPAPERS)) {
    address = text;
  } else {
    let url: URL;
    try {
      url = new URL(text);
    } catch {
      return refused;
    }
    // Plain http would let any network on the way swap the picture, and the
    // desktop loads it at every start.
    if (url.protocol !== 'https:' || !url.hostname || url.username || url.password) return refused;
    address = url.href;
  }
  const quoted = /^data:/i.test(address) ? address : percentEncode(address);
  const value = `url("${quoted}") center/cover no-repeat`;
  if (!isSafeBackground(value)) return { ok: false, error: 'That image is too large to use as a wallpaper; use its address instead.' };
  return { ok: true, value };
}

/**
 * Whether a value may be used as a desktop background: colours, gradients and
 * images from https or inline pictures; nothing that can reach outside the
 * one declaration, load other kinds of resources, or run anything.
 */
export function isSafeBackground(value: unknown): value is string {
  if (typeof value !== 'string') return false;
  const v = value.trim();
  if (!v || v.length > MAX_BACKGROUND_LENGTH) return false;
  // Comments and these characters are refused outside url(); its argument has its own check.
  const forbidden = /[;{}<>\\@!]|\/\*/;
  let depth = 0;
  let outside = '';
  let from = 0;
  const re = /([a-z-]*)\(|\)/gi;
  let m: RegExpExecArray | null;
  while ((m = re.exec(v))) {
    if (m[0] === ')') {
      if (--depth < 0) return false;
      continue;
    }
    const name = m[1]!.toLowerCase();
    if (!FUNCTIONS.has(name)) return false;
    if (name === 'url') {
      const close = v.indexOf(')', re.lastIndex);
      if (close < 0 || !safeUrl(v.slice(re.lastIndex, close))) return false;
      outside += v.slice(from, re.lastIndex);
      from = close;
      re.lastIndex = close;
    }
    depth++;
  }
  if (depth !== 0) return false;
  const rest = outside + v.slice(from);
  // Quotes belong inside url() only.
  if (/["']/.test(rest) || forbidden.test(rest)) return false;
  if (typeof CSS !== 'undefined' && typeof CSS.supports === 'function') return CSS.supports('background', v);
  return true;
}

export interface WallpaperPair {
  lightWallpaper: string;
  darkWallpaper: string;
}

/** The stored pair; an empty, missing or unsafe field falls back to its default. */
export function parseWallpaperPair(value: unknown): WallpaperPair {
  const r = typeof value === 'object' && value !== null ? (value as Record<string, unknown>) : {};
  return {
    lightWallpaper: isSafeBackground(r.lightWallpaper) ? r.lightWallpaper : DEFAULT_LIGHT_WALLPAPER,
    darkWallpaper: isSafeBackground(r.darkWallpaper) ? r.darkWallpaper : DEFAULT_DARK_WALLPAPER,
  };
}

export interface WallpaperState extends WallpaperPair {
  setLightWallpaper(value: string): void;
  setDarkWallpaper(value: string): void;
  setWallpaperPair(light: string, dark: string): void;
}

export const useWallpaper = create<WallpaperState>((set, get) => {
  const save = (light: string, dark: string) => {
    // Values pass the same check as stored ones; a refused one keeps the current value.
    const pair: WallpaperPair = {
      lightWallpaper: isSafeBackground(light) ? light : get().lightWallpaper,
      darkWallpaper: isSafeBackground(dark) ? dark : get().darkWallpaper,
    };
    set(pair);
    writeJson(STORAGE_KEYS.wallpaper, pair);
  };
  return {
    ...parseWallpaperPair(readJson<unknown>(STORAGE_KEYS.wallpaper, null)),
    setLightWallpaper: (value) => save(value, get().darkWallpaper),
    setDarkWallpaper: (value) => save(get().lightWallpaper, value),
    setWallpaperPair: (light, dark) => save(light, dark),
  };
});

export type WallpaperPolicyMode = 'allow_custom' | 'corporate_default' | 'corporate_enforced';

export interface WallpaperPolicy {
  mode: WallpaperPolicyMode;
  corporateLight: string | null;
  corporateDark: string | null;
}

/** The policy a server answer describes, or null for none. */
export function parseWallpaperPolicy(body: unknown): WallpaperPolicy | null {
  if (typeof body !== 'object' || body === null) return null;
  const r = body as Record<string, unknown>;
  if (r.mode !== 'corporate_default' && r.mode !== 'corporate_enforced') return null;
  return {
    mode: r.mode,
    corporateLight: isSafeBackground(r.corporateLight) ? r.corporateLight : null,
    corporateDark: isSafeBackground(r.corporateDark) ? r.corporateDark : null,
  };
}

/** The background the desktop paints. */
export function desktopBackground(pair: WallpaperPair, dark: boolean, policy: WallpaperPolicy | null): string {
  const user = dark ? pair.darkWallpaper : pair.lightWallpaper;
  if (!policy) return user;
  const corporate = dark ? policy.corporateDark : policy.corporateLight;
  if (!corporate) return user;
  if (policy.mode === 'corporate_enforced') return corporate;
  const userDefault = dark ? DEFAULT_DARK_WALLPAPER : DEFAULT_LIGHT_WALLPAPER;
  return user === userDefault ? corporate : user;
}

export const useWallpaperPolicy = create<{ policy: WallpaperPolicy | null }>(() => ({ policy: null }));

let policyRequested = false;

/** Asked once per page, at the page's own origin, without credentials. */
export async function fetchWallpaperPolicy(): Promise<void> {
  if (policyRequested) return;
  policyRequested = true;
  try {
    const response = await fetch('/policy/wallpaper');
    if (!response.ok) return;
    useWallpaperPolicy.setState({ policy: parseWallpaperPolicy(await response.json()) });
  } catch {
    // no policy
  }
}
