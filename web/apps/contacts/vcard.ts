// vCard 3.0 (RFC 2426) writing and reading for CardDAV.
import { escapeText, joinContentLines, paramValue, parseContentLine, splitUnescaped, unescapeText, unfoldLines, type ContentLine } from '../../shell/calendar';
import type { Contact, PostalAddress, Relation, TypedValue } from './types';

export const VCARD_PRODID = '-//Orlinde Razadozaz//contacts-service v1//EN';

const present = (s: string | undefined): s is string => s !== undefined && s !== '';

function nameFromParts(c: Pick<Contact, 'givenName' | 'middleName' | 'familyName'>): string {
  return [c.givenName, c.middleName, c.familyName].filter(present).join(' ');
}

function typeParam(type: string | undefined): string {
  return type ? `;TYPE=${paramValue(type.toUpperCase())}` : '';
}

/**
 * An inline picture in vCard 3.0's own form: servers that read PHOTO as text
 * (Radicale among them) cut a data URL at its comma and lose the picture.
 */
function photoLine(url: string): string {
  const inline = /^data:image\/([a-z0-9.+-]+);base64,(.*)$/is.exec(url.trim());
  if (inline) return `PHOTO;ENCODING=b;TYPE=${inline[1]!.toUpperCase()}:${inline[2]!.replace(/\s+/g, '')}`;
  return `PHOTO;VALUE=URI:${url}`;
}

const ADR_PARTS: Array<keyof Omit<PostalAddress, 'type'>> = ['poBox', 'extended', 'street', 'city', 'region', 'postalCode', 'country'];

/** The property lines of a card by property, in the order they are written (UID, FN, N, … RELATED). */
function propertyGroups(c: Contact): Array<[string, string[]]> {
  const one = (line: string | false | undefined | '') => (line ? [line] : []);
  return [
    ['UID', [`UID:${escapeText(c.uid)}`]],
    ['FN', [`FN:${escapeText(c.formattedName || nameFromParts(c) || 'Unnamed contact')}`]],
    // N is required in vCard 3.0, even when it has nothing to say.
    ['N', [`N:${[c.familyName, c.givenName, c.middleName, c.honorificPrefix, c.honorificSuffix].map((p) => escapeText(p ?? '')).join(';')}`]],
    ['NICKNAME', one(c.nickname && `NICKNAME:${escapeText(c.nickname)}`)],
    ['ORG', one(c.organization && `ORG:${escapeText(c.organization)}`)],
    ['TITLE', one(c.title && `TITLE:${escapeText(c.title)}`)],
    ['BDAY', one(c.birthday && `BDAY:${c.birthday.replace(/-/g, '')}`)],
    ['URL', one(c.url && `URL:${c.url}`)],
    ['NOTE', one(c.note && `NOTE:${escapeText(c.note)}`)],
    ['CATEGORIES', one(!!c.categories?.length && `CATEGORIES:${c.categories.map(escapeText).join(',')}`)],
    ['PHOTO', one(c.photoUrl && photoLine(c.photoUrl))],
    ['EMAIL', (c.emails ?? []).map((e) => `EMAIL${typeParam(e.type)}:${e.value}`)],
    ['TEL', (c.phones ?? []).map((p) => `TEL${typeParam(p.type)}:${p.value}`)],
    ['ADR', (c.addresses ?? []).map((a) => `ADR${typeParam(a.type)}:${ADR_PARTS.map((k) => escapeText(a[k] ?? '')).join(';')}`)],
    [
      'RELATED',
      (c.relations ?? []).map((r) =>
        'uid' in r
          ? `RELATED${r.type ? `;TYPE=${paramValue(r.type.toLowerCase())}` : ''};VALUE=URI:urn:uuid:${r.uid}`
          : `RELATED${r.type ? `;TYPE=${paramValue(r.type)}` : ''}:${escapeText(r.text)}`,
      ),
    ],
  ];
}

/** The property lines of a card, without BEGIN, VERSION, PRODID and END. */
function cardProperties(c: Contact): string[] {
  return propertyGroups(c).flatMap(([, lines]) => lines);
}

export function serializeVCard(contact: Contact): string {
  return joinContentLines(['BEGIN:VCARD', 'VERSION:3.0', `PRODID:${VCARD_PRODID}`, ...cardProperties(contact), 'END:VCARD']);
}

/** Apple and others group related lines ("item1.EMAIL"); the group says nothing about the property. */
function baseName(name: string): string {
  const dot = name.lastIndexOf('.');
  return dot >= 0 ? name.slice(dot + 1) : name;
}

const WRITTEN = new Set(['BEGIN', 'END', 'VERSION', 'PRODID', 'UID', 'FN', 'N', 'NICKNAME', 'ORG', 'TITLE', 'BDAY', 'URL', 'NOTE', 'CATEGORIES', 'PHOTO', 'EMAIL', 'TEL', 'ADR', 'RELATED', 'REV']);

