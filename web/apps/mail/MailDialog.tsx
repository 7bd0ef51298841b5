// The frame of the Mail app's settings dialogs: the desktop's dialog with a
// close button, at Mail's width.
import type { ReactNode } from 'react';
import { Dialog } from '../../shell/ui/Dialog';

export function MailDialog({
  title,
  onClose,
  children,
  testId,
  wide = false,
}: {
  title: string;
  onClose: () => void;
  children: ReactNode;
  testId?: string;
  wide?: boolean;
}) {
  return (
    <Dialog title={title} onClose={onClose} closeButton testId={testId} className={`ow-mail__dialog${wide ? ' ow-mail__dialog--wide' : ''}`}>
      {children}
    </Dialog>
  );
}
