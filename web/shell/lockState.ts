// Whether the screen is locked. The flag is kept in storage so that reloading
// the page (or restarting the program) does not get past the lock.
import { create } from 'zustand';
import { readString, removeKey, STORAGE_KEYS, writeString } from './storage';

interface LockState {
  locked: boolean;
  lock(): void;
  unlock(): void;
}

export const useLockState = create<LockState>((set) => ({
  locked: readString(STORAGE_KEYS.lockState) === 'locked',
  lock: () => {
    writeString(STORAGE_KEYS.lockState, 'locked');
    set({ locked: true });
  },
  unlock: () => {
    removeKey(STORAGE_KEYS.lockState);
    set({ locked: false });
  },
}));
