// Closes a popup of Sheets (a menu, a palette, a filter list) on a press
// outside it or on Escape, while it is open.
import { useEffect } from 'react';

export function useDismiss(ref: React.RefObject<HTMLElement | null>, onClose: () => void, open = true): void {
  useEffect(() => {
    if (!open) return;
    const onPress = (e: PointerEvent) => {
      if (ref.current && !ref.current.contains(e.target as Node)) onClose();
    };
    const onKey = (e: KeyboardEvent) => e.key === 'Escape' && onClose();
    document.addEventListener('pointerdown', onPress, true);
    document.addEventListener('keydown', onKey);
    return () => {
      document.removeEventListener('pointerdown', onPress, true);
      document.removeEventListener('keydown', onKey);
    };
  }, [ref, onClose, open]);
}
