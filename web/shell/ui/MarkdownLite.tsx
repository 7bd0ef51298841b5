// Untrusted text on screen in the markdown subset, as elements built from the
// parsed tree (text always goes in as text, never as markup). A streaming
// reply changes only in its last block, so each block is built once for its
// text, straight into the document: a long answer is thousands of elements,
// and building them without a component per element keeps a stream within
// its frames.
import { memo, useEffect, useLayoutEffect, useRef } from 'react';
import './markdownLite.css';
import { BlockCutter, highlight, parseBlocks, splitBlocks, type Block, type Inline } from './markdownLite';

const COPIED_MS = 1500;

function element<K extends keyof HTMLElementTagNameMap>(tag: K, text?: string, className?: string): HTMLElementTagNameMap[K] {
  const el = document.createElement(tag);
  if (text !== undefined) el.textContent = text;
  if (className) el.className = className;
  return el;
}

function appendInlines(parent: Node, nodes: readonly Inline[]): void {
  for (const n of nodes) {
    switch (n.t) {
      case 'text':
        parent.appendChild(document.createTextNode(n.v));
        break;
      case 'code':
        parent.appendChild(element('code', n.v));
        break;
      case 'link': {
        const a = element('a');
        a.href = n.href;
        a.target = '_blank';
        a.rel = 'noopener noreferrer';
        appendInlines(a, n.c);
        parent.appendChild(a);
        break;
      }
      default: {
        const el = element(n.t === 'strong' ? 'strong' : n.t === 'em' ? 'em' : 'del');
        appendInlines(el, n.c);
        parent.appendChild(el);
      }
    }
  }
}

function codeBlock(lang: string, code: string): HTMLElement {
  const box = element('div', undefined, 'ow-md__code');
  const bar = element('div', undefined, 'ow-md__code-bar');
  const copy = element('button', 'Copy code');
  copy.type = 'button';
  copy.addEventListener('click', () => {
    void navigator.clipboard?.writeText(code).then(() => {
      copy.textContent = 'Copied!';
      setTimeout(() => (copy.textContent = 'Copy code'), COPIED_MS);
    });
  });
  bar.append(element('span', lang || 'code'), copy);
  const body = element('code');
  for (const t of highlight(code, lang)) body.append(t.kind === 'plain' ? t.text : element('span', t.text, `ow-md-tok--${t.kind}`));
  const pre = element('pre');
  pre.append(body);
  box.append(bar, pre);
  return box;
}

function listOf(tag: 'ul' | 'ol', items: readonly Inline[][]): HTMLElement {
  const list = element(tag);
  for (const item of items) {
    const li = element('li');
    appendInlines(li, item);
    list.appendChild(li);
  }
  return list;
}

function buildBlocks(list: readonly Block[]): HTMLElement[] {
  return list.map((b) => {
    switch (b.t) {
      case 'p':
      case 'h': {
        const el = element(b.t === 'p' ? 'p' : (`h${b.level}` as 'h1'));
        appendInlines(el, b.c);
        return el;
      }
      case 'code':
        return codeBlock(b.lang, b.v);
      case 'quote': {
        const quote = element('blockquote');
        quote.append(...buildBlocks(b.c));
        return quote;
      }
      case 'ul':
        return listOf('ul', b.items);
      case 'ol': {
        const list = listOf('ol', b.items);
        (list as HTMLOListElement).start = b.start;
        return list;
      }
    }
  });
}

const Chunk = memo(function Chunk({ text, maxHeading }: { text: string; maxHeading: number }) {
  const ref = useRef<HTMLDivElement>(null);
  useLayoutEffect(() => {
    ref.current?.replaceChildren(...buildBlocks(parseBlocks(text, maxHeading)));
  }, [text, maxHeading]);
  return <div className="ow-md__chunk" ref={ref} />;
});

export function MarkdownLite({ source, maxHeading = 6 }: { source: string; maxHeading?: number }) {
  return (
    <div className="ow-md">
      {splitBlocks(source).map((text, i) => (
        <Chunk key={i} text={text} maxHeading={maxHeading} />
      ))}
    </div>
  );
}

/** Parsing and building per slice of a stream, so the page keeps drawing frames while a burst of text goes in. */
const SLICE_MS = 8;

/**
 * A block cut with more than a view's worth of text (and at least this much)
 * still to come behind it will have scrolled by before the page rests, so it
 * is parked: an empty box of about its height, built when it comes within a
 * view's height of the view (a burst of tens of thousands of characters is
 * then built and laid out only where the view stops).
 */
const PARK_AHEAD_MIN_CHARS = 2000;
/** An open block longer than this is shown as plain text until it closes. */
const OPEN_FORMAT_MAX_CHARS = 2000;
/** Once a reply is whole, parked blocks are built in the background this many a frame (each is laid out as it is built). */
const UNPARK_PER_FRAME = 2;
/** Average advance of a character of prose, in ems, for guessing a parked block's height. */
const CHAR_EM = 0.5;
const LINE_EM = 1.45;
const BLOCK_GAP_PX = 8;

