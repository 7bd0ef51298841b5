// The narrow layout's bar for an app's inner pages: back to where the user
// came from, and room for one element at the right.
import type { ReactNode } from 'react';

/** A bar for apps in the narrow layout: a back button and an optional element at the right. */
export function MobileBackBar({ label, onBack, right }: { label: string; onBack: () => void; right?: ReactNode }) {
  return (
    <div className="ow-mobile-back-bar">
      <button type="button" className="ow-mobile-back-bar__back" aria-label={`Back to ${label}`} onClick={onBack}>
        ‹ {label}
      </button>
      {right && <span className="ow-mobile-back-bar__right">{right}</span>}
    </div>
  );
}
