// Whether the screen is locked. Only the page's memory holds it: a reload ends the lock.
import { create } from 'zustand';

interface LockState {
  locked: boolean;
  lock(): void;
  unlock(): void;
}

export const useLockState = create<LockState>((set) => ({
  locked: false,
  lock: () => set({ locked: true }),
  unlock: () => set({ locked: false }),
}));
