// Open-or-closed state of the desktop's own popovers; never saved.
import { create } from 'zustand';

interface DesktopUiState {
  launchpadOpen: boolean;
  appMenuOpen: boolean;
  setLaunchpadOpen(open: boolean): void;
  toggleLaunchpad(): void;
  setAppMenuOpen(open: boolean): void;
  closeAll(): void;
}

// The launchpad and the app menu never show together.
export const useDesktopUi = create<DesktopUiState>((set, get) => ({
  launchpadOpen: false,
  appMenuOpen: false,
  setLaunchpadOpen: (open) => set(open ? { launchpadOpen: true, appMenuOpen: false } : { launchpadOpen: false }),
  toggleLaunchpad: () => get().setLaunchpadOpen(!get().launchpadOpen),
  setAppMenuOpen: (open) => set(open ? { appMenuOpen: true, launchpadOpen: false } : { appMenuOpen: false }),
  closeAll: () => set({ launchpadOpen: false, appMenuOpen: false }),
}));
