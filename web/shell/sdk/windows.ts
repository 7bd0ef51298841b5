// Windows for apps: open or focus an app, list the windows, and manage one.
// The window manager sits above the SDK and hands it its operations as it
// starts, so the SDK never reaches up into the desktop.
import { check } from './permissions';

export interface SdkWindow {
  id: number;
  appId: string;
  title: string;
  minimized: boolean;
  maximized: boolean;
}

/** What the SDK asks of the window manager. */
export interface WindowManager {
  windows: ReadonlyArray<SdkWindow & { zIndex: number }>;
  openApp(appId: string): void;
  focusWindow(windowId: number): void;
  closeWindow(windowId: number): void;
  minimizeWindow(windowId: number): void;
  maximizeWindow(windowId: number): void;
}

let windowManager: (() => WindowManager) | null = null;

/** Called by the window manager as it starts: its current state and operations, read at each call. */
export function provideWindowManager(current: () => WindowManager): void {
  windowManager = current;
}

function manager(): WindowManager {
  if (!windowManager) throw new Error('The window manager has not started.');
  return windowManager();
}

function shape(w: SdkWindow): SdkWindow {
  return { id: w.id, appId: w.appId, title: w.title, minimized: w.minimized, maximized: w.maximized };
}

function all(): SdkWindow[] {
  return manager().windows.map(shape);
}

async function openApp(targetAppId: string, appId: string): Promise<SdkWindow | null> {
  await check(appId, 'windows.open');
  manager().openApp(targetAppId);
  const top = manager()
    .windows.filter((w) => w.appId === targetAppId)
    .sort((a, b) => b.zIndex - a.zIndex)[0];
  return top ? shape(top) : null;
}

async function list(appId: string): Promise<SdkWindow[]> {
  await check(appId, 'windows.list');
  return all();
}

function manage(operation: 'focusWindow' | 'closeWindow' | 'minimizeWindow' | 'maximizeWindow') {
  return async (windowId: number, appId: string): Promise<void> => {
    await check(appId, 'windows.manage');
    manager()[operation](windowId);
  };
}

export const windows = {
  openApp,
  list,
  focus: manage('focusWindow'),
  close: manage('closeWindow'),
  minimize: manage('minimizeWindow'),
  maximize: manage('maximizeWindow'),
};
