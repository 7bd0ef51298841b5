// Light or dark: read from storage when the page starts, applied to the root
// element at once, and followed when another tab changes it.
import { create } from 'zustand';
import { announceStorageChange, readString, STORAGE_KEYS, writeBool } from '../storage';

/** Only the two stored texts count; anything else is the light default. */
export function parseDarkMode(raw: string | null): boolean {
  return raw === 'true';
}

export function applyTheme(dark: boolean): void {
  if (typeof document === 'undefined') return;
  if (dark) document.documentElement.setAttribute('data-theme', 'dark');
  else document.documentElement.removeAttribute('data-theme');
}

interface ThemeState {
  isDark: boolean;
  toggle(): void;
  /** Store and apply a value that came from elsewhere (the server's preferences). */
  setDark(dark: boolean): void;
}

export const useTheme = create<ThemeState>((set, get) => ({
  isDark: parseDarkMode(readString(STORAGE_KEYS.darkMode)),
  toggle: () => {
    const isDark = !get().isDark;
    set({ isDark });
    applyTheme(isDark);
    writeBool(STORAGE_KEYS.darkMode, isDark);
    announceStorageChange(STORAGE_KEYS.darkMode);
  },
  setDark: (isDark) => {
    writeBool(STORAGE_KEYS.darkMode, isDark);
    set({ isDark });
    applyTheme(isDark);
  },
}));

let following = false;

/** Applies the stored theme and follows changes to the key from other tabs. */
export function startTheme(): void {
  applyTheme(useTheme.getState().isDark);
  if (following || typeof window === 'undefined') return;
  following = true;
  window.addEventListener('storage', (e) => {
    if (e.key !== STORAGE_KEYS.darkMode) return;
    const isDark = parseDarkMode(e.newValue);
    if (isDark !== useTheme.getState().isDark) {
      useTheme.setState({ isDark });
      applyTheme(isDark);
    }
  });
}
