// What the Contacts app computes: the shown list, the "Reports to" link and
// the contact an editor form saves.
import { REPORTS_TO, type Contact, type PostalAddress, type Relation, type TypedValue } from './types';

export function visibleContacts(contacts: readonly Contact[], search: string): Contact[] {
  const needle = search.trim().toLowerCase();
  const matches = (c: Contact) =>
    !needle ||
    [c.formattedName, c.organization, ...(c.emails ?? []).map((e) => e.value), ...(c.phones ?? []).map((p) => p.value)].some((f) =>
      (f ?? '').toLowerCase().includes(needle),
    );
  return contacts.filter(matches).sort((a, b) => a.formattedName.localeCompare(b.formattedName));
}

export function reportsTo(contact: Contact): Relation | undefined {
  return contact.relations?.find((r) => r.type === REPORTS_TO);
}

export function directReports(contact: Contact, all: readonly Contact[]): Contact[] {
  return all.filter((c) => c.uid !== contact.uid && c.relations?.some((r) => r.type === REPORTS_TO && 'uid' in r && r.uid === contact.uid));
}

/** The text the editor shows for a contact's "Reports to". */
export function reportsToText(contact: Contact, all: readonly Contact[]): string {
  const r = reportsTo(contact);
  if (!r) return '';
  if ('text' in r) return r.text;
  return all.find((c) => c.uid === r.uid)?.formattedName ?? '';
}

export interface ContactForm {
  givenName: string;
  familyName: string;
  addressBookId: string;
  organization: string;
  title: string;
  emails: TypedValue[];
  phones: TypedValue[];
  addresses: PostalAddress[];
  reportsTo: string;
  birthday: string;
  url: string;
  note: string;
}

export function formOf(contact: Contact | null, addressBookId: string, all: readonly Contact[]): ContactForm {
  return {
    givenName: contact?.givenName ?? '',
    familyName: contact?.familyName ?? '',
    addressBookId: contact?.addressBookId || addressBookId,
    organization: contact?.organization ?? '',
    title: contact?.title ?? '',
    emails: contact?.emails ?? [],
    phones: contact?.phones ?? [],
    addresses: contact?.addresses ?? [],
    reportsTo: contact ? reportsToText(contact, all) : '',
    birthday: contact?.birthday ?? '',
    url: contact?.url ?? '',
    note: contact?.note ?? '',
  };
}

const ADDRESS_PARTS = ['poBox', 'extended', 'street', 'city', 'region', 'postalCode', 'country'] as const;

/** The contact the form saves, over the edited one so that fields the form does not show stay. */
export function contactFromForm(form: ContactForm, base: Contact | null, all: readonly Contact[]): Contact | string {
  if (!form.addressBookId) return 'Pick an address book.';
  const t = (s: string) => s.trim();
  const given = t(form.givenName);
  const family = t(form.familyName);
  const organization = t(form.organization);
  const contact: Contact = { ...(base ?? { uid: '' }), addressBookId: form.addressBookId, formattedName: [given, family].filter(Boolean).join(' ') || organization || 'Unnamed contact' };
  const set = <K extends keyof Contact>(key: K, value: Contact[K] | undefined) => {
    if (value === undefined || value === '' || (Array.isArray(value) && value.length === 0)) delete contact[key];
    else contact[key] = value;
  };
  set('givenName', given);
  set('familyName', family);
  set('organization', organization);
  set('title', t(form.title));
  set('birthday', t(form.birthday));
  set('url', t(form.url));
  set('note', t(form.note));
  set('emails', form.emails.map((e) => ({ ...e, value: t(e.value) })).filter((e) => e.value));
  set('phones', form.phones.map((p) => ({ ...p, value: t(p.value) })).filter((p) => p.value));
  set(
    'addresses',
    form.addresses
      .map((a) => Object.fromEntries(Object.entries(a).map(([k, v]) => [k, typeof v === 'string' ? v.trim() : v]).filter(([, v]) => v)) as PostalAddress)
      .filter((a) => ADDRESS_PARTS.some((k) => a[k])),
  );
  const others = (base?.relations ?? []).filter((r) => r.type !== REPORTS_TO);
  const boss = t(form.reportsTo);
  const match = boss ? all.find((c) => c.uid !== base?.uid && c.formattedName.toLowerCase() === boss.toLowerCase()) : undefined;
  const link: Relation[] = boss ? [match ? { type: REPORTS_TO, uid: match.uid } : { type: REPORTS_TO, text: boss }] : [];
  set('relations', [...others, ...link]);
  return contact;
}

/** Website links that may open: web, mail and telephone addresses only. */
export function safeLink(url: string): string | null {
  try {
    const parsed = new URL(url.trim());
    return ['http:', 'https:', 'mailto:', 'tel:'].includes(parsed.protocol) ? parsed.href : null;
  } catch {
    return null;
  }
}
