// An app names its window (a document's name, a dirty mark) through the frame
// that shows it, without reaching into the window manager.
import { createContext, useContext, useEffect } from 'react';

/** Given by the window frame to the app view inside it. */
export const WindowTitleContext = createContext<((title: string) => void) | null>(null);

/** Keeps the window's title at `title` while the view is shown. */
export function useWindowTitle(title: string): void {
  const setTitle = useContext(WindowTitleContext);
  useEffect(() => {
    setTitle?.(title);
  }, [setTitle, title]);
}
