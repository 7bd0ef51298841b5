// The Contacts app: address books, a searchable list, the detail of one
// contact and its editor.
import { useCallback, useEffect, useMemo, useState } from 'react';
import type { AppViewProps } from '../../shell/apps/appRecord';
import { isBackendNotConnected } from '../../shell/server/serverClient';
import { readJson, STORAGE_KEYS, writeJson } from '../../shell/storage';
import { avatarColor, initials, photoSource } from './avatar';
import { contactFromForm, directReports, formOf, reportsTo, safeLink, visibleContacts, type ContactForm } from './contactsModel';
import {
  createContact,
  deleteContact,
  fetchPresence,
  listAddressBooks,
  listContacts,
  presenceOf,
  PRESENCE_LABELS,
  updateContact,
} from './contactsService';
import type { AddressBook, Contact, PostalAddress, TypedValue } from './types';
import './contacts.css';

const message = (e: unknown, fallback: string) => (e instanceof Error && e.message ? e.message : fallback);
const isStringList = (v: unknown): v is string[] => Array.isArray(v) && v.every((s) => typeof s === 'string');

// Contacts whose remote photo the user chose to load, for this session.
const remotePhotosAllowed = new Set<string>();

function Avatar({ contact, size = 32 }: { contact: Contact; size?: number }) {
  const photo = photoSource(contact.photoUrl, remotePhotosAllowed.has(contact.uid));
  if (photo && 'src' in photo) {
    return <img className="ow-contacts__avatar" src={photo.src} alt="" width={size} height={size} />;
  }
  return (
    <span className="ow-contacts__avatar" style={{ background: avatarColor(contact.uid), width: size, height: size, fontSize: size * 0.4 }} aria-hidden>
      {initials(contact)}
    </span>
  );
}

function Rows({ label, rows, kind, onChange }: { label: string; rows: TypedValue[]; kind: string; onChange(rows: TypedValue[]): void }) {
  return (
    <fieldset className="ow-contacts__rows">
      <legend>{label}</legend>
      {rows.map((r, i) => (
        <div key={i} className="ow-contacts__row-edit">
          <input aria-label={`${label} ${i + 1}`} value={r.value} onChange={(e) => onChange(rows.map((x, j) => (j === i ? { ...x, value: e.target.value } : x)))} />
          <input aria-label={`${label} ${i + 1} type`} className="ow-contacts__type" value={r.type ?? ''} onChange={(e) => onChange(rows.map((x, j) => (j === i ? { ...x, type: e.target.value } : x)))} />
          <button type="button" aria-label={`Remove ${label} ${i + 1}`} onClick={() => onChange(rows.filter((_, j) => j !== i))}>
            ×
          </button>
        </div>
      ))}
      <button type="button" onClick={() => onChange([...rows, { value: '', type: kind }])}>
        + Add
      </button>
    </fieldset>
  );
}

const ADDRESS_FIELDS: [keyof PostalAddress, string][] = [
  ['street', 'Street'],
  ['city', 'City'],
  ['region', 'Region'],
  ['postalCode', 'Postal code'],
  ['country', 'Country'],
];

