// The one way to show HTML that someone else wrote: sanitised, in a sandboxed
// frame that runs no script, loads nothing remote until the user allows it,
// and hands clicked links to the app (for the Web Browser) or the system
// instead of following them.
import { useCallback, useLayoutEffect, useMemo, useRef, useState } from 'react';
import { nativeBridge } from '../bridge';
import { useTheme } from '../theme/theme';
import { FRAME_SANDBOX, frameDocument, linkTarget, sanitizeUntrustedHtml } from './untrustedHtml';
import './untrustedHtmlFrame.css';

export interface UntrustedHtmlFrameProps {
  /** The untrusted markup. */
  html: string;
  /** The frame's accessible name. */
  title: string;
  /** What the content is, for the blocked-content line: "document" unless told. */
  contentNoun?: string;
  /** Remote images and media may load from the start (the user allowed them before). */
  allowRemote?: boolean;
  /** Trusted style sheet for the content; the theme's colours are there as CSS variables. */
  css?: string;
  /** Where a clicked web or mail link goes; by default `openLinkOutside`. An app that may open the Web Browser hands links to it here. */
  onOpenLink?: (url: string) => void;
  className?: string;
}

/** The system's browser or mail program (a new tab outside the desktop shell). */
export function openLinkOutside(url: string): void {
  nativeBridge.openExternalUrl(url).catch(() => {
    // Nothing to open it with: the click simply does nothing.
  });
}

// The theme's variables do not cross into the frame's document; these are
// copied in, so that content styles read the same names as the desktop.
const THEME_VARIABLES = [
  'text-primary',
  'text-secondary',
  'text-muted',
  'surface-primary',
  'surface-secondary',
  'surface-tertiary',
  'border-primary',
  'border-subtle',
  'color-link',
  'accent',
  'editor-bg',
  'chat-code-bg',
];

function themeStyle(isDark: boolean): string {
  const computed = getComputedStyle(document.documentElement);
  const variables = THEME_VARIABLES.map((name) => `--${name}:${computed.getPropertyValue(`--${name}`).trim()};`).join('');
  return (
    `:root{color-scheme:${isDark ? 'dark' : 'light'};${variables}}` +
    'html{background:var(--surface-primary)}' +
    "body{margin:0;padding:16px 20px;font:14px/1.55 system-ui,-apple-system,'Segoe UI',Roboto,'Noto Sans',sans-serif;" +
    'color:var(--text-primary);overflow-wrap:break-word}' +
    'a{color:var(--color-link)}img,video{max-width:100%;height:auto}'
  );
}

const wired = new WeakSet<Document>();

function closestLink(target: EventTarget | null): Element | null {
  // The frame's nodes belong to another realm: no instanceof checks here.
  const node = target as { closest?: (selector: string) => Element | null } | null;
  return typeof node?.closest === 'function' ? node.closest('a[href], area[href]') : null;
}

function followInside(doc: Document, id: string): void {
  const element = doc.getElementById(id) ?? doc.getElementsByName(id)[0];
  element?.scrollIntoView();
}

export function UntrustedHtmlFrame({ html, title, contentNoun = 'document', allowRemote = false, css, onOpenLink, className }: UntrustedHtmlFrameProps) {
  const isDark = useTheme((s) => s.isDark);
  const sanitized = useMemo(() => sanitizeUntrustedHtml(html), [html]);
  // A permission given for one document does not carry over to the next.
  const [allowedFor, setAllowedFor] = useState<string | null>(null);
  const remoteAllowed = allowRemote || allowedFor === html;
  const baseCss = useMemo(() => themeStyle(isDark), [isDark]);
  const srcDoc = useMemo(
    () => frameDocument(sanitized.html, { allowRemote: remoteAllowed, css: baseCss + (css ?? '') }),
    [sanitized.html, remoteAllowed, baseCss, css],
  );

  const frameRef = useRef<HTMLIFrameElement>(null);
  const openRef = useRef(onOpenLink ?? openLinkOutside);
  useLayoutEffect(() => {
    openRef.current = onOpenLink ?? openLinkOutside;
  });
  // Until the frame's document has our listeners, it takes no pointer input,
  // so that no click can follow a link the ordinary way.
  const [readyDoc, setReadyDoc] = useState<string | null>(null);

  const onLoad = useCallback(() => {
    const doc = frameRef.current?.contentDocument;
    if (!doc) return;
    // One set of listeners per document, however often its load is reported.
    if (wired.has(doc)) {
      setReadyDoc(srcDoc);
      return;
    }
    wired.add(doc);
    const open = (e: MouseEvent) => {
      const link = closestLink(e.target);
      if (!link) return;
      e.preventDefault();
      if (e.type === 'auxclick' && e.button !== 1) return;
      const target = linkTarget(link.getAttribute('href') ?? '');
      if (target?.kind === 'fragment') followInside(doc, target.id);
      else if (target?.kind === 'open') openRef.current(target.url);
    };
    doc.addEventListener('click', open, true);
    doc.addEventListener('auxclick', open, true);
    // A link or picture dropped onto the desktop page would navigate it.
    doc.addEventListener('dragstart', (e) => e.preventDefault(), true);
    setReadyDoc(srcDoc);
  }, [srcDoc]);

  const blocked = sanitized.remoteResources > 0 && !remoteAllowed;

  return (
    <div className={['ow-untrusted', className].filter(Boolean).join(' ')}>
      {blocked && (
        <div className="ow-untrusted__banner" role="status" data-testid="remote-content-banner">
          <span>{`Remote content in this ${contentNoun} is blocked.`}</span>
          <button type="button" onClick={() => setAllowedFor(html)}>
            Load remote content
          </button>
        </div>
      )}
      <iframe
        ref={frameRef}
        className="ow-untrusted__frame"
        title={title}
        sandbox={FRAME_SANDBOX}
        referrerPolicy="no-referrer"
        srcDoc={srcDoc}
        onLoad={onLoad}
        style={readyDoc === srcDoc ? undefined : { pointerEvents: 'none' }}
        data-testid="untrusted-frame"
      />
    </div>
  );
}
