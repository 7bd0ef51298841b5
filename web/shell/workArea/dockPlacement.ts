// Where the dock sits and how big its icons are: the one owner of the two
// settings that shape the work area, read by the window manager and the dock
// alike. Every change is stored at once; storage failures are ignored.
import { create } from 'zustand';
import { readString, STORAGE_KEYS, writeString } from '../storage';
import { workAreaInsets, type DockPosition, type Insets } from './workArea';

export const DEFAULT_DOCK_POSITION: DockPosition = 'bottom';
export const DEFAULT_DOCK_ICON_SIZE = 48;

export function parsePosition(raw: string | null): DockPosition {
  return raw === 'bottom' || raw === 'top' || raw === 'left' || raw === 'right' ? raw : DEFAULT_DOCK_POSITION;
}

/** A decimal integer from 32 to 64, else the default. */
export function parseIconSize(raw: string | null): number {
  if (raw === null || !/^\s*-?\d+\s*$/.test(raw)) return DEFAULT_DOCK_ICON_SIZE;
  const n = Number.parseInt(raw, 10);
  return n >= 32 && n <= 64 ? n : DEFAULT_DOCK_ICON_SIZE;
}

export interface DockPlacementState {
  position: DockPosition;
  iconSize: number;
  setPosition(position: DockPosition): void;
  /** Stored as given: only a stored value read at start is checked. */
  setIconSize(size: number): void;
}

export const useDockPlacement = create<DockPlacementState>((set) => ({
  position: parsePosition(readString(STORAGE_KEYS.dockPosition)),
  iconSize: parseIconSize(readString(STORAGE_KEYS.dockIconSize)),
  setPosition: (position) => {
    writeString(STORAGE_KEYS.dockPosition, position);
    set({ position });
  },
  setIconSize: (iconSize) => {
    writeString(STORAGE_KEYS.dockIconSize, String(iconSize));
    set({ iconSize });
  },
}));

/** The work area's insets as the dock leaves them now. */
export function currentInsets(): Insets {
  const { position, iconSize } = useDockPlacement.getState();
  return workAreaInsets(position, iconSize);
}

/** The work area's insets, followed as the dock moves or grows. */
export function useWorkAreaInsets(): Insets {
  const position = useDockPlacement((s) => s.position);
  const iconSize = useDockPlacement((s) => s.iconSize);
  return workAreaInsets(position, iconSize);
}
