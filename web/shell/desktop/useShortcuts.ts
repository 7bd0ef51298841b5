// The one keyboard listener of the page for the desktop's shortcuts.
import { useEffect } from 'react';
import { useLockState } from '../lockState';
import { useWindowStore } from '../windows/windowStore';
import { useDesktopUi } from './desktopUi';
import { focusKindOf, runShortcut, shortcutFor } from './shortcuts';

export function useShortcuts(mobile: boolean): void {
  useEffect(() => {
    // The window order of a Ctrl+Tab cycle, kept until Ctrl (or Meta) is let go.
    let cycle: number[] | null = null;
    const onKeyUp = (e: KeyboardEvent) => {
      if (!e.ctrlKey && !e.metaKey) cycle = null;
    };
    const onBlur = () => {
      cycle = null;
    };
    const onKey = (e: KeyboardEvent) => {
      const found = shortcutFor(e, focusKindOf(e.target), useLockState.getState().locked);
      if (!found) return;
      if (found.preventDefault) e.preventDefault();
      const store = useWindowStore.getState();
      runShortcut(found.action, {
        state: () => useWindowStore.getState(),
        closeWindow: store.closeWindow,
        minimizeWindow: store.minimizeWindow,
        openApp: store.openApp,
        focusWindow: store.focusWindow,
        switchWorkspace: store.switchWorkspace,
        moveWindowToWorkspace: store.moveWindowToWorkspace,
        // The narrow layout has no overlay: its launchpad is the home screen.
        toggleLaunchpad: () => {
          if (!mobile) useDesktopUi.getState().toggleLaunchpad();
        },
        heldCycle: () => cycle,
        holdCycle: (order) => {
          cycle = order;
        },
      });
    };
    window.addEventListener('keydown', onKey);
    window.addEventListener('keyup', onKeyUp);
    // A key let go while the page had no focus is never heard.
    window.addEventListener('blur', onBlur);
    return () => {
      window.removeEventListener('keydown', onKey);
      window.removeEventListener('keyup', onKeyUp);
      window.removeEventListener('blur', onBlur);
    };
  }, [mobile]);
}
