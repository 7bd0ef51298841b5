// When a message being written is saved as a draft.
export interface DraftFields {
  to: string;
  cc: string;
  bcc: string;
  subject: string;
  body: string;
}

export const DRAFT_DELAY_MS = 3000;
export const DRAFT_NEEDS_RECIPIENT = 'Add at least one recipient before saving a draft.';

export function draftKey(f: DraftFields): string {
  return JSON.stringify([f.to, f.cc, f.bcc, f.subject, f.body]);
}

export function hasRecipients(f: DraftFields): boolean {
  return [f.to, f.cc, f.bcc].some((list) => list.trim() !== '');
}

/** Nothing typed yet: no subject, no recipient, and no body besides the automatically inserted signature. */
export function isUntouched(f: DraftFields, autoBody: string): boolean {
  return f.subject.trim() === '' && !hasRecipients(f) && (f.body.trim() === '' || f.body === autoBody);
}

/** Whether the autosave that follows a change should save. */
export function shouldAutosave(f: DraftFields, lastSavedKey: string | null, autoBody: string): boolean {
  if (lastSavedKey === draftKey(f)) return false;
  if (isUntouched(f, autoBody)) return false;
  return hasRecipients(f);
}

/**
 * Whether closing the dialog would throw away writing: the fields differ from
 * the last saved draft (or, with none, from how the dialog opened), or files
 * were attached or removed since the last draft was saved.
 */
export function hasUnsavedWork(f: DraftFields, openedKey: string, lastSavedKey: string | null, attachmentsChanged: boolean): boolean {
  return draftKey(f) !== (lastSavedKey ?? openedKey) || attachmentsChanged;
}
