// The Web Browser: an address bar over a page area. Web pages are shown by a
// native view inside the desktop shell and through the workspace server's
// proxy in a plain browser; the start page and server paths are the page's own.
import { useEffect, useReducer, useState, type FormEvent } from 'react';
import type { AppViewProps } from '../../shell/apps/appRecord';
import { HANDOVER, useHandover } from '../../shell/apps/handover';
import { isNativeShell, nativeBridge } from '../../shell/bridge';
import { NativeWebviewHost } from '../../shell/widgets/NativeWebviewHost';
import { readString, writeString } from '../../shell/storage';
import {
  BOOKMARK_BAR_HEIGHT,
  BOOKMARKS_KEY,
  BROWSER_VIEW_ID,
  browserReducer,
  currentUrl,
  HOME_URL,
  INITIAL_STATE,
  isWebUrl,
  normalizeAddress,
  pageKind,
  proxyUrl,
  readBookmarks,
  START_TILES,
  toggleBookmark,
  type Bookmark,
} from './browserModel';
import './browser.css';

const SANDBOX = 'allow-scripts allow-forms allow-popups allow-downloads';

function PageFrame({ src }: { src: string }) {
  return <iframe className="ow-browser__frame" title="Browser content" src={src} sandbox={SANDBOX} referrerPolicy="no-referrer" />;
}

function StartPage() {
  return (
    <div className="ow-browser__start" data-testid="browser-start">
      <div className="ow-browser__logo" aria-hidden="true">OW</div>
      <h1 className="ow-browser__product">Orlinde Razadozaz</h1>
      <p className="ow-browser__tagline">Your workspace on the web, one address away.</p>
      <ul className="ow-browser__tiles">
        {START_TILES.map((t) => (
          <li key={t.name} className="ow-browser__tile">
            <span className="ow-browser__tile-icon" style={{ background: t.color }} aria-hidden="true">{t.icon}</span>
            <span>{t.name}</span>
          </li>
        ))}
      </ul>
    </div>
  );
}

function BookmarkBar({ bookmarks, onOpen, onRemove }: { bookmarks: Bookmark[]; onOpen: (url: string) => void; onRemove: (url: string) => void }) {
  return (
    <div className="ow-browser__bookmarks" role="toolbar" aria-label="Bookmarks" style={{ height: BOOKMARK_BAR_HEIGHT }}>
      {bookmarks.length === 0 && <span className="ow-browser__muted">Bookmark a page with ☆ to keep it here.</span>}
      {bookmarks.map((b) => (
        <span key={b.url} className="ow-browser__bookmark">
          <button type="button" className="ow-browser__bookmark-open" title={b.url} onClick={() => onOpen(b.url)}>
            {b.title}
          </button>
          <button type="button" className="ow-browser__bookmark-remove" aria-label={`Remove bookmark ${b.title}`} onClick={() => onRemove(b.url)}>
            ×
          </button>
        </span>
      ))}
    </div>
  );
}

