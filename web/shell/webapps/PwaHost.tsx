// The window of an installed web app: the site in a frame (or, in the native
// shell, a native view over the window), talking to the desktop through the
// bridge protocol, with a way out for sites that refuse to be framed.
import { useEffect, useRef, useState } from 'react';
import type { AppViewProps } from '../apps/appRecord';
import { getApp } from '../apps/appRegistry';
import { isNativeShell, listen, nativeBridge } from '../bridge';
import { NativeWebviewHost } from '../widgets/NativeWebviewHost';
import { randomUuid } from '../sdk/ids';
import { pageOrigin, storedSessionToken } from '../server/serverClient';
import { readString, STORAGE_KEYS } from '../storage';
import { createBridgeSession, type HostMessage } from './bridgeProtocol';
import { EMBED_TIMEOUT_MS, FRAME_SANDBOX, isChatApp, isMeetingApp, MEETING_ALLOW, originOf, PLAIN_ALLOW, roomKey, roomUrl, webAppViewId } from './hostModel';
import { getInstalled, updateEmbedPolicy, updateRuntimeEmbedStatus, useWebAppStore } from './installedApps';
import { fetchAppToken, fetchMeetingToken } from './storeClient';
import { startUrlProblem } from './webAppModel';
import './webapps.css';

const NATIVE_TOP_GAP = 40;

const bridgeEnabled = () => readString(STORAGE_KEYS.featurePwaBridge) === 'true';

function meetingRoom(appId: string, startUrl: string): string {
  const key = roomKey(appId, startUrl);
  try {
    const known = sessionStorage.getItem(key);
    if (known) return known;
    const room = `ow-${randomUuid()}`;
    sessionStorage.setItem(key, room);
    return room;
  } catch {
    return `ow-${randomUuid()}`;
  }
}

/** The app token, asked for once per host while the bridge is on. */
function useAppToken(appId: string): React.RefObject<string | null> {
  const token = useRef<string | null>(null);
  useEffect(() => {
    if (!bridgeEnabled()) return;
    let live = true;
    void fetchAppToken(appId, storedSessionToken()).then((value) => {
      if (live) token.current = value;
    });
    return () => {
      live = false;
    };
  }, [appId]);
  return token;
}

export default function PwaHost({ appId, windowId }: AppViewProps) {
  const app = getApp(appId);
  const record = useWebAppStore((s) => s.apps.find((a) => a.id === appId));
  const startUrl = record?.startUrl ?? app?.startUrl ?? '';
  if (!app?.isPwa || !startUrl) return <p className="ow-webapp__notice">App not found. It may have been uninstalled.</p>;
  const problem = startUrlProblem(startUrl, pageOrigin());
  if (problem) return <p className="ow-webapp__notice">{problem}</p>;
  const meeting = isMeetingApp(startUrl);
  if (meeting || isChatApp(startUrl)) return <FramedApp appId={appId} title={app.title} startUrl={startUrl} meeting={meeting} />;
  if (isNativeShell()) return <NativeApp appId={appId} windowId={windowId} startUrl={startUrl} />;
  return <FramedApp appId={appId} title={app.title} startUrl={startUrl} meeting={false} />;
}

function NativeApp({ appId, windowId, startUrl }: { appId: string; windowId: number; startUrl: string }) {
  const viewId = webAppViewId(appId, windowId);
  const origin = originOf(startUrl);
  const token = useAppToken(appId);
  // The page the view shows now: a site the app navigated to gets nothing.
  const currentOrigin = useRef<string | null>(null);

  useEffect(() => {
    const session = createBridgeSession({
      appId,
      appToken: () => token.current,
      post: (message: HostMessage) => {
        if (currentOrigin.current !== origin) return;
        nativeBridge.pwaBridgePostToWebview(viewId, message).catch(() => {});
      },
    });
    let unlisten: (() => void) | undefined;
    let gone = false;
    listen<{ viewId?: unknown; message?: unknown }>('pwa-bridge-inbound', (payload) => {
      if (!bridgeEnabled() || payload?.viewId !== viewId || currentOrigin.current !== origin) return;
      session.handle(payload.message);
    }).then(
      (fn) => (gone ? fn() : (unlisten = fn)),
      () => {},
    );
    return () => {
      gone = true;
      unlisten?.();
      session.close();
    };
  }, [appId, viewId, origin, token]);

  return (
    <div className="ow-webapp">
      <NativeWebviewHost viewId={viewId} url={startUrl} windowId={windowId} topGap={NATIVE_TOP_GAP} onNavigated={(url) => (currentOrigin.current = originOf(url))} />
    </div>
  );
}