function Editor({
  contact,
  form: initial,
  books,
  all,
  onSaved,
  onClose,
}: {
  contact: Contact | null;
  form: ContactForm;
  books: AddressBook[];
  all: Contact[];
  onSaved(c: Contact): void;
  onClose(): void;
}) {
  const [form, setForm] = useState(initial);
  const [error, setError] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const set = (next: Partial<ContactForm>) => setForm((f) => ({ ...f, ...next }));
  const text = (key: keyof ContactForm, label: string, type = 'text') => (
    <label>
      {label}
      <input type={type} value={form[key] as string} onChange={(e) => set({ [key]: e.target.value })} />
    </label>
  );
  const save = async () => {
    const next = contactFromForm(form, contact, all);
    if (typeof next === 'string') return setError(next);
    setSaving(true);
    try {
      const saved =
        contact?.uid && contact.etag !== undefined ? await updateContact(next.addressBookId, contact.uid, next) : await createContact(next.addressBookId, next);
      onSaved(saved);
    } catch (e) {
      setError(message(e, 'Failed to save.'));
      setSaving(false);
    }
  };
  return (
    <form className="ow-contacts__editor" data-testid="contact-editor" onSubmit={(e) => (e.preventDefault(), void save())}>
      <h2>{contact ? 'Edit contact' : 'New contact'}</h2>
      <div className="ow-contacts__pair">
        {text('givenName', 'Given name')}
        {text('familyName', 'Family name')}
      </div>
      <label>
        Address book
        <select value={form.addressBookId} onChange={(e) => set({ addressBookId: e.target.value })}>
          {books
            .filter((b) => !b.readOnly)
            .map((b) => (
              <option key={b.id} value={b.id}>
                {b.name}
              </option>
            ))}
        </select>
      </label>
      <div className="ow-contacts__pair">
        {text('organization', 'Organization')}
        {text('title', 'Title')}
      </div>
      <Rows label="Email" kind="home" rows={form.emails} onChange={(emails) => set({ emails })} />
      <Rows label="Phone" kind="cell" rows={form.phones} onChange={(phones) => set({ phones })} />
      <fieldset className="ow-contacts__rows">
        <legend>Address</legend>
        {form.addresses.map((a, i) => (
          <div key={i} className="ow-contacts__address-edit">
            {ADDRESS_FIELDS.map(([k, label]) => (
              <input
                key={k}
                aria-label={`${label} ${i + 1}`}
                placeholder={label}
                value={(a[k] as string | undefined) ?? ''}
                onChange={(e) => set({ addresses: form.addresses.map((x, j) => (j === i ? { ...x, [k]: e.target.value } : x)) })}
              />
            ))}
            <button type="button" aria-label={`Remove address ${i + 1}`} onClick={() => set({ addresses: form.addresses.filter((_, j) => j !== i) })}>
              ×
            </button>
          </div>
        ))}
        <button type="button" onClick={() => set({ addresses: [...form.addresses, { type: 'home' }] })}>
          + Add
        </button>
      </fieldset>
      <label>
        Reports to
        <input list="ow-contacts-names" value={form.reportsTo} onChange={(e) => set({ reportsTo: e.target.value })} />
        <datalist id="ow-contacts-names">
          {all
            .filter((c) => c.uid !== contact?.uid)
            .map((c) => (
              <option key={`${c.addressBookId}|${c.uid}`} value={c.formattedName} />
            ))}
        </datalist>
      </label>
      {text('birthday', 'Birthday', 'date')}
      {text('url', 'Website')}
      <label>
        Note
        <textarea rows={3} value={form.note} onChange={(e) => set({ note: e.target.value })} />
      </label>
      {error && (
        <p className="ow-contacts__error" role="alert">
          {error}
        </p>
      )}
      <div className="ow-contacts__actions">
        <button type="button" onClick={onClose}>
          Cancel
        </button>
        <button type="submit" className="ow-contacts__primary" disabled={saving}>
          {saving ? 'Saving…' : contact ? 'Save' : 'Create'}
        </button>
      </div>
    </form>
  );
}