// Hands the main thread back between slices without setTimeout's clamping,
// so a backlog drains at full speed with frames drawn in between. The
// browser may run several queued slices before it draws, so once a frame's
// worth of time has gone since the last frame began, the next slice waits
// for the one after it. One channel serves every slice of every reply.
const slices: Array<() => void> = [];
let sliceChannel: MessageChannel | null = null;
/** When the frame now being filled began (or, after a rest, when work resumed). */
let frameBegan = 0;
let frameWatch = 0;
const FRAME_SHARE_MS = 10;
const FRAME_MS = 17;

const post = (run: () => void): void => {
  if (!sliceChannel) {
    sliceChannel = new MessageChannel();
    sliceChannel.port1.onmessage = () => slices.shift()?.();
  }
  slices.push(run);
  sliceChannel.port2.postMessage(null);
};

const yieldToPage = (run: () => void): (() => void) => {
  if (!frameWatch) {
    if (performance.now() - frameBegan > FRAME_MS) frameBegan = performance.now();
    frameWatch = requestAnimationFrame(() => {
      frameWatch = 0;
      frameBegan = performance.now();
    });
  }
  let waiting = 0;
  if (performance.now() - frameBegan < FRAME_SHARE_MS) post(run);
  else
    waiting = requestAnimationFrame(() => {
      waiting = 0;
      post(run);
    });
  return () => {
    cancelAnimationFrame(waiting);
    const at = slices.indexOf(run);
    if (at >= 0) slices.splice(at, 1);
  };
};

/** The box that scrolls `el`, so that a margin around the view means the view it is seen in. */
function scrollParent(el: HTMLElement): Element | null {
  for (let box = el.parentElement; box; box = box.parentElement) {
    if (/auto|scroll/.test(getComputedStyle(box).overflowY)) return box;
  }
  return null;
}

class StreamRenderer {
  private text = '';
  private cutter = new BlockCutter();
  private tail: HTMLElement | null = null;
  private tailText = '';
  /** Parked boxes and the text each will hold. */
  private readonly parked = new Map<HTMLElement, string>();
  private observer: IntersectionObserver | null = null;
  /** The text's width, the view's height and the font size, kept by a resize observer (never read from layout mid-build). */
  private width = 0;
  private viewHeight = 0;
  private fontPx = 0;
  private sizes: ResizeObserver | null = null;
  private view: Element | null = null;
  private unparkFrame = 0;
  private live = true;
  /** The last block has been formatted: the text is complete on the page. */
  private done = false;
  private cancel: (() => void) | null = null;

  constructor(
    private readonly root: HTMLElement,
    private readonly maxHeading: number,
  ) {
    root.replaceChildren();
  }

  update(source: string, live: boolean): void {
    const text = source.replace(/\r\n?/g, '\n');
    if (this.done && text === this.text) return;
    // A formatted last block cannot grow, and a text that is not an extension starts over.
    if (this.done || !text.startsWith(this.text)) this.reset();
    this.text = text;
    this.live = live;
    // A finished text seen whole at once (an opened conversation) is cut in one go.
    if (!live && !this.cancel && this.root.childElementCount === 0) this.drain(Infinity);
    else this.schedule();
  }

  dispose(): void {
    this.cancel?.();
    this.cancel = null;
    this.observer?.disconnect();
    this.observer = null;
    this.sizes?.disconnect();
    this.sizes = null;
    cancelAnimationFrame(this.unparkFrame);
    this.unparkFrame = 0;
    this.parked.clear();
  }

  private reset(): void {
    this.dispose();
    this.cutter = new BlockCutter();
    this.tail = null;
    this.tailText = '';
    this.done = false;
    this.root.replaceChildren();
  }

  private schedule(): void {
    this.root.setAttribute('aria-busy', 'true');
    this.cancel ??= yieldToPage(() => {
      this.cancel = null;
      if (!this.drain(SLICE_MS)) this.schedule();
    });
  }

  /** Builds closed blocks until the budget is spent; true once all the text is on the page. */
  private drain(budgetMs: number): boolean {
    const until = performance.now() + budgetMs;
    let block: string | null = null;
    while (performance.now() < until && (block = this.cutter.next(this.text)) !== null) {
      if (this.text.length - this.cutter.seen > this.parkAhead()) this.park(block);
      else this.append(block);
    }
    const caughtUp = block === null;
    // Behind a burst, the old open text may already stand formatted above it.
    if (!caughtUp) this.showTail('');
    else {
      const rest = this.cutter.rest(this.text);
      if (this.live) this.showTail(rest);
      else {
        this.tail?.remove();
        this.tail = null;
        this.tailText = '';
        if (rest) this.append(rest);
        this.done = true;
        this.root.removeAttribute('aria-busy');
        this.unparkInBackground();
      }
    }
    return caughtUp && !this.live;
  }

