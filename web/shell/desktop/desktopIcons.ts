// Desktop shortcut icons: their stored list and the grid rules. Every change
// is written at once; a list that cannot be read shows no icons.
import { create } from 'zustand';
import { appsListedIn } from '../apps/appRegistry';
import { readJson, STORAGE_KEYS, writeJson } from '../storage';

export const ICON_GRID_WIDTH = 90;
export const ICON_GRID_HEIGHT = 80;
/** The first row sits below the top bar. */
export const ICON_MIN_Y = 36;
const SIDE_MARGIN = 16;
const SORT_TOP = 44;

export interface DesktopIcon {
  id: string;
  label: string;
  type: 'app-shortcut' | 'folder';
  appId?: string;
  path?: string;
  x: number;
  y: number;
}

/** Apps whose shortcuts have an icon of their own; the rest show a folder. */
export const DESKTOP_ICON_APPS: readonly string[] = appsListedIn('desktopIcon');

function isIcon(v: unknown): v is DesktopIcon {
  if (typeof v !== 'object' || v === null) return false;
  const r = v as Record<string, unknown>;
  return (
    typeof r.id === 'string' &&
    typeof r.label === 'string' &&
    (r.type === 'app-shortcut' || r.type === 'folder') &&
    (r.appId === undefined || typeof r.appId === 'string') &&
    (r.path === undefined || typeof r.path === 'string') &&
    typeof r.x === 'number' && Number.isFinite(r.x) &&
    typeof r.y === 'number' && Number.isFinite(r.y)
  );
}

/** The stored list; records of another shape are left out. */
export function parseIcons(value: unknown): DesktopIcon[] {
  return Array.isArray(value) ? value.filter(isIcon) : [];
}

export function snapToGrid(x: number, y: number): { x: number; y: number } {
  return {
    x: Math.round(x / ICON_GRID_WIDTH) * ICON_GRID_WIDTH,
    y: Math.max(ICON_MIN_Y, Math.round(y / ICON_GRID_HEIGHT) * ICON_GRID_HEIGHT),
  };
}

export function hasShortcut(icons: readonly DesktopIcon[], appId: string): boolean {
  return icons.some((i) => i.type === 'app-shortcut' && i.appId === appId);
}

/** A new shortcut in the right-hand column, one row below the lowest icon. */
export function withShortcut(icons: readonly DesktopIcon[], appId: string, label: string, viewportWidth: number, now: number): DesktopIcon[] {
  const lowest = icons.reduce((max, i) => Math.max(max, i.y), 0);
  return [
    ...icons,
    {
      id: `dt-${appId}-${now}`,
      label,
      type: 'app-shortcut',
      appId,
      x: viewportWidth - ICON_GRID_WIDTH - SIDE_MARGIN,
      y: lowest + ICON_GRID_HEIGHT,
    },
  ];
}

/** One column at the right, in list order. */
export function sortedIcons(icons: readonly DesktopIcon[], viewportWidth: number): DesktopIcon[] {
  return icons.map((icon, i) => ({ ...icon, x: viewportWidth - ICON_GRID_WIDTH - SIDE_MARGIN, y: SORT_TOP + ICON_GRID_HEIGHT * i }));
}

/** A non-blank trimmed label, or null when the edit is to be dropped. */
export function committedLabel(text: string): string | null {
  const t = text.trim();
  return t ? t : null;
}

interface DesktopIconsState {
  icons: DesktopIcon[];
  setIcons(icons: DesktopIcon[]): void;
  /** Returns false when the app already has a shortcut. */
  addShortcut(appId: string, label: string): boolean;
  moveIcon(id: string, x: number, y: number): void;
  renameIcon(id: string, label: string): void;
  removeIcon(id: string): void;
  sortIcons(): void;
}

function viewportWidth(): number {
  return typeof window !== 'undefined' && window.innerWidth ? window.innerWidth : 1280;
}

export const useDesktopIcons = create<DesktopIconsState>((set, get) => {
  const save = (icons: DesktopIcon[]) => {
    set({ icons });
    writeJson(STORAGE_KEYS.desktopIcons, icons);
  };
  return {
    icons: parseIcons(readJson<unknown>(STORAGE_KEYS.desktopIcons, [])),
    setIcons: save,
    addShortcut: (appId, label) => {
      if (hasShortcut(get().icons, appId)) return false;
      save(withShortcut(get().icons, appId, label, viewportWidth(), Date.now()));
      return true;
    },
    moveIcon: (id, x, y) => save(get().icons.map((i) => (i.id === id ? { ...i, ...snapToGrid(x, y) } : i))),
    renameIcon: (id, label) => {
      const committed = committedLabel(label);
      if (committed !== null) save(get().icons.map((i) => (i.id === id ? { ...i, label: committed } : i)));
    },
    removeIcon: (id) => save(get().icons.filter((i) => i.id !== id)),
    sortIcons: () => save(sortedIcons(get().icons, viewportWidth())),
  };
});

export const ADD_DESKTOP_ICON_EVENT = 'orlinde:add-desktop-icon';

export interface AddDesktopIconDetail {
  appId: string;
  label: string;
}

export function requestDesktopIcon(appId: string, label: string): void {
  window.dispatchEvent(new CustomEvent<AddDesktopIconDetail>(ADD_DESKTOP_ICON_EVENT, { detail: { appId, label } }));
}