/** The fields of a contact that one property fills. */
const FIELDS: Record<string, ReadonlyArray<keyof Contact>> = {
  FN: ['formattedName'],
  N: ['familyName', 'givenName', 'middleName', 'honorificPrefix', 'honorificSuffix'],
  NICKNAME: ['nickname'],
  ORG: ['organization'],
  TITLE: ['title'],
  BDAY: ['birthday'],
  URL: ['url'],
  NOTE: ['note'],
  CATEGORIES: ['categories'],
  PHOTO: ['photoUrl'],
};
const LISTS: Record<string, 'emails' | 'phones' | 'addresses' | 'relations'> = { EMAIL: 'emails', TEL: 'phones', ADR: 'addresses', RELATED: 'relations' };

const same = (a: unknown, b: unknown) => JSON.stringify(a ?? null) === JSON.stringify(b ?? null);

/**
 * The card written with the stored card's own lines wherever the contact
 * still says what they say: a property whose fields did not change keeps
 * every line it had (five URLs, the units of an ORG, a birthday without a
 * year, "TYPE=WORK,VOICE"), a changed one is written afresh with its further
 * lines kept, and lines this writer does not produce (instant-messaging
 * handles, labels, GEO, other clients' own properties) are carried over as
 * they were. Saving never drops what another client wrote.
 */
export function serializeVCardKeeping(contact: Contact, stored: string | null | undefined): string {
  const kept: string[] = [];
  const byName = new Map<string, Array<{ raw: string; line: ContentLine }>>();
  if (stored) {
    let depth = 0;
    for (const raw of unfoldLines(stored)) {
      const line = parseContentLine(raw, 'TYPE');
      if (!line) continue;
      const name = baseName(line.name);
      if (name === 'BEGIN') depth++;
      if (depth === 1 && !WRITTEN.has(name)) kept.push(raw);
      else if (depth === 1 && name !== 'BEGIN') byName.set(name, [...(byName.get(name) ?? []), { raw, line }]);
      if (name === 'END' && --depth <= 0) break;
    }
  }
  if (!stored || byName.size === 0) return serializeVCard(contact);
  const was = readCard([...byName.values()].flat().map((l) => l.line), '') ?? ({} as Partial<Contact>);
  const itemOf = (line: ContentLine, list: (typeof LISTS)[string]) => (readFields([line]).fields[list] as unknown[] | undefined)?.[0];
  const lines: string[] = [];
  for (const [name, fresh] of propertyGroups(contact)) {
    const old = byName.get(name) ?? [];
    const fields = FIELDS[name];
    const list = LISTS[name];
    if (fields) {
      if (old.length && fields.every((f) => same(contact[f], was[f]))) lines.push(...old.map((l) => l.raw));
      else if (fresh.length) {
        let first = fresh[0]!;
        // A new organisation name keeps the units under it.
        if (name === 'ORG' && old[0]) first += old[0].line.value.slice(splitUnescaped(old[0].line.value, ';')[0]!.length);
        lines.push(first, ...old.slice(1).map((l) => l.raw));
      }
    } else if (list) {
      const used = new Set<number>();
      const items = (contact[list] ?? []) as unknown[];
      items.forEach((item, i) => {
        const at = old.findIndex((l, n) => !used.has(n) && same(itemOf(l.line, list), item));
        if (at >= 0) {
          used.add(at);
          lines.push(old[at]!.raw);
        } else lines.push(fresh[i]!);
      });
    } else lines.push(...fresh);
  }
  return joinContentLines(['BEGIN:VCARD', 'VERSION:3.0', `PRODID:${VCARD_PRODID}`, ...lines, ...kept, 'END:VCARD']);
}

// ---- reading -----------------------------------------------------------------

function firstType(line: ContentLine): string | undefined {
  const t = line.params.TYPE?.split(',').map((s) => s.trim()).find(Boolean);
  return t ? t.toLowerCase() : undefined;
}

function structured(value: string, separator: ';' | ','): string[] {
  return splitUnescaped(value, separator).map(unescapeText);
}

function birthday(value: string): string | undefined {
  const v = value.trim();
  const digits = v.replace(/-/g, '');
  if (/^\d{8}$/.test(digits)) return `${digits.slice(0, 4)}-${digits.slice(4, 6)}-${digits.slice(6, 8)}`;
  return /^\d{4}-\d{2}-\d{2}/.test(v) ? v.slice(0, 10) : undefined;
}

