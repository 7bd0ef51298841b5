// HTML that someone else wrote (mail, imported documents, feeds, Markdown) on
// its way to the screen: sanitised here, then shown by UntrustedHtmlFrame in
// a sandboxed frame whose content security policy blocks every remote load
// until the user allows it.
import DOMPurify, { type Config, type DOMPurify as Purifier } from 'dompurify';

export interface SanitizedHtml {
  /** Markup that may be placed in the frame. */
  html: string;
  /** Remote images and media the markup refers to; they load only once allowed. */
  remoteResources: number;
}

/** The frame's sandbox: no scripts, forms or top-level navigation. */
// Same-origin access lets the desktop read link clicks from outside the frame
// where the engine hands the frame's events to the desktop's listeners;
// without "allow-scripts" the engine runs no script in it whatever the markup.
// Links open as new windows (see `checkUrls`), which the native shell never
// opens but hands to the system: so a link followed without the desktop's
// listeners (WebKitGTK gives them nothing from a frame without scripts) still
// leaves the document in the frame as it is. Pop-ups stay inside the sandbox.
export const FRAME_SANDBOX = 'allow-same-origin allow-popups';

const LINK_SCHEMES = new Set(['http:', 'https:', 'mailto:']);
const REMOTE_SCHEMES = new Set(['http:', 'https:']);

function absoluteUrl(value: string): URL | null {
  // Relative references would resolve against the desktop's own address.
  if (!/^[a-z][a-z0-9+.-]*:/i.test(value)) return null;
  try {
    return new URL(value);
  } catch {
    return null;
  }
}

/** What a link may do: jump inside the document, leave it for a web or mail address, or nothing. */
export function linkTarget(href: string): { kind: 'fragment'; id: string } | { kind: 'open'; url: string } | null {
  const value = href.trim();
  if (value.startsWith('#')) return { kind: 'fragment', id: decodeFragment(value.slice(1)) };
  const url = absoluteUrl(value);
  return url && LINK_SCHEMES.has(url.protocol) ? { kind: 'open', url: url.href } : null;
}

function decodeFragment(fragment: string): string {
  try {
    return decodeURIComponent(fragment);
  } catch {
    return fragment;
  }
}

/** A source of an image or media element: remote (loads once allowed), inline data, or refused. */
export function mediaSource(value: string, dataAllowed: boolean): 'remote' | 'data' | null {
  const trimmed = value.trim();
  if (dataAllowed && /^data:/i.test(trimmed)) return 'data';
  const url = absoluteUrl(trimmed);
  return url && REMOTE_SCHEMES.has(url.protocol) ? 'remote' : null;
}

/** The URLs of a srcset ("a.png 1x, b.png 2x"), split where the browser splits them. */
export function srcsetUrls(srcset: string): string[] {
  const urls: string[] = [];
  const n = srcset.length;
  let i = 0;
  while (i < n) {
    while (i < n && /[\s,]/.test(srcset[i]!)) i++;
    const start = i;
    while (i < n && !/\s/.test(srcset[i]!)) i++;
    let url = srcset.slice(start, i);
    if (url.endsWith(',')) {
      url = url.replace(/,+$/, '');
    } else {
      // Descriptors run to the next comma outside parentheses.
      let depth = 0;
      for (; i < n; i++) {
        const c = srcset[i];
        if (c === '(') depth++;
        else if (c === ')') depth = Math.max(0, depth - 1);
        else if (c === ',' && depth === 0) break;
      }
    }
    if (url) urls.push(url);
  }
  return urls;
}

