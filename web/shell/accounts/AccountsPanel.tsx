// The Accounts panel of Settings (local mode): the user's own calendar,
// contacts and mail servers, and the form that adds or edits one.
import { useEffect, useId, useState, type ReactNode } from 'react';
import { ConfirmDialog } from '../ui/Dialog';
import './accounts.css';
import { isDavProtocol, type AccountProtocol, type LocalAccount } from './accountStore';
import {
  accountLine,
  insecureUrlWarning,
  mailSecurityForPort,
  PROTOCOL_OPTIONS,
  protocolBadge,
  removeConfirmText,
  SECURITY_HINTS,
  SECURITY_LABELS,
  type AccountForm,
} from './accountForm';
import { useAccountsPanel, type AccountsPanelState, type EditableField } from './accountsPanelStore';

function Field({ label, children, hint }: { label: string; children: (id: string) => ReactNode; hint?: string | null }) {
  const id = useId();
  return (
    <div className="ow-accounts__field">
      <label htmlFor={id}>{label}</label>
      {children(id)}
      {hint ? <p className="ow-accounts__hint">{hint}</p> : null}
    </div>
  );
}

function TextInput({ id, field, panel, placeholder, type = 'text', inputMode }: { id: string; field: EditableField; panel: Panel; placeholder?: string; type?: string; inputMode?: 'numeric' }) {
  const form = panel.form!;
  const { setField } = panel;
  return (
    <input
      id={id}
      type={type}
      value={form[field]}
      placeholder={placeholder}
      inputMode={inputMode}
      autoComplete={type === 'password' ? 'new-password' : 'off'}
      onChange={(e) => setField(field, e.target.value)}
    />
  );
}

type Panel = AccountsPanelState;

function AccountFormView({ panel, form }: { panel: Panel; form: AccountForm }) {
  const { busy, error, setProtocol, save, closeForm } = panel;
  const option = PROTOCOL_OPTIONS.find((o) => o.value === form.protocol);
  const dav = isDavProtocol(form.protocol);
  const mail = form.protocol === 'imap' || form.protocol === 'smtp' ? form.protocol : null;
  const warning = insecureUrlWarning(form);
  return (
    <form
      className="ow-accounts__form"
      data-testid="account-form"
      onSubmit={(e) => {
        e.preventDefault();
        void save();
      }}
    >
      <h3>{form.id === null ? 'Add account' : 'Edit account'}</h3>
      <Field label="Type" hint={option?.hint ?? null}>
        {(id) => (
          <select id={id} value={form.protocol} onChange={(e) => setProtocol(e.target.value as AccountProtocol)}>
            {PROTOCOL_OPTIONS.map((o) => (
              <option key={o.value} value={o.value}>
                {o.label}
              </option>
            ))}
          </select>
        )}
      </Field>
      <Field label="Name">{(id) => <TextInput id={id} field="label" panel={panel} placeholder="e.g. Personal Calendar" />}</Field>
      {dav ? (
        <Field label="Server URL" hint={warning}>
          {(id) => <TextInput id={id} field="serverUrl" panel={panel} type="url" />}
        </Field>
      ) : (
        <div className="ow-accounts__pair">
          <Field label="Server host">{(id) => <TextInput id={id} field="host" panel={panel} />}</Field>
          <Field label="Port">{(id) => <TextInput id={id} field="port" panel={panel} inputMode="numeric" placeholder={mail === 'smtp' ? '587' : '993'} />}</Field>
        </div>
      )}
      {mail ? (
        <Field label="Security" hint={SECURITY_HINTS[mail]}>
          {(id) => (
            <output id={id} className="ow-accounts__security" data-testid="account-security">
              {SECURITY_LABELS[mailSecurityForPort(mail, form.port)]}
            </output>
          )}
        </Field>
      ) : null}
      <Field label="Username">{(id) => <TextInput id={id} field="username" panel={panel} />}</Field>
      <Field label="Password">
        {(id) => <TextInput id={id} field="password" panel={panel} type="password" placeholder={form.id === null ? 'Account password' : 'Leave blank to keep current password'} />}
      </Field>
      {error ? (
        <p className="ow-accounts__error" role="alert">
          {error}
        </p>
      ) : null}
      <div className="ow-accounts__actions">
        <button type="submit" disabled={busy}>
          {busy ? 'Saving…' : 'Save'}
        </button>
        <button type="button" onClick={closeForm} disabled={busy}>
          Cancel
        </button>
      </div>
    </form>
  );
}

function AccountRow({ panel, account, confirm }: { panel: Panel; account: LocalAccount; confirm: (account: LocalAccount) => void }) {
  const { busy, openEdit } = panel;
  return (
    <li className="ow-accounts__row" data-testid="account-row">
      <div className="ow-accounts__row-text">
        <span className="ow-accounts__label">{account.label}</span>
        <span className="ow-accounts__badge">{protocolBadge(account.protocol)}</span>
        <span className="ow-accounts__line">{accountLine(account)}</span>
      </div>
      <button type="button" disabled={busy} onClick={() => openEdit(account)}>
        Edit
      </button>
      <button type="button" disabled={busy} onClick={() => confirm(account)}>
        Remove
      </button>
    </li>
  );
}

export function AccountsPanel() {
  const panel = useAccountsPanel();
  const { load } = panel;
  const [removing, setRemoving] = useState<LocalAccount | null>(null);
  useEffect(() => {
    void load();
  }, [load]);
  return (
    <>
      <AccountsPanelView panel={panel} confirm={setRemoving} />
      {removing && (
        <ConfirmDialog
          title="Remove account"
          text={removeConfirmText(removing)}
          confirm="Remove"
          danger
          onConfirm={() => void panel.remove(removing)}
          onClose={() => setRemoving(null)}
        />
      )}
    </>
  );
}

/** The panel drawn from its state. */
export function AccountsPanelView({ panel, confirm }: { panel: Panel; confirm: (account: LocalAccount) => void }) {
  const { loading, accounts, form, error, openNew } = panel;
  return (
    <section className="ow-accounts" data-testid="accounts-panel">
      <h2>Accounts</h2>
      <p className="ow-accounts__intro">
        Connect Orlinde Razadozaz to your own calendar, contacts, and mail servers. Passwords are stored in your operating system's keychain — never written to disk.
      </p>
      {loading ? (
        <p>Loading accounts…</p>
      ) : accounts.length === 0 ? (
        <p>No accounts yet. Add a calendar, contacts, or mail account to connect your own servers.</p>
      ) : (
        <ul className="ow-accounts__list">
          {accounts.map((a) => (
            <AccountRow key={a.id} panel={panel} account={a} confirm={confirm} />
          ))}
        </ul>
      )}
      {!form && error ? (
        <p className="ow-accounts__error" role="alert">
          {error}
        </p>
      ) : null}
      {form ? <AccountFormView panel={panel} form={form} /> : <button type="button" onClick={openNew}>+ Add account</button>}
    </section>
  );
}
