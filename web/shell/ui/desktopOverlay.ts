// Marks an element drawn over the desktop (launchpad, menus, toasts, panels,
// dialogs, the lock screen). Native embedded views lie above the whole page,
// so they step aside while such an element overlaps them.
export const DESKTOP_OVERLAY_ATTRIBUTE = 'data-desktop-overlay';

/** Spread onto the overlay's outermost box: `<div {...DESKTOP_OVERLAY}>`. */
export const DESKTOP_OVERLAY = { [DESKTOP_OVERLAY_ATTRIBUTE]: '' } as const;

/** The marked elements now in the document, with their boxes and the window each lies in. */
export function desktopOverlayBoxes(root: ParentNode = document): Array<{ left: number; top: number; width: number; height: number; windowId: number | null }> {
  return Array.from(root.querySelectorAll<HTMLElement>(`[${DESKTOP_OVERLAY_ATTRIBUTE}]`)).map((el) => {
    const r = el.getBoundingClientRect();
    const frame = el.closest<HTMLElement>('[data-window-id]');
    const id = frame ? Number(frame.dataset.windowId) : NaN;
    return { left: r.left, top: r.top, width: r.width, height: r.height, windowId: Number.isFinite(id) ? id : null };
  });
}

function touchesOverlay(nodes: NodeList): boolean {
  for (const node of Array.from(nodes)) {
    if (!(node instanceof Element)) continue;
    if (node.hasAttribute(DESKTOP_OVERLAY_ATTRIBUTE) || node.querySelector(`[${DESKTOP_OVERLAY_ATTRIBUTE}]`)) return true;
  }
  return false;
}

/** Calls back when a marked element appears, goes, or changes its style or class. */
export function watchDesktopOverlays(onChange: () => void): () => void {
  if (typeof MutationObserver === 'undefined' || typeof document === 'undefined') return () => {};
  const observer = new MutationObserver((records) => {
    const relevant = records.some((r) =>
      r.type === 'childList'
        ? touchesOverlay(r.addedNodes) || touchesOverlay(r.removedNodes)
        : r.target instanceof Element && r.target.hasAttribute(DESKTOP_OVERLAY_ATTRIBUTE),
    );
    if (relevant) onChange();
  });
  observer.observe(document.body, { childList: true, subtree: true, attributes: true, attributeFilter: ['style', 'class', DESKTOP_OVERLAY_ATTRIBUTE] });
  return () => observer.disconnect();
}
