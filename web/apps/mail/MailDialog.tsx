// The frame of the Mail app's settings dialogs: title, close, Escape.
import { useEffect, useRef, type ReactNode } from 'react';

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
  const ref = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const first = ref.current?.querySelector<HTMLElement>('input, textarea, select, button:not([aria-label="Close"])');
    (first ?? ref.current)?.focus();
  }, []);
  return (
    <div className="ow-mail__overlay" role="presentation">
      <div
        ref={ref}
        tabIndex={-1}
        className={`ow-mail__dialog${wide ? ' ow-mail__dialog--wide' : ''}`}
        role="dialog"
        aria-modal="true"
        aria-label={title}
        data-testid={testId}
        onKeyDown={(e) => {
          if (e.key === 'Escape') {
            e.stopPropagation();
            onClose();
          }
        }}
      >
        <header className="ow-mail__compose-head">
          <h2>{title}</h2>
          <button type="button" aria-label="Close" onClick={onClose}>
            ✕
          </button>
        </header>
        {children}
      </div>
    </div>
  );
}
