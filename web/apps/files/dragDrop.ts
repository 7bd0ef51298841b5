// Dropping dragged workspace entries onto folders, the breadcrumb, "Back",
// sidebar places and the listing background; hovering one second opens it.
import { useEffect, useRef, useState, type DragEvent } from 'react';
import { FILE_DRAG_TYPE, readFileDrag } from '../../shell/apps/contracts';
import type { FilesStore } from './filesStore';

export const HOVER_OPEN_MS = 1000;

/** Handlers for one drop target; `onHoverOpen` runs after a second of hovering during a drag. */
export function useDropTarget(store: FilesStore, folder: string | null, onHoverOpen: (() => void) | null) {
  const [over, setOver] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => () => clearTimeout(timer.current), []);
  const accepts = (e: DragEvent) => folder !== null && store.getState().source === 'workspace' && e.dataTransfer.types.includes(FILE_DRAG_TYPE);
  const leave = () => {
    clearTimeout(timer.current);
    timer.current = undefined;
    setOver(false);
  };
  return {
    over,
    handlers: {
      onDragOver(e: DragEvent) {
        if (!accepts(e)) return;
        e.preventDefault();
        e.stopPropagation();
        e.dataTransfer.dropEffect = e.altKey || e.ctrlKey ? 'copy' : 'move';
        if (!over) setOver(true);
        if (onHoverOpen && timer.current === undefined) timer.current = setTimeout(onHoverOpen, HOVER_OPEN_MS);
      },
      onDragLeave: leave,
      onDrop(e: DragEvent) {
        if (!accepts(e)) return;
        e.preventDefault();
        e.stopPropagation();
        leave();
        const payload = readFileDrag(e.dataTransfer.getData(FILE_DRAG_TYPE));
        if (payload && folder) void store.getState().dropPaths(payload.paths, payload.fromFolder, folder, e.altKey || e.ctrlKey);
      },
    },
  };
}
