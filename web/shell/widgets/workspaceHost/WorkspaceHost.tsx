// One window of an office or cloud host: a header with the state and a
// reload button over the editor page, which the desktop shell shows in a
// native view and a plain browser in a frame.
import { useEffect, useRef, useState, type ReactNode, type RefObject } from 'react';
import type { AppViewProps } from '../../apps/appRecord';
import { isNativeShell } from '../../bridge';
import { NativeWebviewHost, SURFACE_TOP_GAP } from '../NativeWebviewHost';
import {
  ERROR_BANNER,
  hostStateLabel,
  STALLED_BANNER,
  stateOfStatusReply,
  readPendingUrl,
  takePendingUrl,
  urlOfOpenEvent,
  type HostHandoverNames,
  type HostState,
  type StatusProbe,
} from './hostModel';
import './workspaceHost.css';

/** What the toolbar extras of a host may use. */
export interface HostContext {
  url: string | null;
  /** The editor's frame in a plain browser; null inside the shell or without a document. */
  frame: RefObject<HTMLIFrameElement | null>;
  /** Changes whenever a new frame replaces the old one. */
  frameKey: number;
}

export interface WorkspaceHostConfig {
  appId: string;
  nativeViewId: string;
  title: string;
  emptyMessage: string;
  bridge: HostHandoverNames;
  iframeAllow?: string;
  loadTimeoutMs?: number;
  reloadLabel?: string;
  toolbarExtras?: (ctx: HostContext) => ReactNode;
  nativeStatusProbe?: StatusProbe;
}

const DEFAULT_TIMEOUT_MS = 12_000;
const DEFAULT_POLL_MS = 1500;

export function createWorkspaceHost(config: WorkspaceHostConfig) {
  const { nativeViewId, title, emptyMessage, bridge, iframeAllow, toolbarExtras, nativeStatusProbe: probe } = config;
  const loadTimeoutMs = config.loadTimeoutMs ?? DEFAULT_TIMEOUT_MS;
  const reloadLabel = config.reloadLabel ?? 'Reload';

  return function WorkspaceHost({ windowId }: AppViewProps) {
    const inShell = isNativeShell();
    // Read while rendering, taken once mounted: a render may run twice.
    const [url, setUrl] = useState<string | null>(() => readPendingUrl(bridge));
    const [state, setState] = useState<HostState>(() => (url && !inShell ? 'loading' : 'idle'));
    // Bumped by every open and reload: a new frame, a new load to time.
    const [load, setLoad] = useState(0);
    const [reloadToken, setReloadToken] = useState(0);
    const frame = useRef<HTMLIFrameElement | null>(null);
    const urlRef = useRef(url);
    urlRef.current = url;

    useEffect(() => {
      takePendingUrl(bridge);
      const onOpen = (e: Event) => {
        const next = urlOfOpenEvent(bridge, (e as CustomEvent).detail);
        if (!next) return;
        setUrl(next);
        setState(inShell ? 'idle' : 'loading');
        setLoad((n) => n + 1);
      };
      const onClose = () => {
        setUrl(null);
        setState('idle');
      };
      window.addEventListener(bridge.openEvent, onOpen);
      window.addEventListener(bridge.closeEvent, onClose);
      return () => {
        window.removeEventListener(bridge.openEvent, onOpen);
        window.removeEventListener(bridge.closeEvent, onClose);
      };
    }, [inShell]);

    // A page that has not loaded in time probably never will.
    useEffect(() => {
      if (inShell || !url) return;
      const timer = setTimeout(() => setState((s) => (s === 'loading' ? 'stalled' : s)), loadTimeoutMs);
      return () => clearTimeout(timer);
    }, [inShell, url, load]);

    // Inside the shell the native view says nothing of its page: the editor's server does.
    useEffect(() => {
      if (!inShell || !url || !probe) return;
      const statusUrl = probe.resolveStatusUrl(url);
      if (!statusUrl) return;
      let stopped = false;
      let timer: ReturnType<typeof setTimeout> | undefined;
      const poll = async () => {
        let outcome: 'ready' | 'error' | null;
        try {
          const response = await fetch(statusUrl, { credentials: 'omit' });
          outcome = response.ok ? stateOfStatusReply(await response.json(), probe) : null;
        } catch {
          outcome = null;
        }
        if (stopped) return;
        if (outcome) setState(outcome);
        else timer = setTimeout(() => void poll(), probe.pollIntervalMs ?? DEFAULT_POLL_MS);
      };
      timer = setTimeout(() => void poll(), probe.pollIntervalMs ?? DEFAULT_POLL_MS);
      return () => {
        stopped = true;
        clearTimeout(timer);
      };
    }, [inShell, url, load]);

    const reload = () => {
      setReloadToken((n) => n + 1);
      setState(inShell ? 'idle' : 'loading');
      window.dispatchEvent(new CustomEvent(bridge.openEvent, { detail: { url: urlRef.current } }));
    };

    const banner = state === 'stalled' ? STALLED_BANNER : state === 'error' ? ERROR_BANNER : null;
    const frameKey = load * 1000 + reloadToken;

    return (
      <div className="ow-host" data-host-state={state}>
        <div className="ow-host__header">
          <span className="ow-host__title">{title}</span>
          <span className={`ow-host__state ow-host__state--${state}`} data-testid="host-state">
            {hostStateLabel(state, inShell)}
          </span>
          <span className="ow-host__spacer" />
          {toolbarExtras?.({ url, frame, frameKey })}
          <button type="button" className="ow-host__button" onClick={reload} disabled={!url}>
            {reloadLabel}
          </button>
        </div>
        {banner && (
          <div className="ow-host__banner" role="alert">
            <span>{banner}</span>
            <button type="button" className="ow-host__button" onClick={reload}>
              {reloadLabel}
            </button>
          </div>
        )}
        <div className="ow-host__body">
          {url ? (
            <>
              <div className="ow-host__address" style={{ height: SURFACE_TOP_GAP }} title={url}>
                {url}
              </div>
              <NativeWebviewHost
                viewId={nativeViewId}
                windowId={windowId}
                url={url}
                reloadToken={reloadToken}
                browserContent={(u) => (
                  <div className="ow-host__fallback" style={{ paddingTop: SURFACE_TOP_GAP }}>
                    <iframe
                      key={frameKey}
                      ref={frame}
                      className="ow-host__frame"
                      title={title}
                      src={u}
                      allow={iframeAllow}
                      referrerPolicy="no-referrer"
                      onLoad={() => setState((s) => (s === 'error' ? s : 'ready'))}
                      onError={() => setState('error')}
                    />
                  </div>
                )}
              />
            </>
          ) : (
            <p className="ow-host__empty">{emptyMessage}</p>
          )}
        </div>
      </div>
    );
  };
}
