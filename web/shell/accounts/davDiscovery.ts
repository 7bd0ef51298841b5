// Finding the collections of a DAV account: the principal, its home set, and
// the collections inside the home. CalDAV and CardDAV differ only in the home
// property and the collection properties asked for.
import { listAccounts, type DavAccount, type DavProtocol } from './accountStore';
import { bodyExcerpt, davAuthHeaders, davRequest, isSuccess, resolveHref } from './dav';
import { parseMultistatus, type MultistatusEntry } from './multistatus';

export const DAV_NS = 'DAV:';
export const CALDAV_NS = 'urn:ietf:params:xml:ns:caldav';
export const CARDDAV_NS = 'urn:ietf:params:xml:ns:carddav';
export const APPLE_ICAL_NS = 'http://apple.com/ns/ical/';

export const XML_CONTENT_TYPE = 'application/xml; charset=utf-8';

/** `props` are qualified empty elements such as "d:displayname"; `c` is the protocol's namespace. */
export function propfindBody(protocolNs: string, props: readonly string[]): string {
  const extra = props.some((p) => p.startsWith('ic:')) ? ` xmlns:ic="${APPLE_ICAL_NS}"` : '';
  return (
    '<?xml version="1.0" encoding="utf-8"?>\n' +
    `<d:propfind xmlns:d="DAV:" xmlns:c="${protocolNs}"${extra}><d:prop>` +
    props.map((p) => `<${p}/>`).join('') +
    '</d:prop></d:propfind>'
  );
}

export async function propfind(
  url: string,
  depth: '0' | '1',
  body: string,
  auth: Record<string, string>,
): Promise<MultistatusEntry[]> {
  const reply = await davRequest('PROPFIND', url, { ...auth, Depth: depth, 'Content-Type': XML_CONTENT_TYPE }, body);
  if (reply.status !== 207 && !isSuccess(reply.status)) {
    const detail = bodyExcerpt(reply.body);
    throw new Error(`PROPFIND ${url} failed (${reply.status})${detail ? `: ${detail}` : ''}`);
  }
  return parseMultistatus(reply.body);
}

function firstProp(entries: MultistatusEntry[], name: string): string | undefined {
  return entries.find((e) => e.props[name])?.props[name];
}

export interface DiscoveryPlan {
  /** The protocol's namespace, bound to the prefix "c". */
  protocolNs: string;
  /** "calendar-home-set" or "addressbook-home-set". */
  homeSet: string;
  /** Qualified property elements asked of the home's children. */
  collectionProps: readonly string[];
}

export interface DiscoveredCollections {
  homeUrl: string;
  /** Every response of the home listing, with `href` resolved against the home URL. */
  entries: MultistatusEntry[];
}

export async function discoverCollections(account: DavAccount, plan: DiscoveryPlan): Promise<DiscoveredCollections> {
  const serverUrl = account.serverUrl.trim();
  const auth = await davAuthHeaders(account);
  let principalUrl = serverUrl;
  try {
    const found = firstProp(
      await propfind(serverUrl, '0', propfindBody(plan.protocolNs, ['d:current-user-principal']), auth),
      'current-user-principal',
    );
    if (found) principalUrl = resolveHref(serverUrl, found);
  } catch {
    // servers without principals keep their collections under the start URL
  }
  // The server URL, not the principal: a principal without a home set rarely
  // holds collections, while the start URL the user typed often does.
  let homeUrl = serverUrl;
  try {
    const found = firstProp(
      await propfind(principalUrl, '0', propfindBody(plan.protocolNs, [`c:${plan.homeSet}`]), auth),
      plan.homeSet,
    );
    if (found) homeUrl = resolveHref(principalUrl, found);
  } catch {
    // as above
  }
  const entries = await propfind(homeUrl, '1', propfindBody(plan.protocolNs, plan.collectionProps), auth);
  return { homeUrl, entries: entries.map((e) => ({ ...e, href: resolveHref(homeUrl, e.href) })) };
}

