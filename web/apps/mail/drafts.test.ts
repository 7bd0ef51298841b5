import { describe, expect, it } from 'vitest';
import { draftKey, shouldAutosave, type DraftFields } from './drafts';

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
