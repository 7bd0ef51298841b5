// Moving a window by its title bar. The frame follows the pointer directly
// (once per animation frame); the store learns the result once, on release.
import { useRef, type RefObject } from 'react';
import { usePointerDrag, type DragTravel } from '../ui/usePointerDrag';
import { currentViewport, TOP_BAR_HEIGHT, type SnapSide } from '../workArea/workArea';
import { announceLayoutChanged, announceSnapPreview } from './windowEvents';
import { clampDropPosition, snapZoneAt } from './windowModel';
import { useWindowStore, type WindowRecord } from './windowStore';

/** Pointer travel (either axis) before a press becomes a drag. */
export const DRAG_THRESHOLD = 3;

interface WindowDrag {
  originX: number;
  originY: number;
  zone: SnapSide | null;
}

/** The frame's offset from where it was pressed: its top never goes above the top bar. */
function offsetOf(drag: WindowDrag, travel: DragTravel): { x: number; y: number } {
  return { x: travel.dx, y: Math.max(TOP_BAR_HEIGHT, drag.originY + travel.dy) - drag.originY };
}

export function useWindowDrag(record: WindowRecord, frameRef: RefObject<HTMLElement | null>) {
  const recordRef = useRef(record);
  recordRef.current = record;

  const clearFrame = () => {
    if (frameRef.current) frameRef.current.style.transform = '';
  };

  return usePointerDrag<WindowDrag>({
    threshold: DRAG_THRESHOLD,
    start: (e) => {
      const w = recordRef.current;
      if (w.maximized || (e.target as HTMLElement).closest('[data-window-button]')) return null;
      const store = useWindowStore.getState();
      if (store.activeWindowId !== w.id) store.focusWindow(w.id);
      return { originX: w.x, originY: w.y, zone: null };
    },
    move: (drag, travel) => {
      const offset = offsetOf(drag, travel);
      if (frameRef.current) frameRef.current.style.transform = `translate(${offset.x}px, ${offset.y}px)`;
      const zone = snapZoneAt(travel.x, currentViewport());
      if (zone !== drag.zone) {
        drag.zone = zone;
        announceSnapPreview(zone);
      }
      announceLayoutChanged(recordRef.current.id);
    },
    end: (drag, travel, moved) => {
      clearFrame();
      if (!moved) return;
      // The zone is where the pointer let go, even if no frame showed it yet.
      const zone = snapZoneAt(travel.x, currentViewport());
      announceSnapPreview(null);
      const store = useWindowStore.getState();
      const id = recordRef.current.id;
      if (zone) {
        store.snapWindow(id, zone);
      } else {
        if (recordRef.current.snapped) store.unsnap(id);
        const width = useWindowStore.getState().windows.find((w) => w.id === id)?.width ?? recordRef.current.width;
        const offset = offsetOf(drag, travel);
        const p = clampDropPosition(drag.originX + offset.x, drag.originY + offset.y, width, currentViewport());
        store.updatePosition(id, p.x, p.y);
      }
      announceLayoutChanged(id);
    },
    cancel: (_drag, moved) => {
      clearFrame();
      if (moved) announceSnapPreview(null);
    },
  });
}