function Detail({ contact, all, bookName, onSelect, onEdit, onDelete }: { contact: Contact; all: Contact[]; bookName: string; onSelect(c: Contact): void; onEdit(): void; onDelete(): void }) {
  const boss = reportsTo(contact);
  const bossContact = boss && 'uid' in boss ? all.find((c) => c.uid === boss.uid) : undefined;
  const reports = directReports(contact, all);
  const website = contact.url ? safeLink(contact.url) : null;
  const [, showPhoto] = useState(0);
  const remotePhoto = photoSource(contact.photoUrl, remotePhotosAllowed.has(contact.uid));
  return (
    <div className="ow-contacts__detail" data-testid="contact-detail">
      <div className="ow-contacts__detail-head">
        <Avatar contact={contact} size={64} />
        <div>
          <h2>{contact.formattedName}</h2>
          {(contact.title || contact.organization) && <p className="ow-muted">{[contact.title, contact.organization].filter(Boolean).join(' · ')}</p>}
          <p className="ow-muted">{bookName}</p>
          {remotePhoto && 'remote' in remotePhoto && (
            <button
              type="button"
              className="ow-contacts__remote-photo"
              onClick={() => {
                remotePhotosAllowed.add(contact.uid);
                showPhoto((n) => n + 1);
              }}
            >
              Load remote picture
            </button>
          )}
        </div>
      </div>
      <div className="ow-contacts__actions">
        <button type="button" onClick={onEdit}>
          Edit
        </button>
        <button type="button" className="ow-contacts__danger" onClick={onDelete}>
          Delete
        </button>
      </div>
      <dl>
        {contact.emails?.length ? (
          <>
            <dt>Email</dt>
            {contact.emails.map((e) => (
              <dd key={e.value}>
                <a href={`mailto:${e.value}`}>{e.value}</a>
                {e.type ? ` (${e.type})` : ''}
              </dd>
            ))}
          </>
        ) : null}
        {contact.phones?.length ? (
          <>
            <dt>Phone</dt>
            {contact.phones.map((p) => (
              <dd key={p.value}>
                <a href={`tel:${p.value}`}>{p.value}</a>
                {p.type ? ` (${p.type})` : ''}
              </dd>
            ))}
          </>
        ) : null}
        {contact.addresses?.length ? (
          <>
            <dt>Address</dt>
            {contact.addresses.map((a, i) => (
              <dd key={i}>
                {[a.street, a.city, a.region, a.postalCode, a.country].filter(Boolean).join(', ')}
                {a.type ? ` (${a.type})` : ''}
              </dd>
            ))}
          </>
        ) : null}
        {contact.url && (
          <>
            <dt>Website</dt>
            <dd>
              {website ? (
                <a href={website} target="_blank" rel="noopener noreferrer">
                  {contact.url}
                </a>
              ) : (
                contact.url
              )}
            </dd>
          </>
        )}
        {contact.birthday && (
          <>
            <dt>Birthday</dt>
            <dd>{contact.birthday}</dd>
          </>
        )}
        {boss && (
          <>
            <dt>Reports to</dt>
            <dd>
              {bossContact ? (
                <button type="button" className="ow-link-button" onClick={() => onSelect(bossContact)}>
                  {bossContact.formattedName}
                </button>
              ) : 'text' in boss ? (
                boss.text
              ) : (
                ''
              )}
            </dd>
          </>
        )}
        {reports.length > 0 && (
          <>
            <dt>Direct reports</dt>
            {reports.map((r) => (
              <dd key={r.uid}>
                <button type="button" className="ow-link-button" onClick={() => onSelect(r)}>
                  {r.formattedName}
                </button>
              </dd>
            ))}
          </>
        )}
        {contact.note && (
          <>
            <dt>Note</dt>
            <dd className="ow-contacts__note">{contact.note}</dd>
          </>
        )}
      </dl>
    </div>
  );
}

