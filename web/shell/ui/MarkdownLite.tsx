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
 * A block built with more than this much text still to come behind it will
 * have scrolled by before the page rests, so it skips style and layout until
 * the renderer has caught up (a burst of tens of thousands of characters is
 * then laid out only where the view stops).
 */
const PARK_AHEAD_CHARS = 4000;
const UNPARK_PER_FRAME = 2;

// Hands the main thread back between slices without setTimeout's clamping,
// so a backlog drains at full speed with frames drawn in between.
const yieldToPage = (run: () => void): (() => void) => {
  const channel = new MessageChannel();
  channel.port1.onmessage = run;
  channel.port2.postMessage(null);
  return () => channel.port1.close();
};

class StreamRenderer {
  private text = '';
  private cutter = new BlockCutter();
  private tail: HTMLElement | null = null;
  private tailText = '';
  private readonly parked = new Set<Element>();
  private observer: IntersectionObserver | null = null;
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
    // A finished text seen whole at once (an opened conversation) is built in one go.
    if (!live && !this.cancel && this.root.childElementCount === 0) this.drain(Infinity);
    else this.schedule();
  }

  dispose(): void {
    this.cancel?.();
    this.cancel = null;
    this.observer?.disconnect();
    this.observer = null;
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
      const chunk = this.append(block);
      if (this.text.length - this.cutter.seen > PARK_AHEAD_CHARS) {
        chunk.classList.add('is-parked');
        this.parked.add(chunk);
        this.nearView().observe(chunk);
      }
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

  private unpark(chunk: Element): void {
    chunk.classList.remove('is-parked');
    this.observer?.unobserve(chunk);
    this.parked.delete(chunk);
  }

  /** Parked blocks come back as soon as the view nears them. */
  private nearView(): IntersectionObserver {
    this.observer ??= new IntersectionObserver(
      (entries) => {
        for (const e of entries) if (e.isIntersecting) this.unpark(e.target);
      },
      { rootMargin: '100% 0px' },
    );
    return this.observer;
  }

  // Once the reply is whole, the blocks it scrolled past come back a few a
  // frame, nearest the end first, so text search and assistive tools reach them.
  private unparkInBackground(): void {
    if (!this.parked.size || this.unparkFrame) return;
    this.unparkFrame = requestAnimationFrame(() => {
      this.unparkFrame = 0;
      const last = [...this.parked].slice(-UNPARK_PER_FRAME);
      for (const chunk of last) this.unpark(chunk);
      this.unparkInBackground();
    });
  }

  private append(block: string): HTMLElement {
    const chunk = element('div', undefined, 'ow-md__chunk');
    chunk.append(...buildBlocks(parseBlocks(block, this.maxHeading)));
    this.root.insertBefore(chunk, this.tail);
    return chunk;
  }

  // The open block stays plain text until a blank line closes it: formatting
  // it again for every delta would parse the same words over and over.
  private showTail(rest: string): void {
    if (!this.tail) {
      this.tail = element('div', undefined, 'ow-md__chunk ow-md__open');
      this.root.append(this.tail);
    }
    if (this.tailText !== rest) this.tail.textContent = this.tailText = rest;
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
