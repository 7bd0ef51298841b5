// The desktop: wallpaper, top bar, windows, dock, launchpad, desktop icons,
// toasts and the lock screen. It also restores the saved windows, takes the
// files the operating system hands to the program, owns the keyboard
// shortcuts and switches to the one-window layout on narrow screens.
import { useEffect, useState, useSyncExternalStore, type CSSProperties, type MouseEvent as ReactMouseEvent } from 'react';
import { getApp, SERVER_ONLY_APP_IDS } from './apps/appRegistry';
import { openSettingsTab } from './apps/handover';
import type { RouteDeps } from './apps/fileRouting';
import { startFileDropListener, startLaunchFileWatcher } from './apps/launchFiles';
import { isLocalMode, isNativeShell } from './bridge';
import { DesktopIcons, useDesktopIconRequests } from './desktop/DesktopIcons';
import { DESKTOP_ICON_APPS, hasShortcut, requestDesktopIcon, useDesktopIcons } from './desktop/desktopIcons';
import { useDesktopUi } from './desktop/desktopUi';
import { Launchpad } from './desktop/Launchpad';
import { MobileBar } from './desktop/MobileBar';
import { AppMenu, TopBar } from './desktop/TopBar';
import { useShortcuts } from './desktop/useShortcuts';
import { Dock } from './dock/Dock';
import { LockScreen } from './lock/LockScreen';
import { useQuarantine } from './agent/quarantine';
import { useLockState } from './lockState';
import { startNotificationLog } from './notifications/notificationLog';
import { notifications } from './notifications/notifications';
import { Toasts } from './notifications/Toasts';
import { startPreferenceSync } from './preferences/preferenceSync';
import { useSession } from './session/sessionUser';
import { followOnlineState } from './session/shellStatus';
import { useTheme } from './theme/theme';
import { desktopBackground, fetchWallpaperPolicy, useWallpaper, useWallpaperPolicy } from './theme/wallpaper';
import { ContextMenuLayer, openContextMenu } from './ui/ContextMenu';
import { SNAP_PREVIEW } from './windows/windowEvents';
import { WindowFrame } from './windows/WindowFrame';
import { openApp, startWindowPersistence, useWindowStore } from './windows/windowStore';
import { useWorkAreaInsets } from './workArea/dockPlacement';
import { currentViewport, MOBILE_MAX_WIDTH, snapRect, type SnapSide } from './workArea/workArea';

/** Files the system hands over are read as the app that will show them; the SDK loads on the first. */
const routeDeps: RouteDeps = {
  readText: async (path) => (await import('./sdk/fs')).fs.readFile(path, 'text-editor'),
  // The user's associations are kept by the workspace server; in local mode the registry's defaults stand.
  associations: async () => (isLocalMode() ? {} : (await (await import('./server/files')).readFilePreferences()).fileAssociations),
};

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
  const insets = useWorkAreaInsets();
  useEffect(() => {
    const onPreview = (e: Event) => {
      const detail = (e as CustomEvent<unknown>).detail;
      setSide(detail === 'left' || detail === 'right' ? detail : null);
    };
    window.addEventListener(SNAP_PREVIEW, onPreview);
    return () => window.removeEventListener(SNAP_PREVIEW, onPreview);
  }, []);
  if (!side) return null;
  const r = snapRect(side, currentViewport(), insets);
  return (
    <div
      className="ow-snap-preview"
      data-testid="snap-preview"
      data-side={side}
      style={{ left: r.x + 4, top: r.y + 4, width: r.width - 8, height: r.height - 8 }}
    />
  );
}

/** The calendar's reminders as desktop notifications; the service loads after the first paint. */
function mountReminders(): () => void {
  let stop: (() => void) | null = null;
  let stopped = false;
  void import('./calendar').then(({ startReminders }) => {
    if (stopped) return;
    stop = startReminders((r) => void notifications.show({ title: r.title, body: r.body, variant: r.variant, target: r.target }, 'calendar').catch(() => undefined));
  });
  return () => {
    stopped = true;
    stop?.();
  };
}

