// Changed work is never replaced without asking. A document app sends New,
// Open and opens handed over from elsewhere through `guard`: while the
// document has unsaved changes the user is asked first, and the replacement
// runs only on "Discard".
import { useState, type ReactNode } from 'react';
import { DiscardChangesDialog } from './DiscardChangesDialog';

export interface DiscardGuard {
  guard(replace: () => void): void;
  /** The question while it is open; render it inside the app. */
  question: ReactNode;
}

/** `changed` is read when a replacement is asked for, not when the hook renders; `className` is the app's own look for the card. */
export function useDiscardGuard(changed: () => boolean, documentName: string, className?: string): DiscardGuard {
  const [pending, setPending] = useState<{ replace: () => void } | null>(null);
  const guard = (replace: () => void) => {
    if (changed()) setPending({ replace });
    else replace();
  };
  const question = pending ? (
    <DiscardChangesDialog
      name={documentName}
      className={className}
      onCancel={() => setPending(null)}
      onDiscard={() => {
        setPending(null);
        pending.replace();
      }}
    />
  ) : null;
  return { guard, question };
}
