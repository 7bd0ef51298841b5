// The question a document app asks before something replaces changed work
// (another file opened over it, a new document). Discard is the dangerous
// answer, so Cancel takes the focus and Enter or Escape keeps the work.
import { ConfirmDialog } from './Dialog';

export interface DiscardChangesDialogProps {
  /** The document whose changes would be lost, as the user knows it. */
  name: string;
  onCancel(): void;
  onDiscard(): void;
  /** The app's own look for the card. */
  className?: string | undefined;
}

/** Marks the question for tests and for the apps' own styles. */
export const DISCARD_CHANGES_TEST_ID = 'discard-changes';

export function DiscardChangesDialog({ name, onCancel, onDiscard, className }: DiscardChangesDialogProps) {
  return (
    <ConfirmDialog
      title="Unsaved changes"
      text={`Discard the unsaved changes to ${name}?`}
      confirm="Discard"
      danger
      role="alertdialog"
      className={className}
      testId={DISCARD_CHANGES_TEST_ID}
      onClose={onCancel}
      onConfirm={onDiscard}
    />
  );
}