function photo(line: ContentLine): string | undefined {
  const value = line.value.trim();
  if (line.params.VALUE?.toUpperCase() === 'URI' || /^(https?|data):/i.test(value)) return value;
  const encoding = line.params.ENCODING?.toUpperCase();
  if (encoding === 'B' || encoding === 'BASE64') {
    const type = (line.params.TYPE?.split(',')[0] ?? '').trim().toLowerCase().replace(/^image\//, '');
    return `data:image/${type || 'jpeg'};base64,${value.replace(/\s+/g, '')}`;
  }
  return undefined;
}

function relation(line: ContentLine): Relation {
  const type = (line.params.TYPE?.split(',')[0] ?? '').trim().toLowerCase() || 'co-worker';
  const value = line.value.trim();
  const uid = /^urn:uuid:(.+)$/i.exec(value);
  if (uid && (line.params.VALUE?.toUpperCase() === 'URI' || /^urn:uuid:/i.test(value))) return { type, uid: uid[1]! };
  return { type, text: unescapeText(line.value) };
}

/** The first line of a property is the one shown and edited; further ones are kept as they are. */
function setIf<K extends keyof Contact>(c: Partial<Contact>, key: K, value: Contact[K] | undefined): void {
  if (value !== undefined && value !== '' && c[key] === undefined) c[key] = value;
}

function readCard(lines: ContentLine[], text: string): Contact | null {
  const { fields: c, uid, fn } = readFields(lines);
  if (!uid) return null;
  return {
    ...c,
    uid,
    addressBookId: '',
    formattedName: fn || nameFromParts(c) || 'Unnamed contact',
    raw: { format: 'vcard', content: text },
  };
}

function readFields(lines: readonly ContentLine[]): { fields: Partial<Contact>; uid: string | undefined; fn: string | undefined } {
  const c: Partial<Contact> = {};
  let uid: string | undefined;
  let fn: string | undefined;
  for (const line of lines) {
    const typed = (): TypedValue => {
      const t = firstType(line);
      return t ? { value: line.value.trim(), type: t } : { value: line.value.trim() };
    };
    switch (baseName(line.name)) {
      case 'UID':
        uid = unescapeText(line.value.trim());
        break;
      case 'FN':
        fn ??= unescapeText(line.value).trim();
        break;
      case 'N': {
        const [family, given, middle, prefix, suffix] = structured(line.value, ';');
        setIf(c, 'familyName', family);
        setIf(c, 'givenName', given);
        setIf(c, 'middleName', middle);
        setIf(c, 'honorificPrefix', prefix);
        setIf(c, 'honorificSuffix', suffix);
        break;
      }
      case 'NICKNAME':
        setIf(c, 'nickname', unescapeText(line.value));
        break;
      case 'ORG':
        setIf(c, 'organization', structured(line.value, ';')[0]);
        break;
      case 'TITLE':
        setIf(c, 'title', unescapeText(line.value));
        break;
      case 'BDAY':
        setIf(c, 'birthday', birthday(line.value));
        break;
      case 'URL':
        setIf(c, 'url', line.value.trim());
        break;
      case 'NOTE':
        setIf(c, 'note', unescapeText(line.value));
        break;
      case 'CATEGORIES': {
        const list = structured(line.value, ',').map((s) => s.trim()).filter(Boolean);
        if (list.length) c.categories = [...(c.categories ?? []), ...list];
        break;
      }
      case 'PHOTO':
        setIf(c, 'photoUrl', photo(line));
        break;
      case 'EMAIL':
        c.emails = [...(c.emails ?? []), typed()];
        break;
      case 'TEL':
        c.phones = [...(c.phones ?? []), typed()];
        break;
      case 'ADR': {
        const parts = structured(line.value, ';');
        const a: PostalAddress = {};
        const t = firstType(line);
        if (t) a.type = t;
        ADR_PARTS.forEach((k, i) => {
          if (parts[i]) a[k] = parts[i];
        });
        c.addresses = [...(c.addresses ?? []), a];
        break;
      }
      case 'RELATED':
        c.relations = [...(c.relations ?? []), relation(line)];
        break;
    }
  }
  return { fields: c, uid, fn };
}

/** Every card of the text that has a UID. */
export function parseVCards(text: string): Contact[] {
  const cards: Contact[] = [];
  let current: ContentLine[] | null = null;
  for (const raw of unfoldLines(text)) {
    // A parameter without "=" is a TYPE, as vCard 2.1 wrote them ("TEL;CELL:").
    const line = parseContentLine(raw, 'TYPE');
    if (!line) continue;
    const value = line.value.trim().toUpperCase();
    if (line.name === 'BEGIN' && value === 'VCARD') current = [];
    else if (line.name === 'END' && value === 'VCARD') {
      if (current) {
        const card = readCard(current, text);
        if (card) cards.push(card);
      }
      current = null;
    } else current?.push(line);
  }
  return cards;
}

export function parseVCard(text: string): Contact | null {
  return parseVCards(text)[0] ?? null;
}
