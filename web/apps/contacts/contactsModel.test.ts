import { describe, expect, it } from 'vitest';
import { contactFromForm, directReports, formOf, reportsToText, safeLink, visibleContacts } from './contactsModel';
import { photoSource } from './avatar';
import type { Contact } from './types';

const boss: Contact = { uid: 'b', addressBookId: 'x', formattedName: 'Ada Boss', emails: [{ value: 'ada@corp.test', type: 'work' }] };
const worker: Contact = {
  uid: 'w',
  addressBookId: 'x',
  formattedName: 'Ben Worker',
  organization: 'Corp',
  phones: [{ value: '+49 30 1234', type: 'cell' }],
  relations: [{ type: 'co-worker', uid: 'b' }, { type: 'spouse', text: 'Cleo' }],
  etag: '"1"',
};
const all = [worker, boss];

describe('the contact list', () => {
  it.each([
    ['', ['Ada Boss', 'Ben Worker']],
    ['CORP', ['Ada Boss', 'Ben Worker']],
    ['1234', ['Ben Worker']],
    ['nobody', []],
  ])('search %j shows %j sorted by name', (search, names) => {
    expect(visibleContacts(all, search).map((c) => c.formattedName)).toEqual(names);
  });

  it('links reports both ways', () => {
    expect(reportsToText(worker, all)).toBe('Ada Boss');
    expect(directReports(boss, all).map((c) => c.uid)).toEqual(['w']);
    expect(directReports(worker, all)).toEqual([]);
  });
});

describe('saving the editor form', () => {
  it('links "Reports to" by name, keeps other relations and drops empty rows', () => {
    const form = { ...formOf(worker, 'x', all), reportsTo: 'ada boss', emails: [{ value: '  ', type: 'home' }], givenName: ' Ben ', familyName: 'Worker' };
    const saved = contactFromForm(form, worker, all) as Contact;
    expect(saved).toMatchObject({ uid: 'w', etag: '"1"', formattedName: 'Ben Worker', givenName: 'Ben' });
    expect(saved.emails).toBeUndefined();
    expect(saved.relations).toEqual([{ type: 'spouse', text: 'Cleo' }, { type: 'co-worker', uid: 'b' }]);
  });

  it.each([
    ['an unknown name as text', 'Someone Else', [{ type: 'co-worker', text: 'Someone Else' }]],
    ['an empty field as no link', '', undefined],
  ])('stores %s', (_, reportsTo, relations) => {
    const saved = contactFromForm({ ...formOf(null, 'x', all), organization: 'Acme', reportsTo }, null, all) as Contact;
    expect(saved.formattedName).toBe('Acme');
    expect(saved.relations).toEqual(relations);
  });

  it('names an empty contact and needs a book', () => {
    expect((contactFromForm(formOf(null, 'x', all), null, all) as Contact).formattedName).toBe('Unnamed contact');
    expect(contactFromForm(formOf(null, '', all), null, all)).toBe('Pick an address book.');
  });
});

describe('website links', () => {
  it.each([
    ['https://example.test/a', 'https://example.test/a'],
    ['mailto:a@b.test', 'mailto:a@b.test'],
    ['javascript:alert(1)', null],
    ['example.test', null],
  ])('%s opens as %s', (url, href) => {
    expect(safeLink(url)).toBe(href);
  });
});

describe('photos', () => {
  it.each([
    ['inline picture', 'data:image/png;base64,iVBO', false, { src: 'data:image/png;base64,iVBO' }],
    ['remote picture, not asked for', 'https://tracker.example/p.jpg', false, { remote: true }],
    ['remote picture, asked for', 'HTTP://x.example/p.jpg', true, { src: 'HTTP://x.example/p.jpg' }],
    ['another scheme', 'file:///etc/passwd', true, null],
    ['none', undefined, true, null],
  ])('%s', (_, url, allowed, expected) => {
    expect(photoSource(url, allowed)).toEqual(expected);
  });
});
