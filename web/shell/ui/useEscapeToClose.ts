// Escape closes the innermost open layer (a menu over the launchpad closes
// before the launchpad, a confirmation before the editor beneath it). Layers
// count in the order they opened; one listener serves them all and is there
// only while some layer is open. Dialogs share this stack.
import { useEffect, useRef } from 'react';

interface Layer {
  close(): void;
  /** A layer modal to one window hears only the keys typed in that window (or with focus nowhere). */
  scope?(): Element | null;
}

const layers: Layer[] = [];

function hears(layer: Layer, target: EventTarget | null): boolean {
  const scope = layer.scope?.();
  if (!scope) return true;
  if (!(target instanceof Node) || target === document.body || target === document.documentElement) return true;
  return scope.contains(target);
}

/** Closes the innermost layer that hears this Escape; true when one did. */
export function closeInnermostLayer(e: KeyboardEvent | { key: string; defaultPrevented: boolean; target: EventTarget | null; preventDefault(): void; stopPropagation(): void }): boolean {
  // A view that used Escape for itself (an editor cancelling) keeps it.
  if (e.key !== 'Escape' || e.defaultPrevented) return false;
  for (let i = layers.length - 1; i >= 0; i--) {
    const layer = layers[i]!;
    if (!hears(layer, e.target)) continue;
    e.preventDefault();
    e.stopPropagation();
    layer.close();
    return true;
  }
  return false;
}

function onKeyDown(e: KeyboardEvent): void {
  closeInnermostLayer(e);
}

export function useEscapeToClose(onClose: () => void, enabled = true, scope?: () => Element | null): void {
  const latest = useRef(onClose);
  latest.current = onClose;
  const latestScope = useRef(scope);
  latestScope.current = scope;
  useEffect(() => {
    if (!enabled) return;
    const layer: Layer = { close: () => latest.current() };
    if (latestScope.current) layer.scope = () => latestScope.current?.() ?? null;
    layers.push(layer);
    if (layers.length === 1) window.addEventListener('keydown', onKeyDown);
    return () => {
      layers.splice(layers.indexOf(layer), 1);
      if (layers.length === 0) window.removeEventListener('keydown', onKeyDown);
    };
  }, [enabled]);
}
