import { describe, expect, it } from 'vitest';
import { draftKey, hasUnsavedWork, shouldAutosave, type DraftFields } from './drafts';

const empty: DraftFields = { to: '', cc: '', bcc: '', subject: '', body: '' };
const signed = '\n\n-- \nAnn';

describe('draft autosave', () => {
  it.each<[string, Partial<DraftFields>, boolean]>([
    ['an untouched message', {}, false],
    ['only the automatic signature', { body: signed }, false],
    ['a subject but no recipient', { subject: 'Plans' }, false],
    ['a body but no recipient', { body: `Hi${signed}` }, false],
    ['a recipient', { to: 'bo@x.test' }, true],
    ['a Bcc only', { bcc: 'bo@x.test', body: signed }, true],
    ['blank recipients do not count', { to: '  ', subject: 'x' }, false],
  ])('%s', (_name, fields, save) => {
    expect(shouldAutosave({ ...empty, ...fields }, null, signed)).toBe(save);
  });

  it('does not save the same state twice', () => {
    const f = { ...empty, to: 'bo@x.test', body: 'Hi' };
    expect(shouldAutosave(f, draftKey(f), '')).toBe(false);
    expect(shouldAutosave({ ...f, body: 'Hi!' }, draftKey(f), '')).toBe(true);
  });
});

describe('closing the compose dialog', () => {
  const opened: DraftFields = { to: 'ann@x.test', cc: '', bcc: '', subject: 'Re: Plans', body: '\n\n> hi' };
  const typed = { ...opened, body: 'Yes.\n\n> hi' };
  it.each<[string, DraftFields, string | null, boolean, boolean]>([
    ['as it opened', opened, null, false, false],
    ['typed into', typed, null, false, true],
    ['typed, then saved as a draft', typed, draftKey(typed), false, false],
    ['typed after the draft was saved', { ...typed, subject: 'Plans' }, draftKey(typed), false, true],
    ['a file attached, nothing typed', opened, null, true, true],
    ['changed back to how it opened', { ...typed, body: opened.body }, null, false, false],
  ])('%s', (_what, fields, saved, attachmentsChanged, asks) => {
    expect(hasUnsavedWork(fields, draftKey(opened), saved, attachmentsChanged)).toBe(asks);
  });
});