function useWallpaperValue(): string {
  const isDark = useTheme((s) => s.isDark);
  const light = useWallpaper((s) => s.lightWallpaper);
  const dark = useWallpaper((s) => s.darkWallpaper);
  const policy = useWallpaperPolicy((s) => s.policy);
  return desktopBackground({ lightWallpaper: light, darkWallpaper: dark }, isDark, policy);
}

function desktopMenu(e: ReactMouseEvent): void {
  const icons = useDesktopIcons.getState();
  const hidden = isLocalMode() ? SERVER_ONLY_APP_IDS : [];
  const addable = DESKTOP_ICON_APPS.filter((id) => !hasShortcut(icons.icons, id) && !hidden.includes(id) && getApp(id));
  openContextMenu(e, [
    { label: 'Sort Icons', action: () => icons.sortIcons() },
    'divider',
    { label: 'Change Wallpaper', action: () => openSettingsTab('appearance', openApp) },
    'divider',
    {
      label: 'Add Shortcut',
      disabled: addable.length === 0,
      submenu: addable.map((id) => {
        const label = getApp(id)?.title ?? id;
        return { label, action: () => useDesktopIcons.getState().addShortcut(id, label) };
      }),
    },
  ]);
}

function usePreferenceSync(): void {
  const token = useSession((s) => s.token);
  useEffect(() => (token ? startPreferenceSync(token) : undefined), [token]);
}

export function Desktop() {
  const mobile = useMobileLayout();
  const windows = useWindowStore((s) => s.windows);
  const activeWorkspace = useWindowStore((s) => s.activeWorkspaceId);
  const launchpadOpen = useDesktopUi((s) => s.launchpadOpen);
  const appMenuOpen = useDesktopUi((s) => s.appMenuOpen);
  const locked = useLockState((s) => s.locked);
  const quarantined = useQuarantine((s) => s.active) && isNativeShell() && !isLocalMode();
  const wallpaper = useWallpaperValue();

  useShortcuts(mobile);
  useDesktopIconRequests();
  usePreferenceSync();

  useEffect(() => {
    // Read by the start-up measurements (browser tests and the real program).
    if (performance.getEntriesByName(DESKTOP_READY_MARK).length === 0) performance.mark(DESKTOP_READY_MARK);
    startNotificationLog();
    void fetchWallpaperPolicy();
    const stops = [startWindowPersistence(), startLaunchFileWatcher(openApp, routeDeps), startFileDropListener(openApp, routeDeps), followOnlineState(), mountReminders()];
    return () => stops.forEach((stop) => stop());
  }, []);

  const rootStyle = { '--ow-wallpaper': wallpaper } as CSSProperties;

  return (
    <>
      <div
        className={`ow-desktop${mobile ? ' ow-mobile-root' : ''}`}
        style={rootStyle}
        inert={locked || quarantined}
        aria-hidden={locked || quarantined || undefined}
        onClick={() => useDesktopUi.getState().closeAll()}
      >
        <div className="ow-desktop__background" data-testid="desktop-background" onContextMenu={mobile ? undefined : desktopMenu} />
        <TopBar mobile={mobile} />
        {appMenuOpen && <AppMenu />}
        {mobile ? <Launchpad variant="home" onClose={() => {}} /> : <DesktopIcons />}
        {!mobile && <SnapPreview />}
        {/* Windows of other desktops stay mounted (hidden) so their apps keep running. */}
        {windows.map((w) => (
          <WindowFrame key={w.id} window={w} mobile={mobile} shown={w.workspaceId === activeWorkspace} />
        ))}
        {mobile ? <MobileBar /> : <Dock onToggleLaunchpad={useDesktopUi.getState().toggleLaunchpad} onAddToDesktop={requestDesktopIcon} />}
        {!mobile && launchpadOpen && <Launchpad variant="overlay" onClose={() => useDesktopUi.getState().setLaunchpadOpen(false)} />}
        <Toasts />
        <ContextMenuLayer />
      </div>
      <LockScreen />
    </>
  );
}
