// Address books on the user's own CardDAV servers (local mode).
import {
  CARDDAV_NS,
  davAccounts,
  davRequest,
  discoverCollections,
  escapeXml,
  hasResourceType,
  ifMatch,
  isSuccess,
  lastPathSegment,
  localCollectionId,
  newUid,
  openCollection,
  putResource,
  reportCollection,
  resolveHref,
  resourceUrl,
  type DavAccount,
  type DavCollection,
  type MultistatusEntry,
} from '../../shell/accounts';
import { UID_SUFFIX } from '../../shell/calendar';
import type { AddressBook, Contact } from './types';
import { parseVCard, parseVCards, serializeVCard, serializeVCardKeeping } from './vcard';

export const VCARD_CONTENT_TYPE = 'text/vcard; charset=utf-8';

export function cardDavAccounts(): Promise<DavAccount[]> {
  return davAccounts('carddav');
}

export async function discoverAddressBooks(account: DavAccount): Promise<AddressBook[]> {
  const { entries } = await discoverCollections(account, {
    protocolNs: CARDDAV_NS,
    homeSet: 'addressbook-home-set',
    collectionProps: ['d:displayname', 'd:resourcetype'],
  });
  return entries
    .filter((e) => hasResourceType(e, 'addressbook'))
    .map((e) => ({
      id: localCollectionId(account.id, e.href),
      name: e.props.displayname?.trim() || lastPathSegment(e.href) || 'Contacts',
      readOnly: false,
      source: 'local',
    }));
}

/** Every account's address books; an account whose discovery fails contributes nothing. */
export async function listCardDavAddressBooks(accounts?: DavAccount[]): Promise<AddressBook[]> {
  const list = accounts ?? (await cardDavAccounts());
  const found = await Promise.all(list.map((a) => discoverAddressBooks(a).catch(() => [])));
  return found.flat();
}

type Target = DavCollection;

function target(addressBookId: string): Promise<Target> {
  return openCollection(addressBookId, 'carddav', { notLocal: 'Not a local address book', noAccount: 'CardDAV account not found' });
}

function addressbookQuery(propFilter: string): string {
  return (
    '<?xml version="1.0" encoding="utf-8"?>\n' +
    `<c:addressbook-query xmlns:d="DAV:" xmlns:c="${CARDDAV_NS}"><d:prop><d:getetag/><c:address-data/></d:prop>` +
    `<c:filter>${propFilter}</c:filter></c:addressbook-query>`
  );
}

function report(t: Target, body: string): Promise<MultistatusEntry[]> {
  return reportCollection(t, body, 'CardDAV REPORT failed');
}

export async function listCardDavContacts(addressBookId: string): Promise<Contact[]> {
  const t = await target(addressBookId);
  const entries = await report(t, addressbookQuery('<c:prop-filter name="FN"/>'));
  return entries.flatMap((entry) => {
    const data = entry.props['address-data'];
    const card = data ? parseVCard(data) : null;
    if (!card) return [];
    const contact: Contact = { ...card, addressBookId, href: resolveHref(t.collectionUrl, entry.href) };
    if (entry.props.getetag) contact.etag = entry.props.getetag;
    return [contact];
  });
}

export function newContactUid(): string {
  return `${newUid()}@${UID_SUFFIX}`;
}

function put(t: Target, url: string, body: string, precondition: Record<string, string>, failure: string): Promise<string | undefined> {
  return putResource(t, url, VCARD_CONTENT_TYPE, body, precondition, failure);
}

function withoutServerFields(contact: Contact): Contact {
  const { etag: _e, href: _h, raw: _r, ...rest } = contact;
  return rest;
}

export async function createCardDavContact(addressBookId: string, contact: Contact): Promise<Contact> {
  const t = await target(addressBookId);
  const uid = contact.uid || newContactUid();
  const created: Contact = { ...withoutServerFields(contact), uid, addressBookId };
  const body = serializeVCard(created);
  const href = resourceUrl(t.collectionUrl, uid, '.vcf');
  const etag = await put(t, href, body, { 'If-None-Match': '*' }, 'CardDAV create failed');
  return { ...created, href, raw: { format: 'vcard', content: body }, ...(etag ? { etag } : {}) };
}

/** Written to where the server keeps it, refused (412) when it changed since it was read. */
export async function updateCardDavContact(addressBookId: string, contact: Contact): Promise<Contact> {
  const t = await target(addressBookId);
  const href = contact.href ?? resourceUrl(t.collectionUrl, contact.uid, '.vcf');
  const updated: Contact = { ...withoutServerFields(contact), addressBookId };
  const body = serializeVCardKeeping(updated, contact.raw?.content);
  const etag = await put(t, href, body, ifMatch(contact.etag), 'CardDAV update failed');
  const result: Contact = { ...updated, href, raw: { format: 'vcard', content: body } };
  const finalEtag = etag ?? contact.etag;
  if (finalEtag) result.etag = finalEtag;
  return result;
}

async function findHref(t: Target, uid: string): Promise<string | null> {
  let entries: MultistatusEntry[];
  try {
    entries = await report(t, addressbookQuery(`<c:prop-filter name="UID"><c:text-match collation="i;octet">${escapeXml(uid)}</c:text-match></c:prop-filter>`));
  } catch {
    entries = await report(t, addressbookQuery('<c:prop-filter name="FN"/>'));
  }
  const entry = entries.find((e) => parseVCards(e.props['address-data'] ?? '').some((c) => c.uid === uid));
  return entry ? resolveHref(t.collectionUrl, entry.href) : null;
}

/**
 * Deleted where the server keeps it: the href it reported, else the resource
 * that holds the UID (another client may have named it differently). A
 * resource that is already gone counts as deleted.
 */
export async function deleteCardDavContact(addressBookId: string, uid: string, href?: string): Promise<void> {
  const t = await target(addressBookId);
  const where = href ?? (await findHref(t, uid));
  if (!where) return;
  const reply = await davRequest('DELETE', where, t.auth);
  if (!isSuccess(reply.status) && reply.status !== 404) throw new Error(`CardDAV delete failed (${reply.status})`);
}
