// The Contacts app: address books, a searchable list, the detail of one
// contact and its editor.
import { useEffect, useMemo, useRef, useState } from 'react';
import { useStore } from 'zustand';
import type { AppViewProps } from '../../shell/apps/appRecord';
import { isLocalMode } from '../../shell/bridge';
import { windows } from '../../shell/sdk/windows';
import { ConfirmDialog } from '../../shell/ui/Dialog';
import { MobileBackBar } from '../../shell/ui/MobileBackBar';
import { useFocusFollowsPane } from '../../shell/ui/useFocusFollowsPane';
import { avatarColor, initials, photoSource } from './avatar';
import { contactFromForm, directReports, formOf, reportsTo, safeLink, visibleContacts, type ContactForm } from './contactsModel';
import { createContact, presenceOf, PRESENCE_LABELS, updateContact } from './contactsService';
import { createContactsStore, currentContact, message, shownPane, type ContactsStore } from './contactsStore';
import type { AddressBook, Contact, PostalAddress, TypedValue } from './types';
import './contacts.css';


const APP_ID = 'contacts';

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
        <MessageButton />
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

/**
 * Messages go through the workspace server's chat service; a desktop with no
 * server joined has none, and the button says so rather than open a Chat app
 * that can only fail.
 */
function MessageButton() {
  const local = isLocalMode();
  return (
    <button
      type="button"
      disabled={local}
      title={local ? 'Messages need the workspace server' : undefined}
      onClick={() => void windows.openApp('chat', APP_ID).catch(() => undefined)}
    >
      Message
    </button>
  );
}

type Props = { store: ContactsStore };

function BookList({ store }: Props) {
  const books = useStore(store, (s) => s.books);
  const visible = useStore(store, (s) => s.visible);
  const { toggleBook, showPane } = store.getState();
  return (
    <aside className="ow-contacts__books">
      <MobileBackBar label="Contacts" onBack={() => showPane('list')} />
      <h3>Address books</h3>
      {books.map((b) => (
        <label key={b.id} className="ow-contacts__book">
          <input type="checkbox" checked={visible?.has(b.id) ?? false} onChange={() => toggleBook(b.id)} />
          <span>{b.name}</span>
        </label>
      ))}
    </aside>
  );
}

function useCurrent(store: ContactsStore): Contact | null {
  return useStore(store, currentContact);
}

function ContactList({ store }: Props) {
  const books = useStore(store, (s) => s.books);
  const contacts = useStore(store, (s) => s.contacts);
  const search = useStore(store, (s) => s.search);
  const error = useStore(store, (s) => s.error);
  const statuses = useStore(store, (s) => s.statuses);
  const current = useCurrent(store);
  const { setSearch, edit, select, dismissError, showPane } = store.getState();
  const shown = useMemo(() => visibleContacts(contacts, search), [contacts, search]);
  const bookName = (id: string) => books.find((b) => b.id === id)?.name ?? '';
  const writable = books.some((b) => !b.readOnly);
  return (
    <section className="ow-contacts__list">
      <div className="ow-contacts__toolbar">
        <button type="button" className="ow-contacts__books-button" onClick={() => showPane('books')}>
          ☰ Books
        </button>
        <input type="search" aria-label="Search contacts" placeholder="Search" value={search} onChange={(e) => setSearch(e.target.value)} />
        <button
          type="button"
          className="ow-contacts__primary"
          disabled={!writable}
          title={!writable ? 'No writable address book' : undefined}
          onClick={() => edit(null)}
        >
          + New
        </button>
      </div>
      {error && (
        <div className="ow-contacts__banner" role="alert">
          {error}
          <button type="button" aria-label="Dismiss" onClick={dismissError}>
            ×
          </button>
        </div>
      )}
      <ul>
        {shown.map((c) => {
          const presence = presenceOf(c, statuses);
          return (
            <li key={`${c.addressBookId}|${c.uid}`}>
              <button type="button" className={`ow-contacts__item${current === c ? ' ow-contacts__item--selected' : ''}`} onClick={() => select(c)}>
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
  );
}

function Pane({ store }: Props) {
  const books = useStore(store, (s) => s.books);
  const visible = useStore(store, (s) => s.visible);
  const contacts = useStore(store, (s) => s.contacts);
  const editing = useStore(store, (s) => s.editing);
  const current = useCurrent(store);
  const { closeEditor, saved, show, edit, confirmDelete, showPane } = store.getState();
  const writable = books.filter((b) => !b.readOnly);
  const defaultBook = (writable.find((b) => visible?.has(b.id)) ?? writable[0])?.id ?? '';
  return (
    <section className="ow-contacts__pane">
      <MobileBackBar label="Contacts" onBack={() => showPane('list')} />
      {editing ? (
        <Editor
          key={editing.contact?.uid ?? 'new'}
          contact={editing.contact}
          form={formOf(editing.contact, editing.contact?.addressBookId ?? defaultBook, contacts)}
          books={books}
          all={contacts}
          onClose={closeEditor}
          onSaved={saved}
        />
      ) : current ? (
        <Detail
          contact={current}
          all={contacts}
          bookName={books.find((b) => b.id === current.addressBookId)?.name ?? ''}
          onSelect={show}
          onEdit={() => edit(current)}
          onDelete={() => confirmDelete(current)}
        />
      ) : (
        <p className="ow-muted ow-contacts__empty">Pick a contact to see details, or click + New.</p>
      )}
    </section>
  );
}

export default function ContactsApp(_props: AppViewProps) {
  const [store] = useState(createContactsStore);
  const confirming = useStore(store, (s) => s.confirming);
  const hasDirectory = useStore(store, (s) => s.contacts.some((c) => presenceOf(c, {}) !== null));
  const pane = useStore(store, shownPane);
  const root = useRef<HTMLDivElement>(null);
  useFocusFollowsPane(root, pane);
  const { remove, confirmDelete } = store.getState();
  useEffect(() => void store.getState().load(), [store]);
  useEffect(() => {
    if (!hasDirectory) return;
    const poll = () => void store.getState().readPresence();
    poll();
    const timer = setInterval(poll, 30_000);
    return () => clearInterval(timer);
  }, [store, hasDirectory]);

  return (
    // The host is the container whose width picks the layout: a narrow window
    // shows one pane at a time whatever the size of the screen.
    <div className="ow-contacts-host">
      <div className={`ow-contacts ow-contacts--pane-${pane}`} data-testid="contacts-app" ref={root}>
        <BookList store={store} />
        <ContactList store={store} />
        <Pane store={store} />
        {confirming && (
          <ConfirmDialog title="Delete" text={`Delete "${confirming.formattedName}"?`} confirm="Delete" danger onConfirm={() => void remove(confirming)} onClose={() => confirmDelete(null)} />
        )}
      </div>
    </div>
  );
}