export default function ContactsApp(_props: AppViewProps) {
  const [books, setBooks] = useState<AddressBook[]>([]);
  const [visible, setVisible] = useState<Set<string> | null>(null);
  const [contacts, setContacts] = useState<Contact[]>([]);
  const [search, setSearch] = useState('');
  const [selected, setSelected] = useState<{ uid: string; book: string } | null>(null);
  const [editing, setEditing] = useState<{ contact: Contact | null } | null>(null);
  const [confirm, setConfirm] = useState<Contact | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [reload, setReload] = useState(0);
  const [statuses, setStatuses] = useState<Record<string, string>>({});

  useEffect(() => {
    listAddressBooks().then(
      (list) => {
        setBooks(list);
        const stored = readJson<string[] | null>(STORAGE_KEYS.contactsVisibleIds, null, (v): v is string[] | null => v === null || isStringList(v));
        setVisible(new Set(stored ?? list.map((b) => b.id)));
      },
      (e: unknown) => setError(isBackendNotConnected(e) ? 'Contacts backend not connected. Sign in to connect.' : message(e, 'Failed to load address books.')),
    );
  }, []);
  useEffect(() => {
    if (visible) writeJson(STORAGE_KEYS.contactsVisibleIds, [...visible]);
  }, [visible]);

  useEffect(() => {
    if (!visible) return;
    let live = true;
    const shown = books.filter((b) => visible.has(b.id));
    void Promise.all(
      shown.map((b) =>
        listContacts(b.id).then(
          (list) => ({ list, failure: null as string | null }),
          (e: unknown) => ({ list: [] as Contact[], failure: `${b.name}: ${message(e, 'Failed to load contacts.')}` }),
        ),
      ),
    ).then((answers) => {
      if (!live) return;
      setContacts(answers.flatMap((a) => a.list));
      const failure = answers.find((a) => a.failure)?.failure;
      if (failure) setError((current) => current ?? failure);
    });
    return () => {
      live = false;
    };
  }, [books, visible, reload]);

  const hasDirectory = contacts.some((c) => presenceOf(c, {}) !== null);
  useEffect(() => {
    if (!hasDirectory) return;
    const poll = () => void fetchPresence().then(setStatuses);
    poll();
    const timer = setInterval(poll, 30_000);
    return () => clearInterval(timer);
  }, [hasDirectory]);

  const shown = useMemo(() => visibleContacts(contacts, search), [contacts, search]);
  const bookName = useCallback((id: string) => books.find((b) => b.id === id)?.name ?? '', [books]);
  const current = selected ? contacts.find((c) => c.uid === selected.uid && c.addressBookId === selected.book) ?? null : null;
  const writable = books.filter((b) => !b.readOnly);
  const defaultBook = (writable.find((b) => visible?.has(b.id)) ?? writable[0])?.id ?? '';

  const toggle = (id: string) =>
    setVisible((v) => {
      const next = new Set(v);
      if (!next.delete(id)) next.add(id);
      return next;
    });

  const remove = async (c: Contact) => {
    setConfirm(null);
    try {
      await deleteContact(c.addressBookId, c.uid, c.href);
      if (selected?.uid === c.uid) setSelected(null);
      setReload((n) => n + 1);
    } catch (e) {
      setError(message(e, 'Failed to delete.'));
    }
  };

  return (
    <div className="ow-contacts" data-testid="contacts-app">
      <aside className="ow-contacts__books">
        <h3>Address books</h3>
        {books.map((b) => (
          <label key={b.id} className="ow-contacts__book">
            <input type="checkbox" checked={visible?.has(b.id) ?? false} onChange={() => toggle(b.id)} />
            <span>{b.name}</span>
          </label>
        ))}
      </aside>
      <section className="ow-contacts__list">
        <div className="ow-contacts__toolbar">
          <input type="search" aria-label="Search contacts" placeholder="Search" value={search} onChange={(e) => setSearch(e.target.value)} />
          <button
            type="button"
            className="ow-contacts__primary"
            disabled={writable.length === 0}
            title={writable.length === 0 ? 'No writable address book' : undefined}
            onClick={() => setEditing({ contact: null })}
          >
            + New
          </button>
        </div>
        {error && (
          <div className="ow-contacts__banner" role="alert">
            {error}
            <button type="button" aria-label="Dismiss" onClick={() => setError(null)}>
              ×
            </button>
          </div>
        )}
        <ul>
          {shown.map((c) => {
            const presence = presenceOf(c, statuses);
            return (
              <li key={`${c.addressBookId}|${c.uid}`}>
                <button
                  type="button"
                  className={`ow-contacts__item${current === c ? ' ow-contacts__item--selected' : ''}`}
                  onClick={() => (setSelected({ uid: c.uid, book: c.addressBookId }), setEditing(null))}
                >
                  <span className="ow-contacts__avatar-wrap">
                    <Avatar contact={c} />
                    {presence && <i className={`ow-contacts__presence ow-contacts__presence--${presence}`} title={PRESENCE_LABELS[presence]} />}
                  </span>
                  <span className="ow-contacts__item-text">
                    <span>{c.formattedName}</span>
                    <span className="ow-muted">{[c.organization, bookName(c.addressBookId)].filter(Boolean).join(' · ')}</span>
                  </span>
                </button>
              </li>
            );
          })}
        </ul>
      </section>
      <section className="ow-contacts__pane">
        {editing ? (
          <Editor
            key={editing.contact?.uid ?? 'new'}
            contact={editing.contact}
            form={formOf(editing.contact, editing.contact?.addressBookId ?? defaultBook, contacts)}
            books={books}
            all={contacts}
            onClose={() => setEditing(null)}
            onSaved={(saved) => {
              setEditing(null);
              setSelected({ uid: saved.uid, book: saved.addressBookId });
              setVisible((v) => new Set([...(v ?? []), saved.addressBookId]));
              setReload((n) => n + 1);
            }}
          />
        ) : current ? (
          <Detail
            contact={current}
            all={contacts}
            bookName={bookName(current.addressBookId)}
            onSelect={(c) => setSelected({ uid: c.uid, book: c.addressBookId })}
            onEdit={() => setEditing({ contact: current })}
            onDelete={() => setConfirm(current)}
          />
        ) : (
          <p className="ow-muted ow-contacts__empty">Pick a contact to see details, or click + New.</p>
        )}
        {confirm && (
          <div className="ow-contacts__confirm" role="dialog" aria-label="Delete">
            <p>Delete "{confirm.formattedName}"?</p>
            <button type="button" className="ow-contacts__danger" onClick={() => void remove(confirm)}>
              Delete
            </button>
            <button type="button" onClick={() => setConfirm(null)}>
              Cancel
            </button>
          </div>
        )}
      </section>
    </div>
  );
}
