// Untrusted text on screen in the markdown subset, as elements. A streaming
// reply changes only in its last block, so each block is memoised by its text.
import { memo, useState, type ReactNode } from 'react';
import './markdownLite.css';
import { highlight, parseBlocks, splitBlocks, type Block, type Inline } from './markdownLite';

function inlines(nodes: Inline[]): ReactNode[] {
  return nodes.map((n, i) => {
    switch (n.t) {
      case 'text':
        return n.v;
      case 'code':
        return <code key={i}>{n.v}</code>;
      case 'strong':
        return <strong key={i}>{inlines(n.c)}</strong>;
      case 'em':
        return <em key={i}>{inlines(n.c)}</em>;
      case 'del':
        return <del key={i}>{inlines(n.c)}</del>;
      case 'link':
        return (
          <a key={i} href={n.href} target="_blank" rel="noopener noreferrer">
            {inlines(n.c)}
          </a>
        );
    }
  });
}

function CodeBlock({ lang, code }: { lang: string; code: string }) {
  const [copied, setCopied] = useState(false);
  const copy = () => {
    void navigator.clipboard?.writeText(code).then(() => {
      setCopied(true);
      setTimeout(() => setCopied(false), 1500);
    });
  };
  return (
    <div className="ow-md__code">
      <div className="ow-md__code-bar">
        <span>{lang || 'code'}</span>
        <button type="button" onClick={copy}>
          {copied ? 'Copied!' : 'Copy code'}
        </button>
      </div>
      <pre>
        <code>
          {highlight(code, lang).map((t, i) => (t.kind === 'plain' ? t.text : <span key={i} className={`ow-md-tok--${t.kind}`}>{t.text}</span>))}
        </code>
      </pre>
    </div>
  );
}

function blocks(list: Block[], maxHeading: number): ReactNode[] {
  return list.map((b, i) => {
    switch (b.t) {
      case 'p':
        return <p key={i}>{inlines(b.c)}</p>;
      case 'h': {
        const Tag = `h${b.level}` as 'h1';
        return <Tag key={i}>{inlines(b.c)}</Tag>;
      }
      case 'code':
        return <CodeBlock key={i} lang={b.lang} code={b.v} />;
      case 'quote':
        return <blockquote key={i}>{blocks(b.c, maxHeading)}</blockquote>;
      case 'ul':
        return (
          <ul key={i}>
            {b.items.map((item, j) => (
              <li key={j}>{inlines(item)}</li>
            ))}
          </ul>
        );
      case 'ol':
        return (
          <ol key={i} start={b.start}>
            {b.items.map((item, j) => (
              <li key={j}>{inlines(item)}</li>
            ))}
          </ol>
        );
    }
  });
}

const Chunk = memo(function Chunk({ text, maxHeading }: { text: string; maxHeading: number }) {
  return <>{blocks(parseBlocks(text, maxHeading), maxHeading)}</>;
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
