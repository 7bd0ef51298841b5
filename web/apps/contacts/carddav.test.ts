import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { saveAccount, setAccountSecret } from '../../shell/accounts';
import { FakeDavServer } from '../../shell/accounts/testing/fakeDavServer';
import { installFakeShell, type FakeShell } from '../../shell/accounts/testing/fakeShell';
import { createCardDavContact, deleteCardDavContact, listCardDavAddressBooks, listCardDavContacts, updateCardDavContact } from './carddav';
import { contactFromForm, formOf } from './contactsModel';
import type { Contact } from './types';
import { serializeVCard } from './vcard';

let server: FakeDavServer;
let shell: FakeShell;

beforeEach(async () => {
  server = new FakeDavServer({ username: 'ana', password: 'pw' });
  server.addCollection('/dav/home/contacts/', { kind: 'addressbook', displayName: 'Personal' });
  server.addCollection('/dav/home/Kolleg%C3%A4/', { kind: 'addressbook' });
  server.addCollection('/dav/home/calendar/', { kind: 'calendar', displayName: 'Cal' });
  shell = await installFakeShell({ dav: server.handle });
  await saveAccount({ id: 'acct-card', protocol: 'carddav', label: 'Cards', username: 'ana', serverUrl: 'https://dav.example.test/dav/' });
  await setAccountSecret('acct-card', 'pw');
  await saveAccount({ id: 'acct-cal', protocol: 'caldav', label: 'Cal', username: 'ana', serverUrl: 'https://dav.example.test/dav/' });
});

afterEach(() => vi.unstubAllGlobals());

describe('CardDAV', () => {
  it('finds the address books of CardDAV accounts only', async () => {
    const books = await listCardDavAddressBooks();
    expect(books.map((b) => [b.name, b.readOnly, b.source])).toEqual([['Personal', false, 'local'], ['Kollegä', false, 'local']]);
    expect(shell.dav.filter((c) => c.method === 'PROPFIND')[1]!.body).toContain('<c:addressbook-home-set/>');
    expect(shell.dav.filter((c) => c.method === 'PROPFIND')[0]!.body).toContain('xmlns:c="urn:ietf:params:xml:ns:carddav"');
  });

  it('creates, lists, refuses a stale update and deletes another client’s card by its href', async () => {
    const [book] = await listCardDavAddressBooks();
    const created = await createCardDavContact(book!.id, { uid: '', addressBookId: '', formattedName: 'Ana Lima', givenName: 'Ana', familyName: 'Lima' });
    expect(created.uid).toMatch(/@orlinde-razadozaz\.local$/);
    const put = shell.dav.find((c) => c.method === 'PUT')!;
    expect(put.headers).toMatchObject({ 'If-None-Match': '*', 'Content-Type': 'text/vcard; charset=utf-8' });
    expect(put.url).toBe(`https://dav.example.test/dav/home/contacts/${encodeURIComponent(created.uid)}.vcf`);

    server.put('/dav/home/contacts/other-name.vcf', serializeVCard({ uid: 'foreign', addressBookId: '', formattedName: 'From elsewhere' }));
    const listed = await listCardDavContacts(book!.id);
    const report = shell.dav.find((c) => c.method === 'REPORT')!;
    expect(report.body).toContain('<c:prop-filter name="FN"/>');
    expect(listed.map((c) => [c.formattedName, c.href])).toEqual([
      ['Ana Lima', created.href],
      ['From elsewhere', 'https://dav.example.test/dav/home/contacts/other-name.vcf'],
    ]);

    const mine = listed[0]!;
    const updated = await updateCardDavContact(book!.id, { ...mine, title: 'Lead' });
    expect(updated.etag).not.toBe(mine.etag);
    await expect(updateCardDavContact(book!.id, { ...mine, title: 'Stale' })).rejects.toThrow('CardDAV update failed (412)');

    await deleteCardDavContact(book!.id, 'foreign');
    expect(server.resource('/dav/home/contacts/other-name.vcf')).toBeUndefined();
    await deleteCardDavContact(book!.id, 'foreign');
    await deleteCardDavContact(book!.id, mine.uid, mine.href);
    expect(await listCardDavContacts(book!.id)).toEqual([]);
  });

  it('fails plainly on ids it cannot serve', async () => {
    await expect(listCardDavContacts('server-book')).rejects.toThrow('Not a local address book');
    await expect(listCardDavContacts(`local:acct-gone:${btoa('x')}`)).rejects.toThrow('CardDAV account not found');
  });
});

