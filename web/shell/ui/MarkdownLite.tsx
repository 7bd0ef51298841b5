// Untrusted text on screen in the markdown subset, as elements built from the
// parsed tree (text always goes in as text, never as markup). A streaming
// reply changes only in its last block, so each block is built once for its
// text, straight into the document: a long answer is thousands of elements,
// and building them without a component per element keeps a stream within
// its frames.
import { memo, useLayoutEffect, useRef } from 'react';
import './markdownLite.css';
import { highlight, parseBlocks, splitBlocks, type Block, type Inline } from './markdownLite';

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
