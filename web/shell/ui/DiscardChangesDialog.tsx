// The question a document app asks before something replaces changed work
// (another file opened over it, a new document). Cancel is the first action
// and takes the focus, so Enter or Escape keeps the work.
import { Dialog } from './Dialog';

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
    <Dialog
      title="Unsaved changes"
      role="alertdialog"
      onClose={onCancel}
      className={className}
      testId={DISCARD_CHANGES_TEST_ID}
      initialFocus=".ow-dialog__buttons button"
      buttons={
        <>
          <button type="button" onClick={onCancel}>
            Cancel
          </button>
          <button type="button" className="ow-dialog__danger" onClick={onDiscard}>
            Discard
          </button>
        </>
      }
    >
      <p>{`Discard the unsaved changes to ${name}?`}</p>
    </Dialog>
  );
}
