// The markdown subset of chat messages and AI replies, parsed into a tree
// that views turn into elements (never into markup text): the text is
// untrusted, and links keep to the shared renderer's schemes.
import { linkTarget } from './untrustedHtml';

export type Inline =
  | { t: 'text'; v: string }
  | { t: 'code'; v: string }
  | { t: 'strong'; c: Inline[] }
  | { t: 'em'; c: Inline[] }
  | { t: 'del'; c: Inline[] }
  | { t: 'link'; href: string; c: Inline[] };

export type Block =
  | { t: 'p'; c: Inline[] }
  | { t: 'h'; level: number; c: Inline[] }
  | { t: 'code'; lang: string; v: string }
  | { t: 'quote'; c: Block[] }
  | { t: 'ul'; items: Inline[][] }
  | { t: 'ol'; start: number; items: Inline[][] };

const WORD = /[\p{L}\p{N}]/u;
const isWord = (ch: string | undefined) => ch !== undefined && WORD.test(ch);
const isSpace = (ch: string | undefined) => ch === undefined || /\s/.test(ch);

/** A web or mail address a link may open, else null. */
export function safeHref(raw: string): string | null {
  const value = raw.trim();
  if (!/^(https?:\/\/|mailto:)/i.test(value)) return null;
  const target = linkTarget(value);
  return target?.kind === 'open' ? target.url : null;
}

const BARE_URL = /^https?:\/\/[^\s<>()[\]]+/i;

