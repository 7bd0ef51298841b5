// Window events that follow a gesture between store changes.
import type { SnapSide } from '../workArea/workArea';

export const WINDOW_LAYOUT_CHANGED = 'orlinde:window-layout-changed';
export const SNAP_PREVIEW = 'orlinde:snap-preview';

export interface WindowLayoutChangedDetail {
  windowId: number;
}

export function announceLayoutChanged(windowId: number): void {
  window.dispatchEvent(new CustomEvent<WindowLayoutChangedDetail>(WINDOW_LAYOUT_CHANGED, { detail: { windowId } }));
}

export function announceSnapPreview(side: SnapSide | null): void {
  window.dispatchEvent(new CustomEvent<SnapSide | null>(SNAP_PREVIEW, { detail: side }));
}
