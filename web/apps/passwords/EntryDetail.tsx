// The detail pane: one entry's fields, copying, the generator and the
// current one-time code.
import { useId, useState, type ReactNode } from 'react';
import { copyToClipboard } from './clipboard';
import { openableUrl, type Entry, type LoginEntry } from './entries';
import { DEFAULT_LENGTH, generatePassword } from './generator';
import { groupedCode, useTotp } from './useTotp';

export interface EntryDetailProps {
  draft: Entry;
  stored: boolean;
  groups: string[];
  busy: boolean;
  onChange(entry: Entry): void;
  onSave(): void;
  onDelete(): void;
  notify(text: string): void;
  openUrl(url: string): void;
}

function Field({ label, children, htmlFor }: { label: string; children: ReactNode; htmlFor: string }) {
  return (
    <div className="pw-field">
      <label className="pw-field__label" htmlFor={htmlFor}>
        {label}
      </label>
      {children}
    </div>
  );
}

function useCopy(notify: (text: string) => void) {
  return (text: string, label: string, secret = false) => {
    copyToClipboard(text, secret).then(
      () => notify(secret ? `${label} copied — clears in 20s` : `${label} copied`),
      () => notify('Copy failed'),
    );
  };
}

function LoginFields({ entry, onChange, notify, openUrl }: { entry: LoginEntry; onChange(e: Entry): void; notify(t: string): void; openUrl(u: string): void }) {
  const id = useId();
  const copy = useCopy(notify);
  const [shown, setShown] = useState(false);
  const [length, setLength] = useState(DEFAULT_LENGTH);
  const totp = useTotp(entry.totpSecret ?? '');
  const set = (fields: Partial<LoginEntry>) => onChange({ ...entry, ...fields });
  const url = entry.url.trim();

  return (
    <>
      <Field label="Website (URL)" htmlFor={`${id}-url`}>
        <div className="pw-field__row">
          <input id={`${id}-url`} className="pw-input" value={entry.url} onChange={(e) => set({ url: e.target.value })} spellCheck={false} autoComplete="off" />
          <button type="button" className="pw-button" onClick={() => copy(entry.url, 'URL')} disabled={!entry.url}>
            Copy URL
          </button>
        </div>
        {url && (
          // An action rather than a link: the address goes to the Web Browser
          // app, and no stored text ever becomes an href of this page.
          <button type="button" className="pw-link" onClick={() => openUrl(openableUrl(url))}>
            Open {url} ↗
          </button>
        )}
      </Field>
      <Field label="Username" htmlFor={`${id}-user`}>
        <div className="pw-field__row">
          <input id={`${id}-user`} className="pw-input" value={entry.username} onChange={(e) => set({ username: e.target.value })} spellCheck={false} autoComplete="off" />
          <button type="button" className="pw-button" onClick={() => copy(entry.username, 'Username')} disabled={!entry.username}>
            Copy username
          </button>
        </div>
      </Field>
      <Field label="Password" htmlFor={`${id}-password`}>
        <div className="pw-field__row">
          <input
            id={`${id}-password`}
            className="pw-input pw-input--secret"
            type={shown ? 'text' : 'password'}
            value={entry.password}
            onChange={(e) => set({ password: e.target.value })}
            spellCheck={false}
            autoComplete="off"
          />
          <button type="button" className="pw-button" onClick={() => setShown(!shown)} aria-pressed={shown}>
            {shown ? 'Hide password' : 'Show password'}
          </button>
          <button type="button" className="pw-button" onClick={() => copy(entry.password, 'Password', true)} disabled={!entry.password}>
            Copy password
          </button>
        </div>
        <div className="pw-field__row pw-generator">
          <button type="button" className="pw-button" onClick={() => set({ password: generatePassword({ length }) })}>
            Generate a strong password
          </button>
          <input
            type="range"
            min={8}
            max={48}
            value={length}
            onChange={(e) => setLength(Number(e.target.value))}
            aria-label="Password length"
            className="pw-generator__slider"
          />
          <span className="pw-generator__length">{length} chars</span>
        </div>
      </Field>
      <Field label="Two-factor (TOTP) secret" htmlFor={`${id}-totp`}>
        <input
          id={`${id}-totp`}
          className="pw-input"
          value={entry.totpSecret ?? ''}
          placeholder="Base32 secret (optional)"
          onChange={(e) => set({ totpSecret: e.target.value })}
          spellCheck={false}
          autoComplete="off"
          aria-invalid={totp.invalid}
        />
        {totp.invalid && <p className="pw-field__error">Not a valid base32 secret.</p>}
        {totp.code && (
          <div className="pw-field__row pw-totp">
            <span className="pw-totp__code" data-testid="totp-code">
              {groupedCode(totp.code)}
            </span>
            <span className="pw-totp__left">{totp.secondsLeft}s</span>
            <button type="button" className="pw-button" onClick={() => copy(totp.code!, 'One-time code', true)}>
              Copy one-time code
            </button>
          </div>
        )}
      </Field>
    </>
  );
}

export function EntryDetail({ draft, stored, groups, busy, onChange, onSave, onDelete, notify, openUrl }: EntryDetailProps) {
  const id = useId();
  return (
    <form
      className="pw-detail"
      aria-label={draft.type === 'login' ? 'Login' : 'Secure note'}
      onSubmit={(e) => {
        e.preventDefault();
        onSave();
      }}
    >
      <Field label="Name" htmlFor={`${id}-name`}>
        <input id={`${id}-name`} className="pw-input" value={draft.name} onChange={(e) => onChange({ ...draft, name: e.target.value })} autoComplete="off" />
      </Field>
      <Field label="Folder" htmlFor={`${id}-folder`}>
        <input
          id={`${id}-folder`}
          className="pw-input"
          list={`${id}-groups`}
          value={draft.folder ?? ''}
          placeholder="Optional — e.g. Work, Personal"
          onChange={(e) => onChange({ ...draft, folder: e.target.value })}
          autoComplete="off"
        />
        <datalist id={`${id}-groups`}>
          {groups.map((g) => (
            <option key={g} value={g} />
          ))}
        </datalist>
      </Field>
      {draft.type === 'login' && <LoginFields key={draft.id} entry={draft} onChange={onChange} notify={notify} openUrl={openUrl} />}
      <Field label="Notes" htmlFor={`${id}-notes`}>
        <textarea id={`${id}-notes`} className="pw-input pw-notes" value={draft.notes} onChange={(e) => onChange({ ...draft, notes: e.target.value })} rows={5} />
      </Field>
      <div className="pw-detail__actions">
        <button type="submit" className="pw-button pw-button--primary" disabled={busy}>
          Save
        </button>
        {stored && (
          <button type="button" className="pw-button pw-button--danger" onClick={onDelete} disabled={busy}>
            Delete
          </button>
        )}
      </div>
    </form>
  );
}
