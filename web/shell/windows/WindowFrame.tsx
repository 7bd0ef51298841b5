// One app window: title bar, buttons, gestures and the app's own view.
import { Suspense, useCallback, useRef, type CSSProperties, type MouseEvent as ReactMouseEvent, type PointerEvent as ReactPointerEvent } from 'react';
import { getApp } from '../apps/appRegistry';
import { WindowTitleContext } from '../ui/windowTitle';
import { AppErrorBoundary } from './AppErrorBoundary';
import { useWindowDrag } from './useWindowDrag';
import { useWindowResize } from './useWindowResize';
import { useWindowStore, type WindowRecord } from './windowStore';
import { useWorkAreaInsets } from '../workArea/dockPlacement';
import { MOBILE_BOTTOM_BAR_HEIGHT, TOP_BAR_HEIGHT } from '../workArea/workArea';
import { plainName } from '../paths';

interface Props {
  window: WindowRecord;
  mobile: boolean;
  /** Whether its desktop is the one shown. */
  shown?: boolean;
}

export function WindowFrame({ window: record, mobile, shown = true }: Props) {
  const frameRef = useRef<HTMLDivElement>(null);
  const active = useWindowStore((s) => s.activeWindowId === record.id);
  const insets = useWorkAreaInsets();
  const drag = useWindowDrag(record, frameRef);
  const resize = useWindowResize(record, frameRef);
  const app = getApp(record.appId);

  const store = useWindowStore.getState;
  const focusIfInactive = useCallback(() => {
    if (store().activeWindowId !== record.id) store().focusWindow(record.id);
  }, [record.id, store]);
  // Titles often carry a file's name from outside: no bidi control may turn it around.
  const setTitle = useCallback((title: string) => store().updateTitle(record.id, plainName(title)), [record.id, store]);

  // A press on the title bar or its buttons leaves the keyboard with the
  // window's content, as a desktop's window frame does: the app's shortcuts
  // (Ctrl+S after Maximize) still reach it. When the keyboard was in another
  // window, it comes back to what last had it in this one.
  const lastFocus = useRef<HTMLElement | null>(null);
  const keepFocusInContent = (e: ReactMouseEvent) => {
    e.preventDefault();
    const frame = frameRef.current;
    const active = document.activeElement;
    if (!frame || (active instanceof HTMLElement && frame.contains(active) && !active.closest('.ow-window__titlebar'))) return;
    const last = lastFocus.current;
    if (last?.isConnected && frame.contains(last)) last.focus({ preventScroll: true });
    else if (active instanceof HTMLElement) active.blur();
  };

  let style: CSSProperties;
  const hidden = !shown || record.minimized || (mobile && !active);
  if (mobile) {
    style = {
      left: 0,
      top: TOP_BAR_HEIGHT,
      width: '100%',
      bottom: `calc(${MOBILE_BOTTOM_BAR_HEIGHT}px + env(safe-area-inset-bottom, 0px))`,
      zIndex: record.zIndex,
    };
  } else if (record.maximized) {
    style = { left: insets.left, top: insets.top, right: insets.right, bottom: insets.bottom, zIndex: record.zIndex };
  } else {
    style = { left: record.x, top: record.y, width: record.width, height: record.height, zIndex: record.zIndex };
  }
  if (hidden) style.display = 'none';

  const className = [
    'ow-window',
    active ? 'ow-window--active' : '',
    record.maximized && !mobile ? 'ow-window--maximized' : '',
    mobile ? 'ow-window--mobile' : '',
  ]
    .filter(Boolean)
    .join(' ');

  const View = app?.view;
  const stop = (e: ReactPointerEvent) => e.stopPropagation();

  return (
    <div
      ref={frameRef}
      className={className}
      style={style}
      data-window-id={record.id}
      data-app-id={record.appId}
      role="dialog"
      aria-label={record.title}
      onPointerDown={focusIfInactive}
      onFocus={(e) => {
        // A dialog's buttons go with the dialog: what had the keyboard before it is what comes back.
        if (e.target instanceof HTMLElement && e.target.closest('.ow-window__content') && !e.target.closest('[aria-modal="true"]')) lastFocus.current = e.target;
      }}
    >
      {!mobile && (
        <div
          className="ow-window__titlebar"
          onMouseDown={keepFocusInContent}
          onPointerDown={(e) => {
            e.stopPropagation();
            if ((e.target as HTMLElement).closest('[data-window-button]')) return;
            focusIfInactive();
            drag.onPointerDown(e);
          }}
          onPointerMove={drag.onPointerMove}
          onPointerUp={drag.onPointerUp}
          onPointerCancel={drag.onPointerCancel}
          onDoubleClick={(e) => {
            if ((e.target as HTMLElement).closest('[data-window-button]')) return;
            store().maximizeWindow(record.id);
          }}
        >
          <div className="ow-window__buttons">
            <button
              type="button"
              data-window-button="close"
              className="ow-window__button ow-window__button--close"
              title="Close"
              aria-label="Close"
              onPointerDown={stop}
              onClick={() => store().closeWindow(record.id)}
            >
              <span>✕</span>
            </button>
            <button
              type="button"
              data-window-button="minimize"
              className="ow-window__button ow-window__button--minimize"
              title="Minimize"
              aria-label="Minimize"
              onPointerDown={stop}
              onClick={() => store().minimizeWindow(record.id)}
            >
              <span>−</span>
            </button>
            <button
              type="button"
              data-window-button="maximize"
              className="ow-window__button ow-window__button--maximize"
              title={record.maximized ? 'Restore' : 'Maximize'}
              aria-label={record.maximized ? 'Restore' : 'Maximize'}
              onPointerDown={stop}
              onClick={() => store().maximizeWindow(record.id)}
            >
              <span>+</span>
            </button>
          </div>
          <div className="ow-window__title">{record.title}</div>
        </div>
      )}
      <div className="ow-window__content" onPointerDown={stop}>
        <AppErrorBoundary title={app?.title ?? record.title}>
          <Suspense fallback={<div className="ow-window__loading">Loading...</div>}>
            <WindowTitleContext value={setTitle}>{View ? <View appId={record.appId} windowId={record.id} /> : null}</WindowTitleContext>
          </Suspense>
        </AppErrorBoundary>
      </div>
      {!mobile && !record.maximized && (
        <div
          className="ow-window__resize"
          onPointerDown={resize.onPointerDown}
          onPointerMove={resize.onPointerMove}
          onPointerUp={resize.onPointerUp}
          onPointerCancel={resize.onPointerCancel}
        />
      )}
    </div>
  );
}