export function parseInline(source: string): Inline[] {
  const out: Inline[] = [];
  let text = '';
  const flush = () => {
    if (text) out.push({ t: 'text', v: text });
    text = '';
  };
  let i = 0;
  while (i < source.length) {
    const ch = source[i]!;
    if (ch === '`') {
      const end = source.indexOf('`', i + 1);
      if (end > i + 1) {
        flush();
        out.push({ t: 'code', v: source.slice(i + 1, end) });
        i = end + 1;
        continue;
      }
    }
    if (ch === '[') {
      const close = source.indexOf('](', i + 1);
      const end = close < 0 ? -1 : source.indexOf(')', close + 2);
      if (close > i && end > close) {
        const href = safeHref(source.slice(close + 2, end));
        const label = parseInline(source.slice(i + 1, close));
        flush();
        if (href) out.push({ t: 'link', href, c: label });
        else out.push(...label);
        i = end + 1;
        continue;
      }
    }
    if (ch === '~' && source[i + 1] === '~' && !isSpace(source[i + 2])) {
      const end = source.indexOf('~~', i + 2);
      if (end > i + 2) {
        flush();
        out.push({ t: 'del', c: parseInline(source.slice(i + 2, end)) });
        i = end + 2;
        continue;
      }
    }
    if ((ch === '*' || ch === '_') && source[i + 1] === ch && !isSpace(source[i + 2])) {
      const marker = ch + ch;
      const end = source.indexOf(marker, i + 2);
      if (end > i + 2 && !isSpace(source[end - 1])) {
        flush();
        out.push({ t: 'strong', c: parseInline(source.slice(i + 2, end)) });
        i = end + 2;
        continue;
      }
    }
    if ((ch === '*' || ch === '_') && !isWord(source[i - 1]) && !isSpace(source[i + 1]) && source[i + 1] !== ch) {
      let end = source.indexOf(ch, i + 1);
      while (end > 0 && (isSpace(source[end - 1]) || isWord(source[end + 1]) || source[end + 1] === ch)) end = source.indexOf(ch, end + 1);
      if (end > i + 1) {
        flush();
        out.push({ t: 'em', c: parseInline(source.slice(i + 1, end)) });
        i = end + 1;
        continue;
      }
    }
    if ((ch === 'h' || ch === 'H') && !isWord(source[i - 1])) {
      const m = BARE_URL.exec(source.slice(i));
      if (m) {
        const url = m[0].replace(/[.,;:!?'"]+$/, '');
        const href = safeHref(url);
        if (href) {
          flush();
          out.push({ t: 'link', href, c: [{ t: 'text', v: url }] });
          i += url.length;
          continue;
        }
      }
    }
    text += ch;
    i += 1;
  }
  flush();
  return out;
}

const FENCE = /^\s*```(.*)$/;
const HEADING = /^(#{1,6})\s+(.*)$/;
const QUOTE = /^\s*>\s?(.*)$/;
const BULLET = /^\s*[-*+]\s+(.*)$/;
const NUMBERED = /^\s*(\d+)\.\s+(.*)$/;

/** The deepest heading a text may use: AI replies go to 6, chat messages to 3. */
export function parseBlocks(source: string, maxHeading = 6): Block[] {
  const lines = source.replace(/\r\n?/g, '\n').split('\n');
  const blocks: Block[] = [];
  let para: string[] = [];
  const endPara = () => {
    if (para.length) blocks.push({ t: 'p', c: parseInline(para.join('\n')) });
    para = [];
  };
  let i = 0;
  while (i < lines.length) {
    const line = lines[i]!;
    const fence = FENCE.exec(line);
    if (fence) {
      endPara();
      const body: string[] = [];
      i += 1;
      // A fence still open (the answer is streaming) runs to the end.
      while (i < lines.length && !FENCE.test(lines[i]!)) body.push(lines[i++]!);
      i += 1;
      blocks.push({ t: 'code', lang: fence[1]!.trim(), v: body.join('\n') });
      continue;
    }
    const heading = HEADING.exec(line);
    if (heading && heading[1]!.length <= maxHeading) {
      endPara();
      blocks.push({ t: 'h', level: heading[1]!.length, c: parseInline(heading[2]!) });
      i += 1;
      continue;
    }
    if (QUOTE.test(line)) {
      endPara();
      const inner: string[] = [];
      while (i < lines.length && QUOTE.test(lines[i]!)) inner.push(QUOTE.exec(lines[i++]!)![1]!);
      blocks.push({ t: 'quote', c: parseBlocks(inner.join('\n'), maxHeading) });
      continue;
    }
    if (BULLET.test(line)) {
      endPara();
      const items: Inline[][] = [];
      while (i < lines.length && BULLET.test(lines[i]!)) items.push(parseInline(BULLET.exec(lines[i++]!)![1]!));
      blocks.push({ t: 'ul', items });
      continue;
    }
    const numbered = NUMBERED.exec(line);
    if (numbered) {
      endPara();
      const items: Inline[][] = [];
      while (i < lines.length && NUMBERED.test(lines[i]!)) items.push(parseInline(NUMBERED.exec(lines[i++]!)![2]!));
      blocks.push({ t: 'ol', start: Number(numbered[1]), items });
      continue;
    }
    if (!line.trim()) endPara();
    else para.push(line);
    i += 1;
  }
  endPara();
  return blocks;
}

/** Source text split into top-level blocks, so a streaming reply re-parses only its last block. */
export function splitBlocks(source: string): string[] {
  const text = source.replace(/\r\n?/g, '\n');
  const cutter = new BlockCutter();
  const chunks: string[] = [];
  for (let block = cutter.next(text); block !== null; block = cutter.next(text)) chunks.push(block);
  chunks.push(cutter.rest(text));
  return chunks;
}

/**
 * The blocks of a text that is still growing, cut where splitBlocks cuts: each
 * call looks only at lines it has not seen, so a stream is scanned once. Every
 * text passed in must extend the one before, with line ends already `\n`.
 */
export class BlockCutter {
  private start = 0;
  private scan = 0;
  private lines = 0;
  private inFence = false;

  /** The next block closed by a blank line outside a fence, or null while the rest is open. */
  next(text: string): string | null {
    for (let nl = text.indexOf('\n', this.scan); nl >= 0; nl = text.indexOf('\n', this.scan)) {
      const lineStart = this.scan;
      const line = text.slice(lineStart, nl);
      this.scan = nl + 1;
      const fence = FENCE.test(line);
      if (fence) this.inFence = !this.inFence;
      if (!this.inFence && !fence && this.lines > 0 && !line.trim()) {
        const block = text.slice(this.start, lineStart - 1);
        this.start = this.scan;
        this.lines = 0;
        return block;
      }
      this.lines++;
    }
    return null;
  }

  /** Where the text not yet looked at begins. */
  get seen(): number {
    return this.scan;
  }

  /** The open block: everything after the last closed one. */
  rest(text: string): string {
    return text.slice(this.start);
  }
}

export type CodeToken = { kind: 'plain' | 'keyword' | 'string' | 'number' | 'comment'; text: string };

const KEYWORDS = new Set(
  'const let var function return if else for while do switch case break continue class new import export from default async await try catch finally throw typeof interface type extends implements public private protected static def elif lambda None True False self fn pub mut impl struct enum match use mod package func go chan select defer null true false undefined void int long float double char bool string'.split(
    ' ',
  ),
);
const CODE_TOKEN = /(\/\/[^\n]*|#[^\n]*|\/\*[\s\S]*?\*\/)|("(?:\\.|[^"\\\n])*"|'(?:\\.|[^'\\\n])*'|`(?:\\.|[^`\\])*`)|(\b\d+(?:\.\d+)?\b)|([A-Za-z_$][\w$]*)/g;

/** Simple colouring: comments, strings, numbers and common keywords. */
export function highlight(code: string, lang: string): CodeToken[] {
  const hashComments = /^(py|python|sh|bash|shell|rb|ruby|yaml|yml|toml|conf|ini)$/i.test(lang);
  const tokens: CodeToken[] = [];
  let last = 0;
  for (const m of code.matchAll(CODE_TOKEN)) {
    const at = m.index;
    let kind: CodeToken['kind'] = 'plain';
    if (m[1] !== undefined) kind = m[1].startsWith('#') && !hashComments ? 'plain' : 'comment';
    else if (m[2] !== undefined) kind = 'string';
    else if (m[3] !== undefined) kind = 'number';
    else if (m[4] !== undefined && KEYWORDS.has(m[4])) kind = 'keyword';
    if (kind === 'plain') continue;
    if (at > last) tokens.push({ kind: 'plain', text: code.slice(last, at) });
    tokens.push({ kind, text: m[0] });
    last = at + m[0].length;
  }
  if (last < code.length) tokens.push({ kind: 'plain', text: code.slice(last) });
  return tokens;
}
