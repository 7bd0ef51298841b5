// A narrow window shows one pane at a time: the button that switched panes is
// hidden with the pane it sat in, and the keyboard would be left on nothing.
import { useLayoutEffect, type RefObject } from 'react';

const FOCUSABLE = 'button:not([disabled]), input:not([disabled]), select:not([disabled]), textarea:not([disabled]), a[href]';

const shown = (el: Element) => el.getClientRects().length > 0;

/**
 * When `pane` changes and the focused control inside `root` is now hidden, the
 * focus moves to the first control that can be seen. It runs before the
 * engine drops the focus of a hidden control; a wide layout hides nothing, so
 * there it never moves.
 */
export function useFocusFollowsPane(root: RefObject<HTMLElement | null>, pane: string): void {
  useLayoutEffect(() => {
    const el = root.current;
    const active = document.activeElement;
    if (!el || !active || !el.contains(active) || shown(active)) return;
    [...el.querySelectorAll<HTMLElement>(FOCUSABLE)].find(shown)?.focus();
  }, [root, pane]);
}
