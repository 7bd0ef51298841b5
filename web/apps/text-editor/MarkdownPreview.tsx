// The read-only Markdown preview: marked turns the text into HTML, and the
// shared renderer shows it without letting it script, restyle or navigate
// the desktop.
import { marked } from 'marked';
import { useMemo } from 'react';
import { UntrustedHtmlFrame } from '../../shell/ui/UntrustedHtmlFrame';

const MARKDOWN_CSS = `
html, body { background: var(--editor-bg); }
body { max-width: 860px; margin: 0 auto; padding: 20px 28px; font-size: 15px; line-height: 1.6; }
h1, h2, h3, h4, h5, h6 { line-height: 1.25; margin: 1.4em 0 0.6em; }
h1 { font-size: 1.9em; border-bottom: 1px solid var(--border-subtle); padding-bottom: 0.3em; }
h2 { font-size: 1.5em; border-bottom: 1px solid var(--border-subtle); padding-bottom: 0.3em; }
h3 { font-size: 1.25em; }
p, ul, ol, blockquote, pre, table { margin: 0 0 1em; }
code { font-family: Consolas, "Cascadia Mono", Menlo, "SF Mono", "Courier New", monospace; font-size: 0.9em;
  background: var(--chat-code-bg); padding: 0.15em 0.35em; border-radius: 4px; }
pre { background: var(--chat-code-bg); padding: 12px 14px; border-radius: 6px; overflow: auto; }
pre code { background: none; padding: 0; }
blockquote { margin-left: 0; padding: 0 1em; color: var(--text-secondary); border-left: 4px solid var(--border-primary); }
table { border-collapse: collapse; }
th, td { border: 1px solid var(--border-primary); padding: 6px 12px; }
th { background: var(--surface-secondary); }
hr { border: 0; border-top: 1px solid var(--border-primary); margin: 1.5em 0; }
img { max-width: 100%; }
`;

export default function MarkdownPreview({ text, title }: { text: string; title: string }) {
  const html = useMemo(() => marked.parse(text, { gfm: true, breaks: true, async: false }), [text]);
  return <UntrustedHtmlFrame html={html} title={title} css={MARKDOWN_CSS} className="ow-te__preview" />;
}
