// The .owdoc file: a standalone HTML page whose body is the editor's HTML,
// readable and printable by any browser, and how a file is recognised as one
// of ours.

export const UNTITLED = 'Untitled.owdoc';
export const GENERATOR = 'Orlinde Razadozaz — Letters';

const STYLE = [
  'body { font-family: -apple-system, BlinkMacSystemFont, "Segoe UI", Roboto, Georgia, serif; font-size: 15px; line-height: 1.45; color: #1f2937; max-width: 720px; margin: 40px auto; padding: 0 24px; }',
  'h1 { font-size: 28px; }',
  'h2 { font-size: 22px; }',
  'h3 { font-size: 18px; }',
  'blockquote { margin: 0 0 0.8em 0; padding: 0.3em 1em; border-left: 3px solid #cbd5e1; }',
  'img { max-width: 100%; height: auto; }',
  'li { margin-bottom: 0.1em; }',
  'li > p { margin: 0; }',
  'a { color: #2563eb; }',
  '@media print { body { margin: 0; max-width: none; padding: 0; } }',
];

function escapeText(text: string): string {
  return text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
}

/** The file name without its last extension. */
export function baseName(filename: string): string {
  const dot = filename.lastIndexOf('.');
  return dot > 0 ? filename.slice(0, dot) : filename;
}

/** The whole file for a document body and its file name. */
export function letterFileText(bodyHtml: string, filename: string): string {
  return [
    '<!DOCTYPE html>',
    '<html lang="en">',
    '<head>',
    '<meta charset="utf-8">',
    '<meta name="viewport" content="width=device-width, initial-scale=1">',
    `<meta name="generator" content="${GENERATOR}">`,
    `<title>${escapeText(baseName(filename))}</title>`,
    '<style>',
    ...STYLE,
    '</style>',
    '</head>',
    '<body>',
    bodyHtml,
    '</body>',
    '</html>',
    '',
  ].join('\n');
}

/** The attributes of one start tag's text (after its name), names lower-cased. */
function attributesOf(tag: string): Map<string, string> {
  const attributes = new Map<string, string>();
  const pattern = /([^\s"'<>/=]+)(?:\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s"'=<>`]+)))?/g;
  for (const m of tag.matchAll(pattern)) {
    const name = m[1]!.toLowerCase();
    if (!attributes.has(name)) attributes.set(name, m[2] ?? m[3] ?? m[4] ?? '');
  }
  return attributes;
}

/** Whether a file's text is a Letters document: a generator meta naming this product, in any attribute order. */
export function isLettersDocument(text: string): boolean {
  for (const m of text.matchAll(/<meta\b([^>]*)>/gi)) {
    const attributes = attributesOf(m[1]!);
    if ((attributes.get('name') ?? '').toLowerCase() !== 'generator') continue;
    if ((attributes.get('content') ?? '').toLowerCase().startsWith('orlinde razadozaz')) return true;
  }
  return false;
}

/** The HTML a file holds for the editor: its body's content, or the text without the page's frame. */
export function bodyHtmlOf(text: string): string {
  const body = /<body\b[^>]*>([\s\S]*?)<\/body\s*>/i.exec(text);
  if (body) return body[1]!.trim();
  return text
    .replace(/<!doctype[^>]*>/gi, '')
    .replace(/<head\b[^>]*>[\s\S]*?<\/head\s*>/gi, '')
    .replace(/<\/?html\b[^>]*>/gi, '')
    .trim();
}

/** A chosen save name completed with ".owdoc" unless it already names a page. */
export function completeLetterName(name: string): string {
  return /\.(owdoc|html|htm)$/i.test(name) ? name : `${name}.owdoc`;
}

/** The name the PDF export proposes for a document. */
export function pdfNameFor(filename: string): string {
  const base = filename.replace(/\.(owdoc|html|htm)$/i, '');
  return `${base === '' ? 'Letter' : base}.pdf`;
}

/** A chosen PDF name completed with ".pdf". */
export function completePdfName(name: string): string {
  return /\.pdf$/i.test(name) ? name : `${name}.pdf`;
}
