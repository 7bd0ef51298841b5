// Escape closes the innermost open layer (a menu over the launchpad closes
// before the launchpad). Layers count in the order they opened; one listener
// serves them all and is there only while some layer is open.
import { useEffect, useRef } from 'react';

const layers: Array<() => void> = [];

function onKeyDown(e: KeyboardEvent): void {
  // A view that used Escape for itself (an editor cancelling) keeps it.
  if (e.key !== 'Escape' || e.defaultPrevented) return;
  const close = layers[layers.length - 1];
  if (!close) return;
  e.preventDefault();
  e.stopPropagation();
  close();
}

export function useEscapeToClose(onClose: () => void, enabled = true): void {
  const latest = useRef(onClose);
  latest.current = onClose;
  useEffect(() => {
    if (!enabled) return;
    const close = () => latest.current();
    layers.push(close);
    if (layers.length === 1) window.addEventListener('keydown', onKeyDown);
    return () => {
      layers.splice(layers.indexOf(close), 1);
      if (layers.length === 0) window.removeEventListener('keydown', onKeyDown);
    };
  }, [enabled]);
}
