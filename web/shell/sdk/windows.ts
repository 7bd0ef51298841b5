// Windows for apps: open or focus an app, list the windows, and manage one.
import { useWindowStore } from '../windows/windowStore';
import { check } from './permissions';

export interface SdkWindow {
  id: number;
  appId: string;
  title: string;
  minimized: boolean;
  maximized: boolean;
}

function shape(w: SdkWindow): SdkWindow {
  return { id: w.id, appId: w.appId, title: w.title, minimized: w.minimized, maximized: w.maximized };
}

function all(): SdkWindow[] {
  return useWindowStore.getState().windows.map(shape);
}

async function openApp(targetAppId: string, appId: string): Promise<SdkWindow | null> {
  await check(appId, 'windows.open');
  useWindowStore.getState().openApp(targetAppId);
  const top = useWindowStore
    .getState()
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
    useWindowStore.getState()[operation](windowId);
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