/** The last path segment of a collection URL, URI-decoded; "" when there is none. */
export function lastPathSegment(url: string): string {
  let path: string;
  try {
    path = new URL(url).pathname;
  } catch {
    path = url;
  }
  const segment = path.replace(/\/+$/, '').split('/').pop() ?? '';
  try {
    return decodeURIComponent(segment);
  } catch {
    return segment;
  }
}

/** "local:<account id>:<Base64 of the URI-component encoded URL>". */
export function localCollectionId(accountId: string, url: string): string {
  return `local:${accountId}:${btoa(encodeURIComponent(url))}`;
}

export function parseLocalCollectionId(id: string): { accountId: string; url: string } | null {
  if (!id.startsWith('local:')) return null;
  const rest = id.slice('local:'.length);
  const colon = rest.lastIndexOf(':');
  if (colon < 0) return null;
  try {
    return { accountId: rest.slice(0, colon), url: decodeURIComponent(atob(rest.slice(colon + 1))) };
  } catch {
    return null;
  }
}

/** The collection URL with one "/" before the resource name. */
export function resourceUrl(collectionUrl: string, uid: string, extension: string): string {
  const base = collectionUrl.endsWith('/') ? collectionUrl : `${collectionUrl}/`;
  return `${base}${encodeURIComponent(uid)}${extension}`;
}

/** Text made safe inside an XML element or attribute. */
export function escapeXml(text: string): string {
  return text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');
}

/** The stored accounts of one DAV protocol that have a server URL, in store order. */
export async function davAccounts(protocol: DavProtocol): Promise<DavAccount[]> {
  return (await listAccounts()).filter((a): a is DavAccount => {
    const r = a as Partial<DavAccount> | null;
    return !!r && r.protocol === protocol && typeof r.id === 'string' && typeof r.serverUrl === 'string' && r.serverUrl.trim() !== '';
  });
}

/** One collection of an account, ready for requests. */
export interface DavCollection {
  account: DavAccount;
  collectionUrl: string;
  auth: Record<string, string>;
}

export interface CollectionTexts {
  /** The id is not a "local:" collection id. */
  notLocal: string;
  /** The id names an account that is gone. */
  noAccount: string;
}

export async function openCollection(id: string, protocol: DavProtocol, texts: CollectionTexts): Promise<DavCollection> {
  const parsed = parseLocalCollectionId(id);
  if (!parsed) throw new Error(texts.notLocal);
  const account = (await davAccounts(protocol)).find((a) => a.id === parsed.accountId);
  if (!account) throw new Error(texts.noAccount);
  return { account, collectionUrl: parsed.url, auth: await davAuthHeaders(account) };
}

/** A Depth 1 REPORT on the collection; `failure` names the operation in the error ("CalDAV REPORT failed"). */
export async function reportCollection(c: DavCollection, body: string, failure: string): Promise<MultistatusEntry[]> {
  const reply = await davRequest('REPORT', c.collectionUrl, { ...c.auth, Depth: '1', 'Content-Type': XML_CONTENT_TYPE }, body);
  if (reply.status !== 207 && !isSuccess(reply.status)) throw new Error(`${failure} (${reply.status})`);
  return parseMultistatus(reply.body);
}

/** A PUT with its precondition; the reply's entity tag, when it sent one. */
export async function putResource(
  c: DavCollection,
  url: string,
  contentType: string,
  body: string,
  precondition: Record<string, string>,
  failure: string,
): Promise<string | undefined> {
  const reply = await davRequest('PUT', url, { ...c.auth, 'Content-Type': contentType, ...precondition }, body);
  if (!isSuccess(reply.status)) throw new Error(`${failure} (${reply.status})`);
  return reply.headers.etag;
}

/** `If-Match` with the entity tag the caller saw, when it saw one. */
export function ifMatch(etag: string | undefined): Record<string, string> {
  return etag ? { 'If-Match': etag } : {};
}
