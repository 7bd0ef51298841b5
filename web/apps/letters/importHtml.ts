// Foreign (and our own) HTML on its way into the editor. It is parsed inertly
// (never set as the markup of a live element, and into documents that have no
// window, so nothing in it runs or loads), then copied element by element into
// what the editor's schema can hold: links only to
// web and mail addresses, images only from data:image/ sources, styles only
// the three that paragraphs and headings carry. Everything else is unwrapped
// to its text or dropped.
import { cleanFontFamily, cleanLineHeight, isAllowedLink } from './extensions';

const KEPT = new Set(['p', 'h1', 'h2', 'h3', 'strong', 'b', 'em', 'i', 'u', 's', 'strike', 'del', 'code', 'pre', 'a', 'blockquote', 'ul', 'ol', 'li', 'hr', 'br', 'img']);
const DROPPED = new Set(['script', 'style', 'template', 'iframe', 'frame', 'frameset', 'object', 'embed', 'applet', 'noscript', 'head', 'title', 'meta', 'link', 'base', 'svg', 'math', 'canvas', 'video', 'audio', 'source', 'track', 'picture', 'input', 'button', 'select', 'textarea', 'form']);
const ALIGNMENTS = new Set(['left', 'center', 'right', 'justify']);

function blockStyle(from: HTMLElement): string {
  const parts: string[] = [];
  const align = from.style.getPropertyValue('text-align').trim();
  if (ALIGNMENTS.has(align)) parts.push(`text-align: ${align}`);
  const lineHeight = cleanLineHeight(from.style.getPropertyValue('line-height'));
  if (lineHeight) parts.push(`line-height: ${lineHeight}`);
  const family = cleanFontFamily(from.style.getPropertyValue('font-family'));
  if (family) parts.push(`font-family: ${family}`);
  return parts.join('; ');
}

function copyElement(from: HTMLElement, doc: Document): HTMLElement | null {
  const tag = from.tagName.toLowerCase();
  const to = doc.createElement(tag);
  if (tag === 'a') {
    const href = (from.getAttribute('href') ?? '').trim();
    if (isAllowedLink(href)) to.setAttribute('href', href);
  } else if (tag === 'img') {
    const src = (from.getAttribute('src') ?? '').trim();
    if (!/^data:image\//i.test(src)) return null;
    to.setAttribute('src', src);
    for (const name of ['alt', 'title', 'data-align']) {
      const value = from.getAttribute(name);
      if (value !== null) to.setAttribute(name, value);
    }
    const width = Number.parseFloat(from.style.width || from.getAttribute('width') || '');
    if (Number.isFinite(width) && width > 0) to.setAttribute('width', String(Math.round(width)));
  } else if (tag === 'ol') {
    const start = Number.parseInt(from.getAttribute('start') ?? '', 10);
    if (Number.isFinite(start)) to.setAttribute('start', String(start));
  } else if (tag === 'p' || tag === 'h1' || tag === 'h2' || tag === 'h3') {
    const style = blockStyle(from);
    if (style) to.setAttribute('style', style);
  }
  return to;
}

function copyChildren(from: Node, to: Node, doc: Document): void {
  for (const child of Array.from(from.childNodes)) {
    if (child.nodeType === Node.TEXT_NODE) {
      to.appendChild(doc.createTextNode(child.textContent ?? ''));
      continue;
    }
    if (child.nodeType !== Node.ELEMENT_NODE) continue;
    const element = child as HTMLElement;
    const tag = element.tagName.toLowerCase();
    if (DROPPED.has(tag)) continue;
    if (!KEPT.has(tag)) {
      // Table cells, divs, spans and the like keep only their text and what is inside them.
      copyChildren(element, to, doc);
      if (/^(div|tr|table|section|article|header|footer|h[4-6]|td|th|dd|dt)$/.test(tag)) to.appendChild(doc.createTextNode(' '));
      continue;
    }
    const copy = copyElement(element, doc);
    if (!copy) continue;
    copyChildren(element, copy, doc);
    to.appendChild(copy);
  }
}

// What the editor takes. A letter holds a few thousand elements at most; a
// file far past these would hold the page (every app in it) for a minute
// while the editor builds it, so it is refused with its reason instead.
export const MAX_DOCUMENT_CHARACTERS = 32 * 1024 * 1024;
export const MAX_DOCUMENT_ELEMENTS = 100_000;
export const MAX_DOCUMENT_DEPTH = 200;

/** Walks the parsed tree without recursion, so that depth alone cannot exhaust the stack. */
function checkBounds(body: HTMLElement): void {
  let elements = 0;
  const stack: [Element, number][] = [[body, 0]];
  for (let top = stack.pop(); top !== undefined; top = stack.pop()) {
    const [element, depth] = top;
    if (depth > MAX_DOCUMENT_DEPTH) throw new Error(DEPTH_ERROR);
    if (++elements > MAX_DOCUMENT_ELEMENTS) throw new Error(`This document has more than ${MAX_DOCUMENT_ELEMENTS.toLocaleString('en-US')} elements, more than Letters can open.`);
    for (let child = element.firstElementChild; child !== null; child = child.nextElementSibling) stack.push([child, depth + 1]);
  }
}

// Elements that never hold others, and those whose end tag may be left out
// (the parser closes them itself): neither makes the markup deeper.
const NOT_NESTING = new Set([
  'area', 'base', 'br', 'col', 'embed', 'hr', 'img', 'input', 'link', 'meta', 'source', 'track', 'wbr',
  'p', 'li', 'dt', 'dd', 'tr', 'td', 'th', 'thead', 'tbody', 'tfoot', 'option', 'optgroup', 'colgroup', 'rb', 'rt', 'rp', 'html', 'head', 'body',
]);

const DEPTH_ERROR = `This document is nested more than ${MAX_DOCUMENT_DEPTH} levels deep, more than Letters can open.`;

/**
 * The deepest nesting the markup's tags spell, read from the text before it
 * is parsed: the page's own parser takes close to a minute over tens of
 * thousands of nested elements, so the check cannot wait for its tree.
 */
export function markupDepth(html: string): number {
  let depth = 0;
  let deepest = 0;
  for (const m of html.matchAll(/<(\/?)([a-zA-Z][a-zA-Z0-9-]*)\b[^>]*?(\/?)>/g)) {
    if (NOT_NESTING.has(m[2]!.toLowerCase()) || m[3] === '/') continue;
    if (m[1] === '/') depth = Math.max(depth - 1, 0);
    else deepest = Math.max(deepest, ++depth);
  }
  return deepest;
}

/**
 * HTML that the editor may parse: only the schema's elements and safe
 * attributes. Throws, with the reason as its message, for a document past
 * the editor's bounds.
 */
export function cleanImportedHtml(html: string): string {
  if (html.length > MAX_DOCUMENT_CHARACTERS) throw new Error(`This document is larger than ${MAX_DOCUMENT_CHARACTERS / 1024 / 1024} MB, more than Letters can open.`);
  if (markupDepth(html) > MAX_DOCUMENT_DEPTH) throw new Error(DEPTH_ERROR);
  const parsed = new DOMParser().parseFromString(`<!DOCTYPE html><html><body>${html}</body></html>`, 'text/html');
  checkBounds(parsed.body);
  const out = document.implementation.createHTMLDocument('');
  const container = out.createElement('div');
  copyChildren(parsed.body, container, out);
  return container.innerHTML;
}
