// Address books and contacts: the workspace server's under "/api/contacts",
// or in local mode the user's CardDAV address books, and the chat presence of
// directory people. The directory lookup and search live in shell/contacts.
import { isLocalMode } from '../../shell/accounts';
import { callCollection, storedSessionToken } from '../../shell/server/serverClient';
import {
  createCardDavContact,
  deleteCardDavContact,
  listCardDavAddressBooks,
  listCardDavContacts,
  updateCardDavContact,
} from './carddav';
import type { AddressBook, Contact } from './types';

export const DIRECTORY_BOOK_ID = 'z-server-generated--system';

function call<T>(method: string, path: string, body?: unknown, failure = 'contacts request failed'): Promise<T | null> {
  return callCollection<T>(method, path, body, failure, storedSessionToken());
}

const seg = encodeURIComponent;
const isCardDav = (id: string) => id.startsWith('local:');
const books = (id: string) => `/api/contacts/address-books/${seg(id)}/contacts`;

export async function listAddressBooks(): Promise<AddressBook[]> {
  if (isLocalMode()) return listCardDavAddressBooks();
  return (await call<AddressBook[]>('GET', '/api/contacts/address-books')) ?? [];
}

export async function listContacts(addressBookId: string): Promise<Contact[]> {
  if (isCardDav(addressBookId)) return listCardDavContacts(addressBookId);
  return ((await call<Contact[]>('GET', books(addressBookId))) ?? []).map((c) => ({ ...c, addressBookId: c.addressBookId || addressBookId }));
}

export async function createContact(addressBookId: string, contact: Contact): Promise<Contact> {
  if (isCardDav(addressBookId)) return createCardDavContact(addressBookId, contact);
  return (await call<Contact>('POST', books(addressBookId), contact)) ?? contact;
}

export async function updateContact(addressBookId: string, uid: string, contact: Contact): Promise<Contact> {
  if (isCardDav(addressBookId)) return updateCardDavContact(addressBookId, contact);
  return (await call<Contact>('PUT', `${books(addressBookId)}/${seg(uid)}`, contact)) ?? contact;
}

export async function deleteContact(addressBookId: string, uid: string, href?: string): Promise<void> {
  if (isCardDav(addressBookId)) return deleteCardDavContact(addressBookId, uid, href);
  await call('DELETE', `${books(addressBookId)}/${seg(uid)}`);
}

export type Presence = 'online' | 'away' | 'dnd' | 'offline';

/** The chat statuses by user key; a failure gives none. */
export async function fetchPresence(): Promise<Record<string, string>> {
  try {
    return (await call<{ statuses?: Record<string, string> }>('GET', '/api/auth/chat/status'))?.statuses ?? {};
  } catch {
    return {};
  }
}

export function presenceOf(contact: Contact, statuses: Record<string, string>): Presence | null {
  if (contact.addressBookId !== DIRECTORY_BOOK_ID) return null;
  const local = contact.emails?.[0]?.value.split('@')[0];
  const status = statuses[contact.uid] ?? (local ? statuses[local] : undefined) ?? 'offline';
  return status === 'online' || status === 'away' || status === 'dnd' ? status : 'offline';
}

export const PRESENCE_LABELS: Record<Presence, string> = { online: 'Online', away: 'Away', dnd: 'Do not disturb', offline: 'Offline' };