/** Whether inline CSS names a remote resource (its load is left to the policy). */
export function styleRefersToRemote(style: string): boolean {
  return /url\(\s*['"]?\s*(?:https?:)?\/\//i.test(style) || /image-set\([^)]*['"]\s*(?:https?:)?\/\//i.test(style);
}

const MEDIA_ATTRIBUTES = ['src', 'poster', 'background'] as const;

const CONFIG: Config = {
  USE_PROFILES: { html: true },
  FORBID_TAGS: ['style', 'form', 'input'],
  FORBID_ATTR: ['action', 'formaction', 'method', 'enctype', 'target', 'ping'],
  // Web and mail schemes only; values without a scheme pass here and are
  // checked by the hook below, which knows which attribute holds a URL.
  ALLOWED_URI_REGEXP: /^(?:(?:https?|mailto):|[^a-z]|[a-z+.-]+(?:[^a-z+.\-:]|$))/i,
  ALLOW_DATA_ATTR: false,
};

let purifier: Purifier | null = null;
let remoteCount = 0;

function checkUrls(node: Element): void {
  const tag = node.tagName.toLowerCase();
  const href = node.getAttribute('href');
  if (href !== null) {
    const target = linkTarget(href);
    if (target === null) node.removeAttribute('href');
    else if (target.kind === 'open') {
      // Never a navigation of the frame itself: the page behind the link
      // would load inside the reader, past the remote-content rule.
      node.setAttribute('target', '_blank');
      node.setAttribute('rel', 'noopener noreferrer');
    }
  }
  const dataAllowed = tag === 'img' || tag === 'video' || tag === 'audio' || tag === 'source' || tag === 'track';
  for (const name of MEDIA_ATTRIBUTES) {
    const value = node.getAttribute(name);
    if (value === null) continue;
    const kind = mediaSource(value, dataAllowed && name === 'src');
    if (kind === null) node.removeAttribute(name);
    else if (kind === 'remote') remoteCount++;
  }
  const srcset = node.getAttribute('srcset');
  if (srcset !== null) {
    const kinds = srcsetUrls(srcset).map((url) => mediaSource(url, dataAllowed));
    if (kinds.length === 0 || kinds.includes(null)) node.removeAttribute('srcset');
    else remoteCount += kinds.filter((k) => k === 'remote').length;
  }
  const style = node.getAttribute('style');
  if (style !== null && styleRefersToRemote(style)) remoteCount++;
}

function getPurifier(): Purifier {
  if (purifier) return purifier;
  const instance = typeof window === 'undefined' ? null : DOMPurify(window);
  // Without a DOM nothing can be sanitised, and unsanitised markup never passes.
  if (!instance?.isSupported) throw new Error('HTML cannot be sanitised in this environment');
  instance.addHook('afterSanitizeAttributes', checkUrls);
  purifier = instance;
  return instance;
}

export function sanitizeUntrustedHtml(dirty: string): SanitizedHtml {
  const instance = getPurifier();
  remoteCount = 0;
  const html = instance.sanitize(dirty, { ...CONFIG, RETURN_TRUSTED_TYPE: false }) as string;
  return { html, remoteResources: remoteCount };
}

/** The content security policy of the frame's document. */
export function framePolicy(allowRemote: boolean): string {
  const remote = allowRemote ? ' http: https:' : '';
  return [
    "default-src 'none'",
    "script-src 'none'",
    "style-src 'unsafe-inline'",
    `img-src data:${remote}`,
    `media-src${remote || " 'none'"}`,
    'font-src data:',
    "frame-src 'none'",
    "form-action 'none'",
    "base-uri 'none'",
  ].join('; ');
}

export interface FrameDocumentOptions {
  allowRemote: boolean;
  /** Trusted style sheet of the embedding app, after the base one. */
  css?: string | undefined;
}

/** The frame's whole document around already sanitised markup. */
export function frameDocument(sanitizedHtml: string, { allowRemote, css = '' }: FrameDocumentOptions): string {
  const safeCss = css.replace(/<\/(style)/gi, '<\\/$1');
  return (
    '<!doctype html><html><head><meta charset="utf-8">' +
    `<meta http-equiv="Content-Security-Policy" content="${framePolicy(allowRemote)}">` +
    '<meta name="referrer" content="no-referrer">' +
    `<style>${safeCss}</style></head><body>${sanitizedHtml}</body></html>`
  );
}