  /**
   * A parked block's height as laid out, guessed from its lines and the
   * text's width: blocks guessed too short would crowd into the view's
   * margin and all be brought back at once.
   */
  private guessHeight(block: string): number {
    const perLine = this.charsPerLine();
    let lines = 0;
    let blocks = 1;
    for (const line of block.split('\n')) {
      lines += Math.max(1, Math.ceil(line.length / perLine));
      if (/^\s*(?:[-*+]|\d+[.)])\s/.test(line)) blocks++;
    }
    return Math.round(lines * this.fontPx * LINE_EM + blocks * BLOCK_GAP_PX);
  }

  private park(block: string): void {
    const chunk = element('div', undefined, 'ow-md__chunk is-parked');
    chunk.style.height = `${this.guessHeight(block)}px`;
    this.root.insertBefore(chunk, this.tail);
    this.parked.set(chunk, block);
    this.nearView().observe(chunk);
  }

  private measure(): void {
    if (this.sizes) return;
    this.fontPx = parseFloat(getComputedStyle(this.root).fontSize) || 13;
    this.view = scrollParent(this.root);
    this.sizes = new ResizeObserver((entries) => {
      for (const e of entries) {
        if (e.target === this.root) this.width = e.contentRect.width;
        else this.viewHeight = e.contentRect.height;
      }
    });
    this.sizes.observe(this.root);
    if (this.view) this.sizes.observe(this.view);
  }

  private charsPerLine(): number {
    this.measure();
    return Math.max(20, Math.floor((this.width || 480) / (this.fontPx * CHAR_EM)));
  }

  private parkAhead(): number {
    const perLine = this.charsPerLine();
    return Math.max(PARK_AHEAD_MIN_CHARS, ((this.viewHeight || 600) / (this.fontPx * LINE_EM)) * perLine);
  }

  private unpark(chunk: HTMLElement): void {
    const block = this.parked.get(chunk);
    if (block === undefined) return;
    this.parked.delete(chunk);
    this.observer?.unobserve(chunk);
    chunk.replaceChildren(...buildBlocks(parseBlocks(block, this.maxHeading)));
    chunk.classList.remove('is-parked');
    chunk.style.height = '';
  }

  /** Parked blocks are built as soon as they come within a view's height of the view. */
  private nearView(): IntersectionObserver {
    this.measure();
    this.observer ??= new IntersectionObserver(
      (entries) => {
        for (const e of entries) if (e.isIntersecting) this.unpark(e.target as HTMLElement);
      },
      { root: this.view, rootMargin: '100% 0px' },
    );
    return this.observer;
  }

  // Once the reply is whole, the blocks it scrolled past are built a few a
  // frame, nearest the end first, so text search and assistive tools reach them.
  private unparkInBackground(): void {
    if (!this.parked.size || this.unparkFrame) return;
    this.unparkFrame = requestAnimationFrame(() => {
      this.unparkFrame = 0;
      for (const chunk of [...this.parked.keys()].slice(-UNPARK_PER_FRAME)) this.unpark(chunk);
      this.unparkInBackground();
    });
  }

  private append(block: string): void {
    const chunk = element('div', undefined, 'ow-md__chunk');
    chunk.append(...buildBlocks(parseBlocks(block, this.maxHeading)));
    this.root.insertBefore(chunk, this.tail);
  }

  // The open block is formatted again as it grows, at most once a slice; one
  // too long to parse over and over stays plain text until a blank line closes it.
  private showTail(rest: string): void {
    if (!this.tail) {
      this.tail = element('div', undefined, 'ow-md__chunk ow-md__open');
      this.root.append(this.tail);
    }
    if (this.tailText === rest) return;
    this.tailText = rest;
    if (rest.length > OPEN_FORMAT_MAX_CHARS) this.tail.textContent = rest;
    else this.tail.replaceChildren(...buildBlocks(parseBlocks(rest, this.maxHeading)));
  }
}

/**
 * A reply that may still be arriving: `source` only grows while `live`, and
 * only its new text is parsed, in slices between frames. Once it is no longer
 * live the last block is formatted too; the blocks already built stay.
 */
export function MarkdownStream({ source, live, maxHeading = 6 }: { source: string; live: boolean; maxHeading?: number }) {
  const ref = useRef<HTMLDivElement>(null);
  const renderer = useRef<StreamRenderer | null>(null);
  useLayoutEffect(() => {
    renderer.current ??= new StreamRenderer(ref.current!, maxHeading);
    renderer.current.update(source, live);
  }, [source, live, maxHeading]);
  useEffect(
    () => () => {
      renderer.current?.dispose();
      renderer.current = null;
    },
    [],
  );
  return <div className="ow-md" ref={ref} />;
}
