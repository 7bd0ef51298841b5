// The dock's pinned apps and the web apps the user removed from it (its edge
// and icon size shape the work area and live with it). Every operation stores
// at once; storage failures are ignored.
import { create } from 'zustand';
import { readJson, STORAGE_KEYS, writeJson } from '../storage';
import { DEFAULT_DOCK_APPS, loadDockApps, reorder, stringList } from './dockModel';

export interface DockState {
  dockApps: string[];
  hiddenApps: string[];
  seenDefaults: string[];
  setDockApps(list: string[]): void;
  addToDock(appId: string): void;
  removeFromDock(appId: string): void;
  reorderDock(from: number, to: number): void;
  resetDock(): void;
}

function initial(): Pick<DockState, 'dockApps' | 'hiddenApps' | 'seenDefaults'> {
  const loaded = loadDockApps(readJson<unknown>(STORAGE_KEYS.dockApps, null), readJson<unknown>(STORAGE_KEYS.dockSeenDefaults, null));
  if (loaded.storeSeen) writeJson(STORAGE_KEYS.dockSeenDefaults, loaded.seen);
  if (loaded.storeApps) writeJson(STORAGE_KEYS.dockApps, loaded.dockApps);
  return {
    dockApps: loaded.dockApps,
    hiddenApps: stringList(readJson<unknown>(STORAGE_KEYS.dockHiddenApps, [])) ?? [],
    seenDefaults: loaded.seen,
  };
}

export const useDockStore = create<DockState>((set, get) => ({
  ...initial(),
  setDockApps: (list) => {
    const dockApps = [...list];
    writeJson(STORAGE_KEYS.dockApps, dockApps);
    set({ dockApps });
  },
  addToDock: (appId) => {
    const s = get();
    if (s.hiddenApps.includes(appId)) {
      const hiddenApps = s.hiddenApps.filter((id) => id !== appId);
      writeJson(STORAGE_KEYS.dockHiddenApps, hiddenApps);
      set({ hiddenApps });
    }
    if (!s.dockApps.includes(appId)) get().setDockApps([...s.dockApps, appId]);
  },
  removeFromDock: (appId) => {
    const s = get();
    const dockApps = s.dockApps.filter((id) => id !== appId);
    writeJson(STORAGE_KEYS.dockApps, dockApps);
    const seenDefaults = s.seenDefaults.includes(appId) ? s.seenDefaults : [...s.seenDefaults, appId];
    writeJson(STORAGE_KEYS.dockSeenDefaults, seenDefaults);
    const hiddenApps = s.hiddenApps.includes(appId) ? s.hiddenApps : [...s.hiddenApps, appId];
    if (hiddenApps !== s.hiddenApps) writeJson(STORAGE_KEYS.dockHiddenApps, hiddenApps);
    set({ dockApps, seenDefaults, hiddenApps });
  },
  reorderDock: (from, to) => {
    const next = reorder(get().dockApps, from, to);
    if (next) get().setDockApps(next);
  },
  resetDock: () => {
    const dockApps = [...DEFAULT_DOCK_APPS];
    writeJson(STORAGE_KEYS.dockApps, dockApps);
    writeJson(STORAGE_KEYS.dockHiddenApps, []);
    writeJson(STORAGE_KEYS.dockSeenDefaults, dockApps);
    set({ dockApps, hiddenApps: [], seenDefaults: [...dockApps] });
  },
}));