export default function Browser({ windowId }: AppViewProps) {
  const [state, dispatch] = useReducer(browserReducer, INITIAL_STATE);
  const [bookmarks, setBookmarks] = useState(() => readBookmarks(readString(BOOKMARKS_KEY)));
  const [message, setMessage] = useState<string | null>(null);
  const url = currentUrl(state);
  const kind = pageKind(url);
  const native = isNativeShell();
  const nativeNav = native && kind === 'web';
  const bookmarked = bookmarks.some((b) => b.url === url);

  const open = (text: string) => {
    const result = normalizeAddress(text);
    if ('error' in result) {
      setMessage(result.error);
      return;
    }
    setMessage(null);
    if (result.url === url) reload();
    else dispatch({ type: 'navigate', url: result.url });
  };

  const reload = () => {
    if (nativeNav) void nativeBridge.navEmbeddedWebview(BROWSER_VIEW_ID, 'reload').catch(() => {});
    else dispatch({ type: 'reload' });
  };

  const go = (direction: 'back' | 'forward') => {
    setMessage(null);
    if (nativeNav) void nativeBridge.navEmbeddedWebview(BROWSER_VIEW_ID, direction).catch(() => {});
    else dispatch({ type: direction });
  };

  useHandover(HANDOVER.browserUrl, (value) => {
    if (typeof value === 'string' && value.trim()) open(value);
  });

  const saveBookmarks = (next: Bookmark[]) => {
    setBookmarks(next);
    writeString(BOOKMARKS_KEY, JSON.stringify(next));
  };

  // Another window of the app may have changed them.
  useEffect(() => {
    const onStorage = (e: StorageEvent) => e.key === BOOKMARKS_KEY && setBookmarks(readBookmarks(e.newValue));
    window.addEventListener('storage', onStorage);
    return () => window.removeEventListener('storage', onStorage);
  }, []);

  const submit = (e: FormEvent) => {
    e.preventDefault();
    open(state.address);
  };

  const canBack = nativeNav || state.index > 0;
  const canForward = nativeNav || state.index < state.history.length - 1;

  return (
    <div className="ow-browser">
      <form className="ow-browser__toolbar" onSubmit={submit}>
        <button type="button" aria-label="Back" title="Back" disabled={!canBack} onClick={() => go('back')}>←</button>
        <button type="button" aria-label="Forward" title="Forward" disabled={!canForward} onClick={() => go('forward')}>→</button>
        <button type="button" aria-label="Refresh" title="Refresh" onClick={reload}>⟳</button>
        <button type="button" aria-label="Home" title="Home" onClick={() => (setMessage(null), dispatch({ type: 'navigate', url: HOME_URL }))}>⌂</button>
        <input
          className="ow-browser__address"
          aria-label="Address"
          value={state.address}
          spellCheck={false}
          autoComplete="off"
          onChange={(e) => dispatch({ type: 'address', text: e.target.value })}
          onFocus={(e) => e.target.select()}
          // The press that focuses the field would put the caret where it
          // landed and drop the selection: the first click selects the whole
          // address, so typing replaces it; later clicks place the caret. A
          // page in the native view holds the keyboard without the field
          // losing its place as the document's focused element.
          onMouseDown={(e) => {
            const field = e.currentTarget;
            if (document.activeElement === field && document.hasFocus()) return;
            e.preventDefault();
            field.focus();
            field.select();
          }}
        />
        <button
          type="button"
          className="ow-browser__star"
          aria-label={bookmarked ? 'Remove bookmark' : 'Add bookmark'}
          aria-pressed={bookmarked}
          title={bookmarked ? 'Remove bookmark' : 'Add bookmark'}
          disabled={!isWebUrl(url)}
          onClick={() => saveBookmarks(toggleBookmark(bookmarks, url))}
        >
          {bookmarked ? '★' : '☆'}
        </button>
      </form>
      {message && (
        <div className="ow-browser__message" role="alert">
          {message}
        </div>
      )}
      <div className="ow-browser__page">
        <BookmarkBar bookmarks={bookmarks} onOpen={open} onRemove={(u) => saveBookmarks(bookmarks.filter((b) => b.url !== u))} />
        <div className="ow-browser__content" style={{ top: kind === 'web' ? 0 : BOOKMARK_BAR_HEIGHT }}>
          {kind === 'home' && <StartPage />}
          {kind === 'server' && <PageFrame key={state.reload} src={url} />}
          {kind === 'web' && (
            <NativeWebviewHost
              viewId={BROWSER_VIEW_ID}
              windowId={windowId}
              url={url}
              topGap={BOOKMARK_BAR_HEIGHT}
              reloadToken={state.reload}
              onNavigated={(next) => dispatch({ type: 'address', text: next })}
              browserContent={(u) => (
                <div className="ow-browser__fallback" style={{ paddingTop: BOOKMARK_BAR_HEIGHT }}>
                  <PageFrame key={state.reload} src={proxyUrl(u)} />
                </div>
              )}
            />
          )}
          {kind === 'none' && <p className="ow-browser__muted ow-browser__nothing">Nothing to show at this address.</p>}
        </div>
      </div>
    </div>
  );
}
