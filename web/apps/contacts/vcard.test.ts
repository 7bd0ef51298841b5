import { describe, expect, it } from 'vitest';
import { avatarColor, AVATAR_PALETTE, initials } from './avatar';
import type { Contact } from './types';
import { parseVCard, parseVCards, serializeVCard, serializeVCardKeeping } from './vcard';

const card = (...lines: string[]) => ['BEGIN:VCARD', 'VERSION:3.0', 'UID:c1', ...lines, 'END:VCARD'].join('\r\n');
const lines = (text: string) => text.split('\r\n');

describe('writing', () => {
  it('writes every field in order, with escapes where text is free', () => {
    const contact: Contact = {
      uid: 'c1',
      addressBookId: 'b',
      formattedName: 'Dr. Jane Q. Doe, Jr.',
      givenName: 'Jane',
      familyName: 'Doe',
      middleName: 'Q.',
      honorificPrefix: 'Dr.',
      honorificSuffix: 'Jr.',
      nickname: 'JD',
      organization: 'Acme; Widgets',
      title: 'Chief, Engineering',
      birthday: '1980-02-29',
      url: 'https://x.test/a,b;c',
      note: 'Line 1\nLine 2',
      categories: ['Friends', 'a,b'],
      photoUrl: 'https://x.test/p.jpg',
      emails: [{ value: 'jane@x.test', type: 'work' }, { value: 'j@y.test' }],
      phones: [{ value: '+1 555 0100', type: 'cell' }],
      addresses: [{ type: 'home', street: '1 Main St; Apt 2', city: 'Springfield', postalCode: '12345', country: 'USA' }],
      relations: [{ type: 'co-worker', uid: 'boss-uid' }, { type: 'spouse', text: 'John, the one' }],
    };
    expect(lines(serializeVCard(contact))).toEqual([
      'BEGIN:VCARD',
      'VERSION:3.0',
      'PRODID:-//Orlinde Razadozaz//contacts-service v1//EN',
      'UID:c1',
      'FN:Dr. Jane Q. Doe\\, Jr.',
      'N:Doe;Jane;Q.;Dr.;Jr.',
      'NICKNAME:JD',
      'ORG:Acme\\; Widgets',
      'TITLE:Chief\\, Engineering',
      'BDAY:19800229',
      'URL:https://x.test/a,b;c',
      'NOTE:Line 1\\nLine 2',
      'CATEGORIES:Friends,a\\,b',
      'PHOTO;VALUE=URI:https://x.test/p.jpg',
      'EMAIL;TYPE=WORK:jane@x.test',
      'EMAIL:j@y.test',
      'TEL;TYPE=CELL:+1 555 0100',
      'ADR;TYPE=HOME:;;1 Main St\\; Apt 2;Springfield;;12345;USA',
      'RELATED;TYPE=co-worker;VALUE=URI:urn:uuid:boss-uid',
      'RELATED;TYPE=spouse:John\\, the one',
      'END:VCARD',
      '',
    ]);
    const back = parseVCard(serializeVCard(contact))!;
    const { raw: _raw, ...rest } = back;
    expect(rest).toEqual({ ...contact, addressBookId: '' });
  });

  it.each<[string, Partial<Contact>, string, string]>([
    ['no name at all', {}, 'FN:Unnamed contact', 'N:;;;;'],
    ['only an organisation', { organization: 'Acme' }, 'FN:Unnamed contact', 'N:;;;;'],
    ['name parts without a formatted name', { givenName: 'Ana', familyName: 'Lima' }, 'FN:Ana Lima', 'N:Lima;Ana;;;'],
  ])('%s', (_, fields, fn, n) => {
    const written = lines(serializeVCard({ uid: 'x', addressBookId: '', formattedName: '', ...fields }));
    expect(written).toContain(fn);
    expect(written).toContain(n);
  });

  it('writes an inline picture in the vCard 3.0 form, folded like the calendar writer', () => {
    const photo = `data:image/png;base64,${'A'.repeat(300)}`;
    const text = serializeVCard({ uid: 'x', addressBookId: '', formattedName: 'P', photoUrl: photo });
    expect(text.split('\r\n').every((l) => new TextEncoder().encode(l).length <= 75)).toBe(true);
    expect(text).toContain('\r\nPHOTO;ENCODING=b;TYPE=PNG:AAAA');
    expect(parseVCard(text)!.photoUrl).toBe(photo);
    const svg = 'data:image/svg+xml;base64,PHN2Zz4=';
    expect(parseVCard(serializeVCard({ uid: 'x', addressBookId: '', formattedName: 'P', photoUrl: svg }))!.photoUrl).toBe(svg);
  });

  it('keeps what another client wrote that this writer does not produce', () => {
    const stored = card('FN:Old', 'item1.EMAIL;type=INTERNET:a@x.test', 'item1.X-ABLabel:_$!<Other>!$_', 'IMPP;X-SERVICE-TYPE=Jabber:xmpp:a@x.test', 'REV:2020-01-01T00:00:00Z', 'X-CUSTOM:1');
    const text = serializeVCardKeeping({ uid: 'c1', addressBookId: '', formattedName: 'New', emails: [{ value: 'b@x.test' }] }, stored);
    const out = lines(text);
    expect(out).toEqual(expect.arrayContaining(['FN:New', 'EMAIL:b@x.test', 'item1.X-ABLabel:_$!<Other>!$_', 'IMPP;X-SERVICE-TYPE=Jabber:xmpp:a@x.test', 'X-CUSTOM:1']));
    expect(out.some((l) => l.includes('a@x.test') && l.startsWith('item1.EMAIL'))).toBe(false);
    expect(out.some((l) => l.startsWith('REV') || l === 'FN:Old')).toBe(false);
  });
});

