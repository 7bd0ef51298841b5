// Where the dock sits and how big its icons are: all the window manager needs
// of the dock to know the work area. The dock itself owns the settings.
import { create } from 'zustand';
import { readString, STORAGE_KEYS } from './storage';
import type { DockPosition } from './windows/workArea';

export const DEFAULT_DOCK_ICON_SIZE = 48;

interface DockLayoutState {
  position: DockPosition;
  iconSize: number;
  setPosition(position: DockPosition): void;
  setIconSize(size: number): void;
}

function storedPosition(): DockPosition {
  const v = readString(STORAGE_KEYS.dockPosition);
  return v === 'top' || v === 'left' || v === 'right' || v === 'bottom' ? v : 'bottom';
}

function storedIconSize(): number {
  const raw = readString(STORAGE_KEYS.dockIconSize);
  const n = raw === null ? NaN : Number(raw);
  return Number.isFinite(n) && n >= 32 && n <= 64 ? n : DEFAULT_DOCK_ICON_SIZE;
}

export const useDockLayout = create<DockLayoutState>((set) => ({
  position: storedPosition(),
  iconSize: storedIconSize(),
  setPosition: (position) => set({ position }),
  setIconSize: (iconSize) => set({ iconSize }),
}));
