// An in-memory CalDAV/CardDAV server behind the fake request proxy: enough of
// the protocol to show what a client sends (paths, preconditions, bodies).
import type { DavCall, DavReply } from './fakeShell';

export interface FakeCollection {
  kind: 'calendar' | 'addressbook';
  displayName?: string;
  components?: string[];
  color?: string;
  resources: Map<string, { body: string; etag: string }>;
}

export interface FakeDavOptions {
  origin?: string;
  username: string;
  password: string;
  /** Leave out the principal and home-set answers, as servers without them do. */
  noPrincipal?: boolean;
  /** Extra entries in the home listing (raw `<d:response>` XML). */
  extraHomeResponses?: string[];
}

const xmlEscape = (s: string) => s.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');

export class FakeDavServer {
  readonly origin: string;
  readonly collections = new Map<string, FakeCollection>();
  private etagCounter = 0;
  readonly log: DavCall[] = [];

  constructor(private readonly options: FakeDavOptions) {
    this.origin = options.origin ?? 'https://dav.example.test';
  }

  get serverUrl(): string {
    return `${this.origin}/dav/`;
  }

  addCollection(path: string, collection: Omit<FakeCollection, 'resources'>): FakeCollection {
    const full = { ...collection, resources: new Map() };
    this.collections.set(path, full);
    return full;
  }

  put(path: string, body: string): string {
    const [collectionPath, name] = this.split(path);
    const etag = `"e${++this.etagCounter}"`;
    this.collections.get(collectionPath)!.resources.set(name, { body, etag });
    return etag;
  }

  resource(path: string): { body: string; etag: string } | undefined {
    const [collectionPath, name] = this.split(path);
    return this.collections.get(collectionPath)?.resources.get(name);
  }

  private split(path: string): [string, string] {
    const at = path.lastIndexOf('/');
    return [path.slice(0, at + 1), decodeURIComponent(path.slice(at + 1))];
  }

  handle = (call: DavCall): DavReply => {
    this.log.push(call);
    const expected = `Basic ${Buffer.from(`${this.options.username}:${this.options.password}`).toString('base64')}`;
    if (call.headers?.Authorization !== expected) return { status: 401, body: 'unauthorized' };
    const url = new URL(call.url);
    if (url.origin !== this.origin) return { status: 404 };
    const path = url.pathname;
    switch (call.method) {
      case 'PROPFIND':
        return this.propfind(path, call);
      case 'REPORT':
        return this.report(path);
      case 'GET': {
        const r = this.resource(path);
        return r ? { status: 200, headers: [['ETag', r.etag]], body: r.body } : { status: 404 };
      }
      case 'PUT':
        return this.putCall(path, call);
      case 'DELETE': {
        const [collectionPath, name] = this.split(path);
        const collection = this.collections.get(collectionPath);
        return collection?.resources.delete(name) ? { status: 204 } : { status: 404 };
      }
      default:
        return { status: 405 };
    }
  };

  private putCall(path: string, call: DavCall): DavReply {
    const [collectionPath] = this.split(path);
    if (!this.collections.has(collectionPath)) return { status: 409 };
    const existing = this.resource(path);
    const ifNoneMatch = call.headers?.['If-None-Match'];
    const ifMatch = call.headers?.['If-Match'];
    if (ifNoneMatch === '*' && existing) return { status: 412 };
    if (ifMatch !== undefined && (!existing || existing.etag !== ifMatch)) return { status: 412 };
    const etag = this.put(path, call.body ?? '');
    return { status: existing ? 204 : 201, headers: [['etag', etag]] };
  }

  private propfind(path: string, call: DavCall): DavReply {
    const body = call.body ?? '';
    const depth = call.headers?.Depth;
    if (path === '/dav/' && depth === '0') {
      if (this.options.noPrincipal || !body.includes('current-user-principal')) return this.multistatus([]);
      return this.multistatus([
        `<d:response><d:href>/dav/</d:href><d:propstat><d:prop><d:current-user-principal><d:href>/dav/principals/me/</d:href></d:current-user-principal></d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response>`,
      ]);
    }
    if (path === '/dav/principals/me/' && depth === '0') {
      return this.multistatus([
        `<d:response><d:href>/dav/principals/me/</d:href><d:propstat><d:prop><c:calendar-home-set><d:href>/dav/home/</d:href></c:calendar-home-set><a:addressbook-home-set><d:href>/dav/home/</d:href></a:addressbook-home-set></d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response>`,
      ]);
    }
    const home = this.options.noPrincipal ? '/dav/' : '/dav/home/';
    if (path === home && depth === '1') {
      const entries = [`<d:response><d:href>${home}</d:href><d:propstat><d:prop><d:resourcetype><d:collection/></d:resourcetype></d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response>`];
      for (const [p, c] of this.collections) {
        const type = c.kind === 'calendar' ? '<c:calendar/>' : '<a:addressbook/>';
        const comps = c.components ? `<c:supported-calendar-component-set>${c.components.map((n) => `<c:comp name="${n}"/>`).join('')}</c:supported-calendar-component-set>` : '';
        const name = c.displayName !== undefined ? `<d:displayname>${xmlEscape(c.displayName)}</d:displayname>` : '<d:displayname/>';
        const color = c.color ? `<ic:calendar-color>${c.color}</ic:calendar-color>` : '';
        entries.push(`<d:response><d:href>${p}</d:href><d:propstat><d:prop><d:resourcetype><d:collection/>${type}</d:resourcetype>${name}${comps}${color}</d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response>`);
      }
      return this.multistatus([...entries, ...(this.options.extraHomeResponses ?? [])]);
    }
    return { status: 404, body: '<html>\n  not   found\n</html>' };
  }

  private report(path: string): DavReply {
    const collection = this.collections.get(path.endsWith('/') ? path : `${path}/`);
    if (!collection) return { status: 404 };
    const dataTag = collection.kind === 'calendar' ? 'c:calendar-data' : 'a:address-data';
    const entries = [...collection.resources].map(
      ([name, r]) =>
        `<d:response><d:href>${path}${encodeURIComponent(name)}</d:href><d:propstat><d:prop><d:getetag>${xmlEscape(r.etag)}</d:getetag><${dataTag}>${xmlEscape(r.body)}</${dataTag}></d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response>`,
    );
    return this.multistatus(entries);
  }

  private multistatus(responses: string[]): DavReply {
    return {
      status: 207,
      body: `<?xml version="1.0"?><d:multistatus xmlns:d="DAV:" xmlns:c="urn:ietf:params:xml:ns:caldav" xmlns:a="urn:ietf:params:xml:ns:carddav" xmlns:ic="http://apple.com/ns/ical/">${responses.join('')}</d:multistatus>`,
    };
  }
}
