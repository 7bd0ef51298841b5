// Reading a WebDAV multistatus reply. Servers differ in namespace prefixes and
// letter case, so elements are matched by their local name in lower case.

export interface XmlElement {
  /** Local name, lower-cased. */
  name: string;
  /** Attributes by local name, lower-cased. */
  attributes: Record<string, string>;
  children: Array<XmlElement | string>;
  /** Written as `<x/>`: such an element says the property has no value. */
  empty: boolean;
}

const ENTITIES: Record<string, string> = { lt: '<', gt: '>', quot: '"', apos: "'", amp: '&' };

/** The five named entities and numeric references; one pass, so "&amp;lt;" stays "&lt;". */
export function decodeEntities(text: string): string {
  return text.replace(/&(#x[0-9a-fA-F]+|#[0-9]+|[a-zA-Z]+);/g, (whole, ref: string) => {
    if (ref.startsWith('#')) {
      const code = ref[1] === 'x' || ref[1] === 'X' ? parseInt(ref.slice(2), 16) : parseInt(ref.slice(1), 10);
      return Number.isFinite(code) && code >= 0 && code <= 0x10ffff ? String.fromCodePoint(code) : whole;
    }
    return ENTITIES[ref] ?? whole;
  });
}

function localName(qualified: string): string {
  const colon = qualified.indexOf(':');
  return (colon >= 0 ? qualified.slice(colon + 1) : qualified).toLowerCase();
}

function parseAttributes(source: string): Record<string, string> {
  const attributes: Record<string, string> = {};
  const re = /([^\s=/]+)\s*=\s*("([^"]*)"|'([^']*)')/g;
  for (let m = re.exec(source); m; m = re.exec(source)) {
    attributes[localName(m[1]!)] = decodeEntities(m[3] ?? m[4] ?? '');
  }
  return attributes;
}

/** A forgiving reader: a reply that is not well-formed still yields what it can. */
export function parseXml(text: string): XmlElement {
  const root: XmlElement = { name: '#document', attributes: {}, children: [], empty: false };
  const stack: XmlElement[] = [root];
  const top = () => stack[stack.length - 1]!;
  let i = 0;
  while (i < text.length) {
    const lt = text.indexOf('<', i);
    if (lt < 0) {
      top().children.push(decodeEntities(text.slice(i)));
      break;
    }
    if (lt > i) top().children.push(decodeEntities(text.slice(i, lt)));
    if (text.startsWith('<!--', lt)) {
      const end = text.indexOf('-->', lt + 4);
      i = end < 0 ? text.length : end + 3;
    } else if (text.startsWith('<![CDATA[', lt)) {
      const end = text.indexOf(']]>', lt + 9);
      top().children.push(text.slice(lt + 9, end < 0 ? text.length : end));
      i = end < 0 ? text.length : end + 3;
    } else if (text.startsWith('<?', lt) || text.startsWith('<!', lt)) {
      const end = text.indexOf('>', lt);
      i = end < 0 ? text.length : end + 1;
    } else {
      const end = findTagEnd(text, lt);
      const inner = text.slice(lt + 1, end);
      i = end + 1;
      if (inner.startsWith('/')) {
        const name = localName(inner.slice(1).trim());
        const at = stack.map((e) => e.name).lastIndexOf(name);
        if (at > 0) stack.length = at;
        continue;
      }
      const empty = inner.endsWith('/');
      const body = empty ? inner.slice(0, -1) : inner;
      const nameEnd = body.search(/[\s/]|$/);
      const element: XmlElement = {
        name: localName(body.slice(0, nameEnd)),
        attributes: parseAttributes(body.slice(nameEnd)),
        children: [],
        empty,
      };
      top().children.push(element);
      if (!empty) stack.push(element);
    }
  }
  return root;
}

// A ">" inside a quoted attribute value does not end the tag.
function findTagEnd(text: string, from: number): number {
  let quote: string | null = null;
  for (let j = from + 1; j < text.length; j++) {
    const c = text[j];
    if (quote) {
      if (c === quote) quote = null;
    } else if (c === '"' || c === "'") quote = c;
    else if (c === '>') return j;
  }
  return text.length;
}

export function childElements(element: XmlElement): XmlElement[] {
  return element.children.filter((c): c is XmlElement => typeof c !== 'string');
}

/** Every element of that local name below `element`, in document order. */
export function descendants(element: XmlElement, name: string): XmlElement[] {
  const found: XmlElement[] = [];
  const walk = (e: XmlElement) => {
    for (const child of childElements(e)) {
      if (child.name === name) found.push(child);
      walk(child);
    }
  };
  walk(element);
  return found;
}

export function textContent(element: XmlElement): string {
  return element.children.map((c) => (typeof c === 'string' ? c : textContent(c))).join('');
}

export interface MultistatusEntry {
  href: string;
  status?: string;
  props: Record<string, string>;
}

const HREF_PROPS = ['calendar-home-set', 'addressbook-home-set', 'current-user-principal'];
const TEXT_PROPS = ['displayname', 'getetag', 'calendar-color', 'calendar-data', 'address-data', 'status'];

function firstWithValue(response: XmlElement, name: string): XmlElement | undefined {
  return descendants(response, name).find((e) => !e.empty);
}

export function parseMultistatus(xml: string): MultistatusEntry[] {
  return descendants(parseXml(xml), 'response').map((response) => {
    const hrefElement = descendants(response, 'href')[0];
    const props: Record<string, string> = {};
    const resourceType = firstWithValue(response, 'resourcetype');
    if (resourceType) props.resourcetype = childElements(resourceType).map((e) => e.name).join(',');
    const components = firstWithValue(response, 'supported-calendar-component-set');
    if (components) {
      props['supported-calendar-component-set'] = childElements(components)
        .map((e) => e.attributes.name)
        .filter((n): n is string => n !== undefined)
        .map((n) => n.toUpperCase())
        .join(',');
    }
    for (const name of HREF_PROPS) {
      const element = firstWithValue(response, name);
      const href = element && descendants(element, 'href')[0];
      if (href) props[name] = textContent(href).trim();
    }
    for (const name of TEXT_PROPS) {
      const element = firstWithValue(response, name);
      if (element) props[name] = textContent(element).trim();
    }
    const entry: MultistatusEntry = { href: hrefElement ? textContent(hrefElement).trim() : '', props };
    if (props.status !== undefined) entry.status = props.status;
    return entry;
  });
}

/** Resource types are exact tokens: "calendar-proxy-read" is no calendar. */
export function hasResourceType(entry: MultistatusEntry, token: string): boolean {
  return (entry.props.resourcetype ?? '').split(',').includes(token);
}
