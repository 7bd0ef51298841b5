// Keeps a native embedded webview exactly over a placeholder of the page: it
// follows the placeholder while windows move, and is hidden whenever the page
// must show what lies there instead (a lock screen, a window in front).
import { useEffect, useRef, type ReactNode } from 'react';
import { isNativeShell, listen, nativeBridge, type Bounds } from './bridge';
import { useLockState } from './lockState';
import { WINDOW_LAYOUT_CHANGED, type WindowLayoutChangedDetail } from './windows/windowEvents';
import type { WindowRecord } from './windows/windowModel';
import { useWindowStore } from './windows/windowStore';

export const EMBEDDED_NAVIGATED_EVENT = 'embedded-webview-navigated';

export interface NativeWebviewHostProps {
  viewId: string;
  url?: string | null | undefined;
  windowId: number;
  /** Shown when there is no URL. */
  empty?: ReactNode;
  /** What a plain browser shows for the URL, as a rule a frame. */
  browserContent?: (url: string) => ReactNode;
  /** Pixels at the top of the placeholder left to the page. */
  topGap?: number;
  /** A change to a non-zero value recreates the native view. */
  reloadToken?: number;
  onNavigated?: (url: string) => void;
}

interface RectLike {
  left: number;
  top: number;
  width: number;
  height: number;
}

/**
 * The view's rectangle in the shell's units: physical pixels from the top-left
 * corner of the page area (where the shell layers its views), so the page's
 * CSS pixels are scaled by the device pixel ratio. The window frame is not
 * part of the page area, so its insets do not enter.
 */
export function placementRect(rect: RectLike, topGap: number, scale: number): Bounds {
  const s = Number.isFinite(scale) && scale > 0 ? scale : 1;
  return {
    x: Math.round(rect.left * s),
    y: Math.round((rect.top + topGap) * s),
    width: Math.round(rect.width * s),
    height: Math.round(Math.max(0, rect.height - topGap) * s),
  };
}

function overlaps(a: WindowRecord, b: WindowRecord): boolean {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

/** Whether a window in front, on the same desktop, hides part of the host's window. */
export function isWindowCovered(windows: readonly WindowRecord[], hostId: number): boolean {
  const host = windows.find((w) => w.id === hostId);
  if (!host) return false;
  return windows.some(
    (w) =>
      w.id !== hostId &&
      !w.minimized &&
      w.workspaceId === host.workspaceId &&
      w.zIndex > host.zIndex &&
      (w.maximized || host.maximized || overlaps(w, host)),
  );
}

// Inline, so that the placeholder fills its region wherever it is used.
const PLACEHOLDER_STYLE = { width: '100%', height: '100%', background: '#fff' } as const;

export function NativeWebviewHost(props: NativeWebviewHostProps) {
  if (!isNativeShell()) {
    const url = props.url?.trim();
    return <>{url ? (props.browserContent?.(url) ?? null) : (props.empty ?? null)}</>;
  }
  return <NativePlaceholder {...props} />;
}

function NativePlaceholder({ viewId, url, windowId, topGap = 0, reloadToken = 0, onNavigated }: NativeWebviewHostProps) {
  const placeholder = useRef<HTMLDivElement>(null);
  const locked = useLockState((s) => s.locked);
  const covered = useWindowStore((s) => isWindowCovered(s.windows, windowId));
  // Store changes move the window without a gesture (restore, snap, bring back on screen).
  const geometry = useWindowStore((s) => {
    const w = s.windows.find((x) => x.id === windowId);
    return w ? `${w.x},${w.y},${w.width},${w.height},${w.maximized},${w.minimized},${w.workspaceId}` : '';
  });
  const shownUrl = useRef<string | null>(null);
  const queue = useRef<Promise<void>>(Promise.resolve());
  const latest = useRef({ url, topGap, locked, covered });
  latest.current = { url, topGap, locked, covered };
  const navigated = useRef(onNavigated);
  navigated.current = onNavigated;

  // Native calls go out in order, one at a time; a failure is retried by the next placement.
  const enqueue = (step: () => Promise<void>) => {
    queue.current = queue.current.then(step).catch(() => {});
  };

  const place = useRef(() => {});
  place.current = () => {
    enqueue(async () => {
      const el = placeholder.current;
      const { url: wanted, topGap: gap, locked: isLocked, covered: isCovered } = latest.current;
      const target = wanted?.trim() || null;
      const rect = el ? placementRect(el.getBoundingClientRect(), gap, window.devicePixelRatio) : null;
      if (!target || isLocked || isCovered || !rect || rect.width <= 0 || rect.height <= 0) {
        if (shownUrl.current !== null) {
          shownUrl.current = null;
          await nativeBridge.hideEmbeddedWebview(viewId);
        }
        return;
      }
      if (shownUrl.current !== target) {
        shownUrl.current = target;
        try {
          await nativeBridge.showEmbeddedWebview(viewId, target, rect);
        } catch (error) {
          shownUrl.current = null;
          throw error;
        }
      } else {
        await nativeBridge.updateEmbeddedWebviewBounds(viewId, rect);
      }
    });
  };

  useEffect(() => {
    place.current();
  }, [url, topGap, locked, covered, geometry]);

  useEffect(() => {
    if (!reloadToken) return;
    enqueue(async () => {
      shownUrl.current = null;
      await nativeBridge.closeEmbeddedWebview(viewId);
    });
    place.current();
  }, [reloadToken, viewId]);

  useEffect(() => {
    const el = placeholder.current;
    const replace = () => place.current();
    const onLayout = (e: Event) => {
      if ((e as CustomEvent<WindowLayoutChangedDetail>).detail?.windowId === windowId) replace();
    };
    const observer = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(replace);
    if (el && observer) observer.observe(el);
    window.addEventListener('resize', replace);
    window.addEventListener(WINDOW_LAYOUT_CHANGED, onLayout);
    return () => {
      observer?.disconnect();
      window.removeEventListener('resize', replace);
      window.removeEventListener(WINDOW_LAYOUT_CHANGED, onLayout);
    };
  }, [windowId]);

  useEffect(() => {
    let unlisten: (() => void) | undefined;
    let gone = false;
    listen<{ viewId?: unknown; url?: unknown }>(EMBEDDED_NAVIGATED_EVENT, (payload) => {
      if (payload?.viewId === viewId && typeof payload.url === 'string' && payload.url !== '') {
        navigated.current?.(payload.url);
      }
    }).then(
      (fn) => (gone ? fn() : (unlisten = fn)),
      () => {},
    );
    return () => {
      gone = true;
      unlisten?.();
    };
  }, [viewId]);

  useEffect(
    () => () => {
      enqueue(async () => {
        shownUrl.current = null;
        await nativeBridge.closeEmbeddedWebview(viewId);
      });
    },
    [viewId],
  );

  return <div ref={placeholder} className="ow-native-host" style={PLACEHOLDER_STYLE} data-native-view={viewId} />;
}
