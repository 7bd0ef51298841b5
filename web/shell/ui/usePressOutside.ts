// "A press outside closes it": the one way popovers, menus and selections
// learn that the user went elsewhere.
import { useEffect, useRef, type RefObject } from 'react';

export interface PressOutsideOptions {
  /** Off while the element is closed. */
  enabled?: boolean;
  /** Presses on elements matching this selector count as inside, as a rule the element's own toggle. */
  ignore?: string;
}

/**
 * Calls `onOutside` on every press (any button, any pointer) that lands
 * outside the element. The listener hears only presses that begin after the
 * element opened, so the press that opened it does not close it again; it
 * listens while capturing, so a press that its target keeps to itself still
 * counts.
 */
export function usePressOutside(ref: RefObject<Element | null>, onOutside: () => void, options: PressOutsideOptions = {}): void {
  const { enabled = true, ignore } = options;
  const latest = useRef(onOutside);
  latest.current = onOutside;
  useEffect(() => {
    if (!enabled) return;
    const onPress = (e: PointerEvent) => {
      const target = e.target as Element | null;
      if (target && ref.current?.contains(target)) return;
      if (ignore && target?.closest?.(ignore)) return;
      latest.current();
    };
    document.addEventListener('pointerdown', onPress, true);
    return () => document.removeEventListener('pointerdown', onPress, true);
  }, [ref, enabled, ignore]);
}
