import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakePage, type FakePage } from '../../shell/testing/memoryStorage';
import type { AddressBook, Contact } from './types';

const service = vi.hoisted(() => ({
  listAddressBooks: vi.fn<() => Promise<AddressBook[]>>(),
  listContacts: vi.fn<(id: string) => Promise<Contact[]>>(),
  deleteContact: vi.fn<(book: string, uid: string, href?: string) => Promise<void>>(),
  fetchPresence: vi.fn<() => Promise<Record<string, string>>>(),
}));
vi.mock('./contactsService', () => service);

const { createContactsStore, shownPane } = await import('./contactsStore');

const book = (id: string): AddressBook => ({ id, name: id, readOnly: false }) as AddressBook;
const person = (uid: string, addressBookId: string): Contact => ({ uid, addressBookId, formattedName: uid }) as Contact;
const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

let page: FakePage;
let stored: Record<string, Contact[]>;
beforeEach(() => {
  page = installFakePage();
  for (const fn of Object.values(service)) fn.mockReset();
  stored = { home: [person('ann', 'home')], work: [person('bo', 'work')] };
  service.listAddressBooks.mockResolvedValue([book('home'), book('work')]);
  service.listContacts.mockImplementation(async (id) => stored[id] ?? []);
});
afterEach(() => vi.unstubAllGlobals());

describe('the Contacts store', () => {
  it('shows the book of a contact saved into a hidden one and selects it', async () => {
    page.storage.setItem('orlinde-contacts-visible-ids', '["home"]');
    const store = createContactsStore();
    await store.getState().load();
    await settle();
    expect(store.getState().contacts.map((c) => c.uid)).toEqual(['ann']);

    store.getState().edit(null);
    const cy = person('cy', 'work');
    stored.work!.push(cy);
    store.getState().saved(cy);
    await settle();
    expect(store.getState()).toMatchObject({ editing: null, selected: { uid: 'cy', book: 'work' } });
    expect(store.getState().contacts.map((c) => c.uid)).toEqual(['ann', 'bo', 'cy']);
    expect(JSON.parse(page.storage.getItem('orlinde-contacts-visible-ids')!)).toEqual(['home', 'work']);
  });

  it('forgets the selection of a deleted contact, and keeps everything when the deletion fails', async () => {
    const store = createContactsStore();
    await store.getState().load();
    await settle();
    const [ann, bo] = store.getState().contacts;
    store.getState().select(bo!);

    service.deleteContact.mockRejectedValueOnce(new Error('locked'));
    await store.getState().remove(bo!);
    expect(store.getState()).toMatchObject({ selected: { uid: 'bo' }, error: 'locked' });

    stored.home = [];
    await store.getState().remove(ann!);
    await settle();
    expect(service.deleteContact).toHaveBeenLastCalledWith('home', 'ann', undefined);
    expect(store.getState().selected).toMatchObject({ uid: 'bo' });
    stored.work = [];
    await store.getState().remove(bo!);
    await settle();
    expect(store.getState().selected).toBeNull();
    expect(store.getState().contacts).toEqual([]);
  });

  it('walks a narrow window through its panes, never leaving it on an empty detail', async () => {
    const store = createContactsStore();
    await store.getState().load();
    await settle();
    const [ann, bo] = store.getState().contacts;
    const s = () => store.getState();
    const steps: [string, () => unknown, ReturnType<typeof shownPane>, boolean][] = [
      ['at start', () => undefined, 'list', false],
      ['books', () => s().showPane('books'), 'books', false],
      ['back to the list', () => s().showPane('list'), 'list', false],
      ['a contact', () => s().select(ann!), 'detail', false],
      ['back', () => s().showPane('list'), 'list', false],
      ['+ New', () => s().edit(null), 'detail', true],
      ['back out of the editor closes it', () => s().showPane('list'), 'list', false],
      ['a link to another contact', () => s().show(bo!), 'detail', false],
      ['Edit', () => s().edit(bo!), 'detail', true],
      ['Cancel: the contact again', () => s().closeEditor(), 'detail', false],
      ['the shown contact deleted', () => ((stored.work = []), s().remove(bo!)), 'list', false],
      ['+ New then Cancel with nothing selected', () => (s().edit(null), s().closeEditor()), 'list', false],
    ];
    for (const [step, act, pane, editing] of steps) {
      await act();
      await settle();
      expect({ step, pane: shownPane(s()), editing: s().editing !== null }).toEqual({ step, pane, editing });
    }
  });
});