describe('reading', () => {
  it.each<[string, string[], Partial<Contact>]>([
    ['a bare CELL parameter is the phone type', ['TEL;CELL:123'], { phones: [{ value: '123', type: 'cell' }] }],
    ['the first of several types', ['TEL;TYPE=WORK,VOICE:1', 'EMAIL;type=home;type=pref: a@x.test '], { phones: [{ value: '1', type: 'work' }], emails: [{ value: 'a@x.test', type: 'home' }] }],
    ['N with empty trailing parts', ['N:Doe;Jane;;;'], { familyName: 'Doe', givenName: 'Jane', formattedName: 'Jane Doe' }],
    ['an escaped semicolon inside the organisation', ['FN:x', 'ORG:Acme\\; Sons;Research'], { organization: 'Acme; Sons' }],
    ['categories, escaped comma, blanks dropped', ['FN:x', 'CATEGORIES:A\\,B, C ,,'], { categories: ['A,B', 'C'] }],
    ['inline base64 PNG photo', ['FN:x', 'PHOTO;ENCODING=b;TYPE=PNG:iVBO Rw0K\tGgo='], { photoUrl: 'data:image/png;base64,iVBORw0KGgo=' }],
    ['inline photo without type, vCard 2.1 style', ['FN:x', 'PHOTO;ENCODING=BASE64:/9j/'], { photoUrl: 'data:image/jpeg;base64,/9j/' }],
    ['photo by URL', ['FN:x', 'PHOTO:HTTPS://x.test/p.jpg'], { photoUrl: 'HTTPS://x.test/p.jpg' }],
    ['birthday forms', ['FN:x', 'BDAY:1980-02-29T00:00:00Z'], { birthday: '1980-02-29' }],
    ['birthday without year is dropped', ['FN:x', 'BDAY:--0229'], {}],
    ['reports to by UID', ['FN:x', 'RELATED;VALUE=URI:urn:uuid:boss-1'], { relations: [{ type: 'co-worker', uid: 'boss-1' }] }],
    ['reports to by text', ['FN:x', 'RELATED;TYPE=CO-WORKER:The\\, Boss'], { relations: [{ type: 'co-worker', text: 'The, Boss' }] }],
    ['grouped properties', ['FN:x', 'item1.EMAIL;type=INTERNET:g@x.test'], { emails: [{ value: 'g@x.test', type: 'internet' }] }],
    ['address parts, empty ones absent', ['FN:x', 'ADR;TYPE=work:;;Street 1;Town;;;'], { addresses: [{ type: 'work', street: 'Street 1', city: 'Town' }] }],
    ['escaped newline in a note, either case', ['FN:x', 'NOTE:a\\nb\\Nc'], { note: 'a\nb\nc' }],
  ])('%s', (_, props, expected) => {
    const c = parseVCard(card(...props))!;
    expect(c).toMatchObject(expected);
    if (!('birthday' in expected)) expect(c.birthday).toBeUndefined();
  });

  it('keeps cards with a UID only, and the whole text as their source', () => {
    const text = ['begin:vcard', 'FN:No uid', 'end:vcard', card('FN:Has uid'), 'BEGIN:VCARD', 'UID:c2', 'END:VCARD'].join('\r\n');
    const cards = parseVCards(text);
    expect(cards.map((c) => [c.uid, c.formattedName, c.addressBookId])).toEqual([['c1', 'Has uid', ''], ['c2', 'Unnamed contact', '']]);
    expect(cards[0]!.raw).toEqual({ format: 'vcard', content: text });
  });
});

describe('avatar', () => {
  it.each([
    ['', AVATAR_PALETTE[0]],
    ['a', AVATAR_PALETTE[97 % 7]],
    ['ab', AVATAR_PALETTE[(97 * 31 + 98) % 7]],
  ])('colour of %j', (uid, colour) => {
    expect(avatarColor(uid)).toBe(colour);
  });

  it('keeps the hash within 32 bits over long UIDs', () => {
    let h = 0;
    const uid = 'f47ac10b-58cc-4372-a567-0e02b2c3d479@orlinde-razadozaz.local';
    for (const ch of uid) h = Number((BigInt(h) * 31n + BigInt(ch.charCodeAt(0))) % 2n ** 32n);
    expect(avatarColor(uid)).toBe(AVATAR_PALETTE[h % 7]);
  });

  it.each<[Partial<Contact>, string]>([
    [{ givenName: 'jane', familyName: 'doe', formattedName: 'X Y' }, 'JD'],
    [{ familyName: 'Öz', formattedName: '' }, 'Ö'],
    [{ formattedName: 'madonna' }, 'M'],
    [{ formattedName: 'Jean  Paul   Sartre' }, 'JS'],
    [{ formattedName: '  ' }, '?'],
  ])('initials of %j', (contact, expected) => {
    expect(initials({ formattedName: '', ...contact })).toBe(expected);
  });
});
