// The user's look follows them between devices: the desktop settings are sent
// to the workspace server after each change (one request per burst of
// changes) and the server's copy is applied at sign-in. Every failure keeps
// the local values; the next change tries again.
import { acceptServerDockApps, stringList } from '../dock/dockModel';
import { useDockStore } from '../dock/dockStore';
import { readString, STORAGE_KEYS, WORKSPACE_KEY_PREFIX, writeBool } from '../storage';
import { useTheme } from '../theme/theme';
import { isSafeBackground, useWallpaper } from '../theme/wallpaper';
import { useDockPlacement } from '../workArea/dockPlacement';
import type { DockPosition } from '../workArea/workArea';

export const PREFERENCES_PATH = '/api/preferences';
export const SYNC_DELAY_MS = 1000;

export interface PreferenceSnapshot {
  darkMode?: boolean;
  wallpaperLight: string;
  wallpaperDark: string;
  dockPosition: DockPosition;
  dockIconSize: number;
  dockApps: string[];
  textEditorWordWrap?: boolean;
  textEditorAutoSave?: boolean;
}

function storedBool(key: string): boolean | undefined {
  const raw = readString(key);
  return raw === 'true' ? true : raw === 'false' ? false : undefined;
}

export function buildSnapshot(): PreferenceSnapshot {
  const wallpaper = useWallpaper.getState();
  const placement = useDockPlacement.getState();
  const snapshot: PreferenceSnapshot = {
    wallpaperLight: wallpaper.lightWallpaper,
    wallpaperDark: wallpaper.darkWallpaper,
    dockPosition: placement.position,
    dockIconSize: placement.iconSize,
    dockApps: [...useDockStore.getState().dockApps],
  };
  const dark = storedBool(STORAGE_KEYS.darkMode);
  const wrap = storedBool(STORAGE_KEYS.textEditorWordWrap);
  const autoSave = storedBool(STORAGE_KEYS.textEditorAutoSave);
  // Field order of the record; absent booleans are left out.
  return {
    ...(dark === undefined ? {} : { darkMode: dark }),
    ...snapshot,
    ...(wrap === undefined ? {} : { textEditorWordWrap: wrap }),
    ...(autoSave === undefined ? {} : { textEditorAutoSave: autoSave }),
  };
}

const isPosition = (v: unknown): v is DockPosition => v === 'bottom' || v === 'top' || v === 'left' || v === 'right';
const isIconSize = (v: unknown): v is number => typeof v === 'number' && Number.isInteger(v) && v >= 32 && v <= 64;

/** Applies what the server holds; values of the wrong form are left alone. */
export function applyServerPreferences(prefs: Record<string, unknown>): void {
  if (typeof prefs.darkMode === 'boolean') useTheme.getState().setDark(prefs.darkMode);
  const wallpaper = useWallpaper.getState();
  const light = isSafeBackground(prefs.wallpaperLight) && prefs.wallpaperLight !== wallpaper.lightWallpaper ? prefs.wallpaperLight : null;
  const dark = isSafeBackground(prefs.wallpaperDark) && prefs.wallpaperDark !== wallpaper.darkWallpaper ? prefs.wallpaperDark : null;
  if (light !== null || dark !== null) wallpaper.setWallpaperPair(light ?? wallpaper.lightWallpaper, dark ?? wallpaper.darkWallpaper);
  const placement = useDockPlacement.getState();
  if (isPosition(prefs.dockPosition) && prefs.dockPosition !== placement.position) placement.setPosition(prefs.dockPosition);
  if (isIconSize(prefs.dockIconSize) && prefs.dockIconSize !== placement.iconSize) placement.setIconSize(prefs.dockIconSize);
  const dock = useDockStore.getState();
  const apps = stringList(prefs.dockApps);
  if (apps && acceptServerDockApps(dock.dockApps, apps)) dock.setDockApps(apps);
  if (typeof prefs.textEditorWordWrap === 'boolean') writeBool(STORAGE_KEYS.textEditorWordWrap, prefs.textEditorWordWrap);
  if (typeof prefs.textEditorAutoSave === 'boolean') writeBool(STORAGE_KEYS.textEditorAutoSave, prefs.textEditorAutoSave);
}

async function getPreferences(token: string): Promise<Record<string, unknown>> {
  try {
    const response = await fetch(PREFERENCES_PATH, { headers: { authorization: `Bearer ${token}` } });
    if (!response.ok) return {};
    const body: unknown = await response.json();
    return typeof body === 'object' && body !== null && !Array.isArray(body) ? (body as Record<string, unknown>) : {};
  } catch {
    return {};
  }
}

async function putPreferences(token: string, snapshot: PreferenceSnapshot): Promise<void> {
  try {
    await fetch(PREFERENCES_PATH, {
      method: 'PUT',
      headers: { 'content-type': 'application/json', authorization: `Bearer ${token}` },
      body: JSON.stringify(snapshot),
    });
  } catch {
    // kept locally; the next change sends again
  }
}

/** Runs while the user is signed in with a token; the returned function stops it. */
export function startPreferenceSync(token: string): () => void {
  let stopped = false;
  let remembered: string | null = null;
  let timer: ReturnType<typeof setTimeout> | undefined;

  const flush = () => {
    timer = undefined;
    if (stopped || remembered === null) return;
    const snapshot = buildSnapshot();
    const text = JSON.stringify(snapshot);
    if (text === remembered) return;
    remembered = text;
    void putPreferences(token, snapshot);
  };
  const changed = () => {
    if (stopped) return;
    if (timer !== undefined) clearTimeout(timer);
    timer = setTimeout(flush, SYNC_DELAY_MS);
  };
  const onStorage = (e: StorageEvent) => {
    if (e.key?.startsWith(WORKSPACE_KEY_PREFIX)) changed();
  };

  const stops = [useWallpaper.subscribe(changed), useDockPlacement.subscribe(changed), useDockStore.subscribe(changed)];
  window.addEventListener('storage', onStorage);

  void (async () => {
    const server = await getPreferences(token);
    if (stopped) return;
    if (Object.keys(server).length > 0) applyServerPreferences(server);
    else await putPreferences(token, buildSnapshot());
    if (stopped) return;
    remembered = JSON.stringify(buildSnapshot());
    // Changes made while the server answered are sent now that the base is known.
    if (timer !== undefined) changed();
  })();

  return () => {
    stopped = true;
    if (timer !== undefined) clearTimeout(timer);
    stops.forEach((s) => s());
    window.removeEventListener('storage', onStorage);
  };
}