describe('saving another client’s card', () => {
  const foreign = [
    'BEGIN:VCARD', 'VERSION:3.0', 'PRODID:-//Elsewhere//EN', 'UID:ann', 'FN:Ann Lee', 'N:Lee;Ann;;;',
    'ORG:Viagenie;Foo;Bar', 'TITLE:Engineer', 'TITLE:Fire warden', 'BDAY:--0415',
    'URL:https://a.example', 'URL;TYPE=WORK:https://b.example', 'URL:https://c.example', 'URL:https://d.example', 'URL:https://e.example',
    'PHOTO;VALUE=URI:https://a.example/ann.jpg', 'PHOTO;VALUE=URI:https://a.example/ann-old.jpg',
    'TEL;TYPE=WORK,VOICE:+41 44 000', 'TEL;TYPE=HOME,CELL,PREF:+41 79 000',
    'item1.EMAIL;TYPE=INTERNET,WORK:ann@viagenie.example', 'item1.X-ABLabel:Office',
    'GEO:47.37;8.54', 'X-OTHER;X-P=1:kept', 'END:VCARD', '',
  ].join('\r\n');
  const written = () => server.resource('/dav/home/contacts/ann-card.vcf')!.body.replace(/\r\n[ \t]/g, '').split('\r\n');

  const save = async (change: (form: ReturnType<typeof formOf>) => ReturnType<typeof formOf>) => {
    server.put('/dav/home/contacts/ann-card.vcf', foreign);
    const book = (await listCardDavAddressBooks()).find((b) => b.name === 'Personal')!;
    const [ann] = await listCardDavContacts(book.id);
    const next = contactFromForm(change(formOf(ann!, book.id, [])), ann!, []) as Contact;
    await updateCardDavContact(book.id, next);
    return written();
  };

  it('keeps every line the edit did not touch, as it was written', async () => {
    const out = await save((form) => ({ ...form, title: 'Lead engineer' }));
    for (const line of foreign.split('\r\n').filter((l) => l && !/^(TITLE:Engineer|PRODID|BEGIN|END|VERSION)/.test(l))) expect(out).toContain(line);
    expect(out).toContain('TITLE:Lead engineer');
    expect(out).not.toContain('TITLE:Engineer');
    expect(out.filter((l) => l.startsWith('URL'))).toHaveLength(5);
  });

  it.each([
    ['a new organisation name keeps its units', (f: ReturnType<typeof formOf>) => ({ ...f, organization: 'Acme' }), ['ORG:Acme;Foo;Bar'], ['ORG:Viagenie;Foo;Bar']],
    ['a removed phone goes alone', (f: ReturnType<typeof formOf>) => ({ ...f, phones: f.phones.slice(1) }), ['TEL;TYPE=HOME,CELL,PREF:+41 79 000'], ['TEL;TYPE=WORK,VOICE:+41 44 000']],
    ['a new website replaces the first and keeps the others', (f: ReturnType<typeof formOf>) => ({ ...f, url: 'https://new.example' }), ['URL:https://new.example', 'URL;TYPE=WORK:https://b.example', 'URL:https://e.example'], ['URL:https://a.example']],
    ['a birthday typed in place of the yearless one', (f: ReturnType<typeof formOf>) => ({ ...f, birthday: '1980-04-15' }), ['BDAY:19800415'], ['BDAY:--0415']],
  ])('%s', async (_, change, present, absent) => {
    const out = await save(change);
    for (const line of present) expect(out).toContain(line);
    for (const line of absent) expect(out).not.toContain(line);
    expect(out).toContain('GEO:47.37;8.54');
  });
});
