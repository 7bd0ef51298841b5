// The desktop: a top bar with a launcher and the desktop switcher, the windows
// of the shown desktop and the snap preview. It also restores the saved
// windows and takes the files the operating system hands to the program.
import { useEffect, useState, useSyncExternalStore } from 'react';
import { listApps, useInstalledApps } from './apps/appRegistry';
import { startFileDropListener, startLaunchFileWatcher } from './apps/launchFiles';
import { useDockLayout } from './dockLayout';
import { SNAP_PREVIEW } from './windows/windowEvents';
import { WindowFrame } from './windows/WindowFrame';
import { MAX_WORKSPACES } from './windows/windowModel';
import { openApp, startWindowPersistence, useWindowStore } from './windows/windowStore';
import { currentViewport, MOBILE_MAX_WIDTH, snapRect, workAreaInsets, type SnapSide } from './windows/workArea';

export const DESKTOP_READY_MARK = 'ow-desktop-interactive';

const MOBILE_QUERY = `(max-width: ${MOBILE_MAX_WIDTH}px)`;

function subscribeMobile(onChange: () => void): () => void {
  const query = window.matchMedia?.(MOBILE_QUERY);
  query?.addEventListener('change', onChange);
  return () => query?.removeEventListener('change', onChange);
}

function useMobileLayout(): boolean {
  return useSyncExternalStore(subscribeMobile, () => window.matchMedia?.(MOBILE_QUERY).matches ?? false);
}

function SnapPreview() {
  const [side, setSide] = useState<SnapSide | null>(null);
  const dock = useDockLayout();
  useEffect(() => {
    const onPreview = (e: Event) => {
      const detail = (e as CustomEvent<unknown>).detail;
      setSide(detail === 'left' || detail === 'right' ? detail : null);
    };
    window.addEventListener(SNAP_PREVIEW, onPreview);
    return () => window.removeEventListener(SNAP_PREVIEW, onPreview);
  }, []);
  if (!side) return null;
  const r = snapRect(side, currentViewport(), workAreaInsets(dock.position, dock.iconSize));
  return (
    <div
      className="ow-snap-preview"
      data-testid="snap-preview"
      data-side={side}
      style={{ left: r.x + 4, top: r.y + 4, width: r.width - 8, height: r.height - 8 }}
    />
  );
}

function Launcher({ onClose }: { onClose: () => void }) {
  useInstalledApps((s) => s.installed);
  useWindowStore((s) => s.blockedAppIds);
  useWindowStore((s) => s.deploymentHiddenAppIds);
  const blocked = useWindowStore.getState().getEffectiveBlockedAppIds();
  const apps = listApps().filter((a) => !blocked.includes(a.id));
  return (
    <nav className="ow-launcher" aria-label="Apps" onClick={(e) => e.stopPropagation()}>
      {apps.map((app) => (
        <button
          key={app.id}
          type="button"
          className="ow-launcher__app"
          data-testid={`launch-${app.id}`}
          onClick={() => {
            openApp(app.id);
            onClose();
          }}
        >
          {app.title}
        </button>
      ))}
    </nav>
  );
}

function DesktopSwitcher() {
  const count = useWindowStore((s) => s.workspaceCount);
  const active = useWindowStore((s) => s.activeWorkspaceId);
  const { switchWorkspace, removeWorkspace, addWorkspace } = useWindowStore.getState();
  return (
    <div className="ow-desktops">
      {Array.from({ length: count }, (_, i) => i + 1).map((n) => (
        <button
          key={n}
          type="button"
          className={`ow-desktops__dot${n === active ? ' ow-desktops__dot--active' : ''}`}
          title={`Desktop ${n}`}
          aria-label={`Desktop ${n}`}
          aria-pressed={n === active}
          onClick={() => switchWorkspace(n)}
          onContextMenu={(e) => {
            e.preventDefault();
            if (count > 1) removeWorkspace(n);
          }}
        />
      ))}
      {count < MAX_WORKSPACES && (
        <button type="button" className="ow-desktops__add" title="Add workspace" aria-label="Add workspace" onClick={addWorkspace}>
          +
        </button>
      )}
    </div>
  );
}

export function Desktop() {
  const mobile = useMobileLayout();
  const windows = useWindowStore((s) => s.windows);
  const activeWorkspace = useWindowStore((s) => s.activeWorkspaceId);
  const activeTitle = useWindowStore((s) => s.windows.find((w) => w.id === s.activeWindowId)?.title ?? null);
  const [launcherOpen, setLauncherOpen] = useState(false);

  useEffect(() => {
    // Read by the start-up measurements (browser tests and the real program).
    if (performance.getEntriesByName(DESKTOP_READY_MARK).length === 0) performance.mark(DESKTOP_READY_MARK);
    const stops = [startWindowPersistence(), startLaunchFileWatcher(openApp), startFileDropListener(openApp)];
    return () => stops.forEach((stop) => stop());
  }, []);

  return (
    <div className={`ow-desktop${mobile ? ' ow-mobile-root' : ''}`} onClick={() => setLauncherOpen(false)}>
      <header className="ow-topbar">
        <button
          type="button"
          className="ow-topbar__apps"
          aria-expanded={launcherOpen}
          data-testid="launcher-toggle"
          onClick={(e) => {
            e.stopPropagation();
            setLauncherOpen((open) => !open);
          }}
        >
          Apps
        </button>
        <span className="ow-topbar__product" data-testid="product-name">
          Orlinde Razadozaz
        </span>
        {activeTitle !== null && <span className="ow-topbar__title" data-testid="active-title">{activeTitle}</span>}
        {!mobile && <DesktopSwitcher />}
      </header>
      {launcherOpen && <Launcher onClose={() => setLauncherOpen(false)} />}
      {!mobile && <SnapPreview />}
      {/* Windows of other desktops stay mounted (hidden) so their apps keep running. */}
      {windows.map((w) => (
        <WindowFrame key={w.id} window={w} mobile={mobile} shown={w.workspaceId === activeWorkspace} />
      ))}
    </div>
  );
}
