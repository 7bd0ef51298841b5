// The Contacts window's state and the named operations on it: each replaces
// the state at once, and the views observe the slices they draw.
import { createStore, type StoreApi } from 'zustand/vanilla';
import { isBackendNotConnected } from '../../shell/server/serverClient';
import { readJson, STORAGE_KEYS, writeJson } from '../../shell/storage';
import { deleteContact, fetchPresence, listAddressBooks, listContacts } from './contactsService';
import type { AddressBook, Contact } from './types';

export interface ContactsState {
  books: AddressBook[];
  /** The address books whose contacts are shown; null until the books have loaded. */
  visible: Set<string> | null;
  contacts: Contact[];
  search: string;
  selected: { uid: string; book: string } | null;
  /** The contact in the editor (null: a new one), or no editor. */
  editing: { contact: Contact | null } | null;
  /** The contact whose deletion waits for an answer. */
  confirming: Contact | null;
  error: string | null;
  /** Directory presence by e-mail address. */
  statuses: Record<string, string>;
  /** The one pane a narrow window shows. */
  pane: ContactsPane;
}

export type ContactsPane = 'books' | 'list' | 'detail';

export interface ContactsOperations {
  /** The address books, the remembered choice of visible ones, then their contacts. */
  load(): Promise<void>;
  /** The visible books' contacts again; an answer overtaken by a newer request is dropped. */
  refresh(): Promise<void>;
  toggleBook(id: string): void;
  setSearch(search: string): void;
  /** Shows a contact's detail (closing the editor). */
  select(contact: Contact): void;
  /** Follows a link from one contact's detail to another's. */
  show(contact: Contact): void;
  edit(contact: Contact | null): void;
  closeEditor(): void;
  /** The editor saved: its contact is selected and its book shown. */
  saved(contact: Contact): void;
  confirmDelete(contact: Contact | null): void;
  remove(contact: Contact): Promise<void>;
  readPresence(): Promise<void>;
  dismissError(): void;
  /** Moves a narrow window to another pane; going back from the detail closes the editor. */
  showPane(pane: ContactsPane): void;
}

export type ContactsStore = StoreApi<ContactsState & ContactsOperations>;

export const message = (e: unknown, fallback: string) => (e instanceof Error && e.message ? e.message : fallback);
const isStringList = (v: unknown): v is string[] => Array.isArray(v) && v.every((s) => typeof s === 'string');

export function createContactsStore(): ContactsStore {
  let request = 0;
  return createStore<ContactsState & ContactsOperations>((set, get) => {
    const showBooks = (visible: Set<string>) => {
      set({ visible });
      writeJson(STORAGE_KEYS.contactsVisibleIds, [...visible]);
      void get().refresh();
    };
    return {
      books: [],
      visible: null,
      contacts: [],
      search: '',
      selected: null,
      editing: null,
      confirming: null,
      error: null,
      statuses: {},
      pane: 'list',

      async load() {
        let books: AddressBook[];
        try {
          books = await listAddressBooks();
        } catch (e) {
          set({ error: isBackendNotConnected(e) ? 'Contacts backend not connected. Sign in to connect.' : message(e, 'Failed to load address books.') });
          return;
        }
        const remembered = readJson<string[] | null>(STORAGE_KEYS.contactsVisibleIds, null, (v): v is string[] | null => v === null || isStringList(v));
        set({ books });
        showBooks(new Set(remembered ?? books.map((b) => b.id)));
      },

      async refresh() {
        const { books, visible } = get();
        if (!visible) return;
        const mine = ++request;
        const answers = await Promise.all(
          books
            .filter((b) => visible.has(b.id))
            .map((b) =>
              listContacts(b.id).then(
                (list) => ({ list, failure: null as string | null }),
                (e: unknown) => ({ list: [] as Contact[], failure: `${b.name}: ${message(e, 'Failed to load contacts.')}` }),
              ),
            ),
        );
        if (mine !== request) return;
        const failure = answers.find((a) => a.failure)?.failure ?? null;
        set((s) => ({ contacts: answers.flatMap((a) => a.list), error: s.error ?? failure }));
      },

      toggleBook(id) {
        const next = new Set(get().visible);
        if (!next.delete(id)) next.add(id);
        showBooks(next);
      },

      setSearch: (search) => set({ search }),
      select: (c) => set({ selected: { uid: c.uid, book: c.addressBookId }, editing: null, pane: 'detail' }),
      show: (c) => set({ selected: { uid: c.uid, book: c.addressBookId }, pane: 'detail' }),
      edit: (contact) => set({ editing: { contact }, pane: 'detail' }),
      closeEditor: () => set({ editing: null }),

      saved(c) {
        set({ editing: null, selected: { uid: c.uid, book: c.addressBookId }, pane: 'detail' });
        showBooks(new Set([...(get().visible ?? []), c.addressBookId]));
      },

      confirmDelete: (contact) => set({ confirming: contact }),

      async remove(c) {
        set({ confirming: null });
        try {
          await deleteContact(c.addressBookId, c.uid, c.href);
          if (get().selected?.uid === c.uid) set({ selected: null });
          void get().refresh();
        } catch (e) {
          set({ error: message(e, 'Failed to delete.') });
        }
      },

      async readPresence() {
        set({ statuses: await fetchPresence() });
      },

      dismissError: () => set({ error: null }),
      showPane: (pane) => set(pane === 'detail' ? { pane } : { pane, editing: null }),
    };
  });
}

/** The selected contact, if it is still among those loaded. */
export function currentContact(s: Pick<ContactsState, 'contacts' | 'selected'>): Contact | null {
  const { selected } = s;
  return selected ? s.contacts.find((c) => c.uid === selected.uid && c.addressBookId === selected.book) ?? null : null;
}

/**
 * The pane a narrow window shows: the detail pane with nothing in it (its
 * contact deleted, the editor cancelled) gives way to the list.
 */
export function shownPane(s: Pick<ContactsState, 'pane' | 'editing' | 'contacts' | 'selected'>): ContactsPane {
  return s.pane === 'detail' && !s.editing && !currentContact(s) ? 'list' : s.pane;
}
