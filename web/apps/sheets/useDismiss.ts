// Closes a popup of Sheets (a menu, a palette, a filter list) on a press
// outside it or on Escape, while it is open.
import { useEscapeToClose } from '../../shell/ui/useEscapeToClose';
import { usePressOutside } from '../../shell/ui/usePressOutside';

export function useDismiss(ref: React.RefObject<HTMLElement | null>, onClose: () => void, open = true): void {
  usePressOutside(ref, onClose, { enabled: open });
  useEscapeToClose(onClose, open);
}
