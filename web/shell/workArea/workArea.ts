// Where windows may go: the viewport minus the top bar and the dock.

export const TOP_BAR_HEIGHT = 28;
export const DEFAULT_VIEWPORT = { width: 1280, height: 800 } as const;
/** The narrow, one-window-at-a-time layout applies up to this width. */
export const MOBILE_MAX_WIDTH = 768;
export const MOBILE_BOTTOM_BAR_HEIGHT = 56;

export type DockPosition = 'bottom' | 'top' | 'left' | 'right';

export interface Viewport {
  width: number;
  height: number;
}

export interface Insets {
  top: number;
  bottom: number;
  left: number;
  right: number;
}

export interface Rect {
  x: number;
  y: number;
  width: number;
  height: number;
}

/** The dock reserves its icons plus its padding and margin. */
export function dockReserve(iconSize: number): number {
  return iconSize + 24 + 8;
}

export function workAreaInsets(position: DockPosition, iconSize: number): Insets {
  const dock = dockReserve(iconSize);
  const insets: Insets = { top: TOP_BAR_HEIGHT, bottom: 0, left: 0, right: 0 };
  if (position === 'top') insets.top += dock;
  else insets[position] += dock;
  return insets;
}

export function workArea(viewport: Viewport, insets: Insets): Rect {
  return {
    x: insets.left,
    y: insets.top,
    width: viewport.width - insets.left - insets.right,
    height: viewport.height - insets.top - insets.bottom,
  };
}

export type SnapSide = 'left' | 'right';

export function snapRect(side: SnapSide, viewport: Viewport, insets: Insets): Rect {
  const area = workArea(viewport, insets);
  const half = Math.round(area.width / 2);
  return {
    x: side === 'left' ? area.x : area.x + half,
    y: area.y,
    width: half,
    height: area.height,
  };
}

export function currentViewport(): Viewport {
  if (typeof window === 'undefined' || !window.innerWidth || !window.innerHeight) return { ...DEFAULT_VIEWPORT };
  return { width: window.innerWidth, height: window.innerHeight };
}
