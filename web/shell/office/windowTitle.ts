// The title of a document app's window: "<name> — <App>", with "● " in front
// while there are unsaved changes.
import { useEffect } from 'react';
import { useWindowStore } from '../windows/windowStore';

export function documentWindowTitle(name: string, appTitle: string, changed: boolean): string {
  return `${changed ? '● ' : ''}${name} — ${appTitle}`;
}

/** Keeps the window's title as given. */
export function useWindowTitle(windowId: number, title: string): void {
  useEffect(() => {
    useWindowStore.getState().updateTitle(windowId, title);
  }, [windowId, title]);
}
