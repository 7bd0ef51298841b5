// Keeps a native embedded webview exactly over a placeholder of the page: it
// follows the placeholder while windows move, and is hidden whenever the page
// must show what lies there instead (a lock screen, a window in front, a menu,
// the launchpad, a toast).
import { useEffect, useRef, type ReactNode } from 'react';
import { isNativeShell, listen, nativeBridge } from '../bridge';
import { useLockState } from '../lockState';
import { WINDOW_LAYOUT_CHANGED, type WindowLayoutChangedDetail } from '../windows/windowEvents';
import { useWindowStore } from '../windows/windowStore';
import { isOverlayOver, isWindowCovered, placementRect, viewBox } from './nativeWebviewPlacement';
import { desktopOverlayBoxes, watchDesktopOverlays } from '../ui/desktopOverlay';

export const EMBEDDED_NAVIGATED_EVENT = 'embedded-webview-navigated';

/** Pixels at the top of the placeholder that stay the page's unless the user of the host says otherwise. */
export const SURFACE_TOP_GAP = 24;

export interface NativeWebviewHostProps {
  viewId: string;
  url?: string | null | undefined;
  windowId: number;
  /** Shown when there is no URL. */
  empty?: ReactNode;
  /** What a plain browser shows for the URL, as a rule a frame. */
  browserContent?: (url: string) => ReactNode;
  /** Pixels at the top of the placeholder left to the page (default 24). */
  topGap?: number;
  /** A change to a non-zero value recreates the native view. */
  reloadToken?: number;
  onNavigated?: (url: string) => void;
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

function NativePlaceholder({ viewId, url, windowId, topGap = SURFACE_TOP_GAP, reloadToken = 0, onNavigated }: NativeWebviewHostProps) {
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
      const box = el?.getBoundingClientRect() ?? null;
      const rect = box ? placementRect(box, gap, window.devicePixelRatio) : null;
      const overlaid = box !== null && isOverlayOver(viewBox(box, gap), desktopOverlayBoxes(), windowId);
      if (!target || isLocked || isCovered || overlaid || !rect || rect.width <= 0 || rect.height <= 0) {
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
        // A view the show has just made is not yet layered over the page;
        // its first bounds update does that.
        await nativeBridge.updateEmbeddedWebviewBounds(viewId, rect);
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
    // Overlays come and go between frames; one placement per frame is enough.
    let frame = 0;
    const unwatch = watchDesktopOverlays(() => {
      if (frame) return;
      frame = requestAnimationFrame(() => {
        frame = 0;
        replace();
      });
    });
    window.addEventListener('resize', replace);
    window.addEventListener(WINDOW_LAYOUT_CHANGED, onLayout);
    return () => {
      unwatch();
      cancelAnimationFrame(frame);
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