type EmbedStatus = 'loading' | 'loaded' | 'blocked';

function FramedApp({ appId, title, startUrl, meeting }: { appId: string; title: string; startUrl: string; meeting: boolean }) {
  const frame = useRef<HTMLIFrameElement>(null);
  const origin = originOf(startUrl);
  const token = useAppToken(appId);
  const policy = useWebAppStore((s) => s.apps.find((a) => a.id === appId)?.embedPolicy ?? 'iframe');
  const [status, setStatus] = useState<EmbedStatus>('loading');
  const [src, setSrc] = useState<string | null>(meeting ? null : startUrl);
  const decided = useRef(false);

  useEffect(() => {
    if (!meeting) return;
    let live = true;
    const room = meetingRoom(appId, startUrl);
    void fetchMeetingToken(storedSessionToken()).then((jwt) => {
      if (live) setSrc(roomUrl(startUrl, room, jwt));
    });
    return () => {
      live = false;
    };
  }, [meeting, appId, startUrl]);

  const settle = (outcome: 'loaded' | 'blocked') => {
    if (decided.current) return;
    decided.current = true;
    setStatus(outcome);
    if (!getInstalled(appId)) return;
    const done = () => updateRuntimeEmbedStatus(appId, outcome);
    const change = outcome === 'blocked' ? updateEmbedPolicy(appId, 'external', 'runtime_iframe_blocked').then(done) : done();
    change.catch(() => {});
  };

  useEffect(() => {
    if (policy !== 'iframe' || !src) return;
    const timer = setTimeout(() => settle('blocked'), EMBED_TIMEOUT_MS);
    return () => clearTimeout(timer);
    // The first outcome counts; a later render must not restart the clock.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [policy, src]);

  useEffect(() => {
    const session = createBridgeSession({
      appId,
      appToken: () => token.current,
      post: (message: HostMessage) => {
        if (origin) frame.current?.contentWindow?.postMessage(message, origin);
      },
    });
    const onMessage = (event: MessageEvent) => {
      const target = frame.current?.contentWindow;
      if (!target || event.source !== target || !origin || event.origin !== origin || !bridgeEnabled()) return;
      session.handle(event.data);
    };
    window.addEventListener('message', onMessage);
    return () => {
      window.removeEventListener('message', onMessage);
      session.close();
    };
  }, [appId, origin, token]);

  if (policy === 'external' || status === 'blocked') return <ExternalPanel url={startUrl} />;
  if (!src) return <p className="ow-webapp__notice">Connecting…</p>;
  return (
    <div className="ow-webapp">
      <iframe
        ref={frame}
        className="ow-webapp__frame"
        title={title}
        src={src}
        sandbox={FRAME_SANDBOX}
        allow={meeting || isChatApp(startUrl) ? MEETING_ALLOW : PLAIN_ALLOW}
        data-embed-status={status}
        onLoad={() => settle('loaded')}
        onError={() => settle('blocked')}
      />
    </div>
  );
}

export function ExternalPanel({ url }: { url: string }) {
  const [copied, setCopied] = useState(false);
  useEffect(() => {
    if (!copied) return;
    const timer = setTimeout(() => setCopied(false), 1200);
    return () => clearTimeout(timer);
  }, [copied]);
  return (
    <div className="ow-webapp__external" data-testid="webapp-external">
      <h3>This app blocks embedding due to its security policy.</h3>
      <p>The website sent browser security headers that prevent rendering inside this workspace window.</p>
      <code>{url}</code>
      <div className="ow-webapp__actions">
        <button type="button" onClick={() => window.open(url, '_blank', 'noopener,noreferrer')}>
          Open in new tab
        </button>
        <button type="button" onClick={() => window.open(url, '_blank', 'popup,width=1280,height=800,toolbar=no,menubar=no,noopener,noreferrer')}>
          Open in popup window
        </button>
        <button
          type="button"
          onClick={() =>
            void navigator.clipboard?.writeText(url).then(
              () => setCopied(true),
              () => {},
            )
          }
        >
          {copied ? 'URL copied' : 'Copy URL'}
        </button>
      </div>
    </div>
  );
}
