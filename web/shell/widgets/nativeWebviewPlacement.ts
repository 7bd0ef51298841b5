// Where a native embedded view goes and when it must not be seen. The view is
// a separate native surface above the whole page, so anything of the page
// that should appear over it (a window in front, a menu, a toast) can only be
// seen while the view is hidden.
import type { Bounds } from '../bridge';
import type { WindowRecord } from '../windows/windowModel';

export interface Box {
  left: number;
  top: number;
  width: number;
  height: number;
}

/** An element drawn over the desktop, and the window it belongs to (null: the desktop itself). */
export interface OverlayBox extends Box {
  windowId: number | null;
}

/** The part of the placeholder that the view takes, in CSS pixels: everything below the top gap. */
export function viewBox(rect: Box, topGap: number): Box {
  return { left: rect.left, top: rect.top + topGap, width: rect.width, height: Math.max(0, rect.height - topGap) };
}

/**
 * The view's rectangle in the shell's units: physical pixels from the top-left
 * corner of the page area (where the shell layers its views), so the page's
 * CSS pixels are scaled by the device pixel ratio. The window frame is not
 * part of the page area, so its insets do not enter.
 */
export function placementRect(rect: Box, topGap: number, scale: number): Bounds {
  const s = Number.isFinite(scale) && scale > 0 ? scale : 1;
  const box = viewBox(rect, topGap);
  return {
    x: Math.round(box.left * s),
    y: Math.round(box.top * s),
    width: Math.round(box.width * s),
    height: Math.round(box.height * s),
  };
}

function hasArea(b: Box): boolean {
  return b.width > 0 && b.height > 0;
}

/** Whether two boxes share some area (touching edges do not count). */
export function boxesIntersect(a: Box, b: Box): boolean {
  return hasArea(a) && hasArea(b) && a.left < b.left + b.width && b.left < a.left + a.width && a.top < b.top + b.height && b.top < a.top + a.height;
}

function windowsOverlap(a: WindowRecord, b: WindowRecord): boolean {
  return boxesIntersect({ left: a.x, top: a.y, width: a.width, height: a.height }, { left: b.x, top: b.y, width: b.width, height: b.height });
}

/** Whether a window in front, on the same desktop, hides part of the host's window. */
export function isWindowCovered(windows: readonly WindowRecord[], hostId: number): boolean {
  const host = windows.find((w) => w.id === hostId);
  if (!host) return false;
  return windows.some(
    (w) =>
      w.id !== hostId &&
      !w.minimized &&
      w.workspaceId === host.workspaceId &&
      w.zIndex > host.zIndex &&
      (w.maximized || host.maximized || windowsOverlap(w, host)),
  );
}

/**
 * Whether an overlay lies over the view. Overlays of the desktop always count;
 * one inside a window counts only in the host's own window, since another
 * window's dialog is either behind the host or in a window that already
 * covers it.
 */
export function isOverlayOver(view: Box, overlays: readonly OverlayBox[], hostWindowId: number): boolean {
  return overlays.some((o) => (o.windowId === null || o.windowId === hostWindowId) && boxesIntersect(view, o));
}
