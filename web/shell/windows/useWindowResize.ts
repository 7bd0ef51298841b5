// Resizing a window by its bottom-right handle: the frame is sized directly
// (once per animation frame) and the store learns the size on release.
import { useRef, type RefObject } from 'react';
import { usePointerDrag, type DragTravel } from '../ui/usePointerDrag';
import { announceLayoutChanged } from './windowEvents';
import { MIN_WINDOW_HEIGHT, MIN_WINDOW_WIDTH } from './windowModel';
import { useWindowStore, type WindowRecord } from './windowStore';

interface Size {
  width: number;
  height: number;
}

function sizeAfter(origin: Size, travel: DragTravel): Size {
  return {
    width: Math.max(MIN_WINDOW_WIDTH, origin.width + travel.dx),
    height: Math.max(MIN_WINDOW_HEIGHT, origin.height + travel.dy),
  };
}

export function useWindowResize(record: WindowRecord, frameRef: RefObject<HTMLElement | null>) {
  const recordRef = useRef(record);
  recordRef.current = record;

  // The frame's size is also React's inline style: leave it at the value
  // React is about to render, never empty.
  const paint = (size: Size) => {
    const el = frameRef.current;
    if (!el) return;
    el.style.width = `${size.width}px`;
    el.style.height = `${size.height}px`;
  };

  return usePointerDrag<Size>({
    start: (e) => {
      e.stopPropagation();
      const w = recordRef.current;
      const store = useWindowStore.getState();
      if (store.activeWindowId !== w.id) store.focusWindow(w.id);
      return { width: w.width, height: w.height };
    },
    move: (origin, travel) => {
      paint(sizeAfter(origin, travel));
      announceLayoutChanged(recordRef.current.id);
    },
    end: (origin, travel) => {
      const size = sizeAfter(origin, travel);
      paint(size);
      if (size.width === origin.width && size.height === origin.height) return;
      useWindowStore.getState().updateSize(recordRef.current.id, size.width, size.height);
      announceLayoutChanged(recordRef.current.id);
    },
    cancel: (origin) => paint(origin),
  });
}
