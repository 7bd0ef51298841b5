// The people directory: look a person up by address, or search as the user
// types. Contacts shows it; Files suggests share recipients from it, the
// Calendar's editor attendees.
import { callCollection, storedSessionToken } from '../server/serverClient';

export interface DirectoryEntry {
  uid: string;
  addressBookId: string;
  formattedName: string;
  organization?: string;
  title?: string;
  photoUrl?: string;
  email: string;
}

/** The part of a server contact the directory reads: an entry's fields, with all its addresses. */
type DirectoryContact = Omit<DirectoryEntry, 'email'> & { emails?: Array<{ value: string }> };

const seg = encodeURIComponent;

const FAILURE = 'contacts lookup failed';

function find(path: string, failure = FAILURE): Promise<DirectoryContact[] | null> {
  return callCollection<DirectoryContact[]>('GET', path, undefined, failure, storedSessionToken());
}

function entryOf(c: DirectoryContact, email: string): DirectoryEntry {
  return {
    uid: c.uid,
    addressBookId: c.addressBookId,
    formattedName: c.formattedName,
    ...(c.organization ? { organization: c.organization } : {}),
    ...(c.title ? { title: c.title } : {}),
    ...(c.photoUrl ? { photoUrl: c.photoUrl } : {}),
    email,
  };
}

export async function lookupDirectory(address: string): Promise<DirectoryEntry[]> {
  const asked = address.trim();
  if (!asked) return [];
  const list = (await find(`/api/contacts/lookup?email=${seg(asked)}`)) ?? [];
  return list.map((c) => {
    const own = c.emails?.find((e) => e.value.toLowerCase() === asked.toLowerCase())?.value;
    return entryOf(c, own ?? c.emails?.[0]?.value ?? asked);
  });
}

/**
 * One entry per address of each person found; people without an address are
 * left out. A failure reads "<failure> (<status>): <reply>".
 */
export async function searchDirectory(text: string, limit = 8, failure = FAILURE): Promise<DirectoryEntry[]> {
  if (!text.trim()) return [];
  const list = (await find(`/api/contacts/search?q=${seg(text)}&limit=${limit}`, failure)) ?? [];
  return list.flatMap((c) => (c.emails ?? []).map((e) => entryOf(c, e.value)));
}
