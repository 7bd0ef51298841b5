import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { saveAccount, setAccountSecret } from '../../shell/accounts';
import { FakeDavServer } from '../../shell/accounts/testing/fakeDavServer';
import { installFakeShell, type FakeShell } from '../../shell/accounts/testing/fakeShell';
import { createCardDavContact, deleteCardDavContact, listCardDavAddressBooks, listCardDavContacts, updateCardDavContact } from './carddav';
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
