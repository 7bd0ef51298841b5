// The window store: every open app window of the page, observed by the desktop.
import { create } from 'zustand';
import { isLocalMode, isNativeShell } from '../bridge';
import { getApp, SERVER_ONLY_APP_IDS } from '../apps/appRegistry';
import { provideWindowManager } from '../sdk/windows';
import { onSignOut } from '../session/sessionUser';
import { readJson, STORAGE_KEYS, writeJson } from '../storage';
import * as model from './windowModel';
import { currentInsets } from '../workArea/dockPlacement';
import { currentViewport, type SnapSide } from '../workArea/workArea';

export type { WindowRecord, WindowState } from './windowModel';

export interface WindowOperations {
  openApp(appId: string): void;
  focusWindow(id: number): void;
  /** No window active: the narrow layout's home screen shows. */
  clearActiveWindow(): void;
  closeWindow(id: number): void;
  minimizeWindow(id: number): void;
  maximizeWindow(id: number): void;
  snapWindow(id: number, side: SnapSide | null | undefined): void;
  unsnap(id: number): void;
  updatePosition(id: number, x: number, y: number): void;
  updateSize(id: number, width: number, height: number): void;
  updateTitle(id: number, title: string): void;
  switchWorkspace(n: number): void;
  addWorkspace(): void;
  removeWorkspace(n: number): void;
  moveWindowToWorkspace(id: number, n: number): void;
  setBlockedApps(ids: readonly string[]): void;
  setDeploymentHiddenAppIds(ids: readonly string[]): void;
  replaceDesktopState(saved: unknown): void;
  resetDesktopState(): void;
  isAppBlocked(appId: string): boolean;
  getEffectiveBlockedAppIds(): string[];
}

export type WindowStore = model.WindowState & WindowOperations;

export function windowEnv(): model.WindowEnv {
  return {
    viewport: currentViewport(),
    insets: currentInsets(),
    appInfo: (appId) => getApp(appId),
    modeBlockedAppIds: isLocalMode() ? SERVER_ONLY_APP_IDS : [],
  };
}

function installedEmbedPolicy(appId: string): 'iframe' | 'external' | undefined {
  const list = readJson<unknown>(STORAGE_KEYS.installedPwas, []);
  if (!Array.isArray(list)) return undefined;
  const record = list.find((r) => typeof r === 'object' && r !== null && (r as { id?: unknown }).id === appId) as
    | { embedPolicy?: unknown }
    | undefined;
  if (!record) return undefined;
  const p = record.embedPolicy;
  return p === 'external' || p === 'adapter' || p === 'newtab' || p === 'popup' ? 'external' : 'iframe';
}

/** An installed web app that refuses to be embedded opens in a browser tab instead. */
function openedOutside(appId: string): boolean {
  const app = getApp(appId);
  if (!app?.isPwa || isNativeShell() || !app.startUrl) return false;
  if ((installedEmbedPolicy(appId) ?? app.embedPolicy) !== 'external') return false;
  window.open(app.startUrl, '_blank', 'noopener,noreferrer');
  return true;
}

export const useWindowStore = create<WindowStore>((set, get) => {
  const apply = (change: (s: model.WindowState) => model.WindowState) =>
    set((s) => {
      const next = change(s);
      return next === s ? s : next;
    });
  return {
    ...model.initialWindowState(),
    openApp: (appId) => {
      const env = windowEnv();
      if (!env.appInfo(appId) || model.isAppBlocked(get(), env, appId)) return;
      if (openedOutside(appId)) return;
      apply((s) => model.openApp(s, env, appId));
    },
    focusWindow: (id) => apply((s) => model.focusWindow(s, id)),
    clearActiveWindow: () => apply((s) => (s.activeWindowId === null ? s : { ...s, activeWindowId: null })),
    closeWindow: (id) => apply((s) => model.closeWindow(s, id)),
    minimizeWindow: (id) => apply((s) => model.minimizeWindow(s, id)),
    maximizeWindow: (id) => apply((s) => model.maximizeWindow(s, id)),
    snapWindow: (id, side) => apply((s) => model.snapWindow(s, windowEnv(), id, side)),
    unsnap: (id) => apply((s) => model.unsnap(s, id)),
    updatePosition: (id, x, y) => apply((s) => model.updatePosition(s, id, x, y)),
    updateSize: (id, width, height) => apply((s) => model.updateSize(s, id, width, height)),
    updateTitle: (id, title) => apply((s) => model.updateTitle(s, id, title)),
    switchWorkspace: (n) => apply((s) => model.switchWorkspace(s, n)),
    addWorkspace: () => apply((s) => model.addWorkspace(s)),
    removeWorkspace: (n) => apply((s) => model.removeWorkspace(s, n)),
    moveWindowToWorkspace: (id, n) => apply((s) => model.moveWindowToWorkspace(s, id, n)),
    setBlockedApps: (ids) => apply((s) => model.setBlockedApps(s, ids)),
    setDeploymentHiddenAppIds: (ids) => apply((s) => model.setDeploymentHiddenAppIds(s, ids)),
    replaceDesktopState: (saved) => apply((s) => model.replaceDesktopState(s, windowEnv(), saved)),
    resetDesktopState: () => set(model.resetDesktopState()),
    isAppBlocked: (appId) => model.isAppBlocked(get(), windowEnv(), appId),
    getEffectiveBlockedAppIds: () => model.effectiveBlockedAppIds(get(), windowEnv()),
  };
});

// The SDK and the session sit below the window manager: it hands the SDK its
// operations, and answers a sign-out by clearing the desktop.
provideWindowManager(() => useWindowStore.getState());
onSignOut(() => useWindowStore.getState().resetDesktopState());

/** Opens or brings forward an app's window; the one entry point apps use. */
export function openApp(appId: string): void {
  useWindowStore.getState().openApp(appId);
}

let persisting = false;

/**
 * Brings back the saved desktop (only into an empty store), then saves every
 * change. Gestures change the store once when they end, so a drag is one write.
 */
export function startWindowPersistence(): () => void {
  if (persisting) return () => {};
  persisting = true;
  const store = useWindowStore;
  if (store.getState().windows.length === 0) {
    const saved = readJson<unknown>(STORAGE_KEYS.windowState, null);
    const windows = typeof saved === 'object' && saved !== null ? (saved as { windows?: unknown }).windows : undefined;
    if (Array.isArray(windows) && windows.length > 0) store.getState().replaceDesktopState(saved);
  }
  // Changes made together (unsnap then move, on one release) are saved together.
  let scheduled = false;
  const unsubscribe = store.subscribe((state, previous) => {
    if (state.windows === previous.windows && state.activeWindowId === previous.activeWindowId) return;
    if (scheduled) return;
    scheduled = true;
    queueMicrotask(() => {
      scheduled = false;
      if (persisting) writeJson(STORAGE_KEYS.windowState, model.savedForm(store.getState()));
    });
  });
  return () => {
    unsubscribe();
    persisting = false;
  };
}
