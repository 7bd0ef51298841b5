// Files that the operating system gives the program: named on its command
// line (taken from the shell one at a time) or dropped on its window.
import { isNativeShell, listen, type UnlistenFn } from '../bridge';
import { invoke } from '../bridge/invoke';
import { readString, STORAGE_KEYS } from '../storage';
import { normalizeDropPaths, routeLocalPath, type RouteDeps } from './fileRouting';

export const LAUNCH_POLL_INTERVAL_MS = 1000;
export const FILE_DROP_EVENT = 'orlinde://drag-drop';

type OpenApp = (appId: string) => void;

/**
 * Takes the next launch path now and then every second. The same path twice in
 * a row is opened once; a path handed over again after another one reopens.
 */
export function startLaunchFileWatcher(openApp: OpenApp, deps: RouteDeps): () => void {
  if (!isNativeShell()) return () => {};
  let stopped = false;
  let timer: ReturnType<typeof setTimeout> | undefined;
  let lastTaken: string | null = null;

  const tick = async () => {
    let taken: unknown;
    try {
      taken = await invoke('native_take_pending_open_path');
    } catch {
      taken = null; // a failed call is no path
    }
    if (stopped) return;
    const path = typeof taken === 'string' ? taken.trim() : '';
    if (path && path !== lastTaken) {
      lastTaken = path;
      const appId = await routeLocalPath(path, deps);
      if (appId && !stopped) openApp(appId);
    }
    if (!stopped) timer = setTimeout(() => void tick(), LAUNCH_POLL_INTERVAL_MS);
  };
  void tick();
  return () => {
    stopped = true;
    if (timer !== undefined) clearTimeout(timer);
  };
}

/** The user's switch, unless the device policy forbids drops. */
export function osFileDropAllowed(): boolean {
  return (
    readString(STORAGE_KEYS.osFileDropEnabled) === 'true' &&
    readString(STORAGE_KEYS.managedOsFileDropAllowed) !== 'false'
  );
}

/** Opens the first dropped path that some app takes; the rest are ignored. */
export async function openDroppedPaths(payload: unknown, openApp: OpenApp, deps: RouteDeps): Promise<string | undefined> {
  if (!osFileDropAllowed()) return undefined;
  for (const path of normalizeDropPaths(payload)) {
    const appId = await routeLocalPath(path, deps);
    if (appId) {
      openApp(appId);
      return appId;
    }
  }
  return undefined;
}

export function startFileDropListener(openApp: OpenApp, deps: RouteDeps): () => void {
  if (!isNativeShell()) return () => {};
  let stopped = false;
  let unlisten: UnlistenFn | undefined;
  listen(FILE_DROP_EVENT, (payload) => void openDroppedPaths(payload, openApp, deps)).then(
    (fn) => {
      if (stopped) fn();
      else unlisten = fn;
    },
    () => {
      // Without the event there is nothing to drop on; the desktop works on.
    },
  );
  return () => {
    stopped = true;
    unlisten?.();
  };
}
