// The two screens in front of a locked vault: creating one, and unlocking it.
import { useId, useState, type FormEvent, type ReactNode } from 'react';
import { failureText, usePasswords } from './passwordsState';

function Screen({ title, text, onSubmit, children }: { title: string; text: string; onSubmit(e: FormEvent): void; children: ReactNode }) {
  return (
    <div className="pw-gate">
      <form className="pw-gate__card" onSubmit={onSubmit} aria-label={title}>
        <h2 className="pw-gate__title">{title}</h2>
        <p className="pw-gate__text">{text}</p>
        {children}
      </form>
    </div>
  );
}

function RememberBox({ checked, onChange }: { checked: boolean; onChange(v: boolean): void }) {
  const canRemember = usePasswords((s) => s.canRemember);
  if (!canRemember) return null;
  return (
    <label className="pw-gate__remember">
      <input type="checkbox" checked={checked} onChange={(e) => onChange(e.target.checked)} />
      Remember on this device
    </label>
  );
}

function PasswordField({ label, value, onChange, autoFocus }: { label: string; value: string; onChange(v: string): void; autoFocus?: boolean }) {
  const id = useId();
  return (
    <div className="pw-field">
      <label className="pw-field__label" htmlFor={id}>
        {label}
      </label>
      <input id={id} className="pw-input" type="password" value={value} onChange={(e) => onChange(e.target.value)} autoFocus={autoFocus} autoComplete="off" spellCheck={false} />
    </div>
  );
}

export function CreateVault() {
  const create = usePasswords((s) => s.create);
  const [password, setPassword] = useState('');
  const [confirm, setConfirm] = useState('');
  const [remember, setRemember] = useState(false);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (busy) return;
    if ([...password].length < 8) return setError('Use at least 8 characters.');
    if (password !== confirm) return setError('The two master passwords do not match.');
    setError(null);
    setBusy(true);
    try {
      await create(password, remember);
    } catch (failure) {
      setError(failureText(failure));
      setBusy(false);
    }
  };

  return (
    <Screen
      title="Create your vault"
      text="Choose a master password. It encrypts everything and is never sent anywhere — if you lose it, the vault cannot be recovered."
      onSubmit={submit}
    >
      <PasswordField label="Master password" value={password} onChange={setPassword} autoFocus />
      <PasswordField label="Confirm master password" value={confirm} onChange={setConfirm} />
      <RememberBox checked={remember} onChange={setRemember} />
      {error && (
        <p className="pw-gate__error" role="alert">
          {error}
        </p>
      )}
      <button type="submit" className="pw-button pw-button--primary pw-gate__submit" disabled={busy}>
        {busy ? 'Working…' : 'Create vault'}
      </button>
    </Screen>
  );
}

export function UnlockVault() {
  const unlock = usePasswords((s) => s.unlock);
  const [password, setPassword] = useState('');
  const [remember, setRemember] = useState(false);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (busy) return;
    setError(null);
    setBusy(true);
    try {
      await unlock(password, remember);
    } catch (failure) {
      setError(failureText(failure));
      setBusy(false);
    }
  };

  return (
    <Screen title="Unlock your vault" text="Enter your master password to decrypt the vault." onSubmit={submit}>
      <PasswordField label="Master password" value={password} onChange={setPassword} autoFocus />
      <RememberBox checked={remember} onChange={setRemember} />
      {error && (
        <p className="pw-gate__error" role="alert">
          {error}
        </p>
      )}
      <button type="submit" className="pw-button pw-button--primary pw-gate__submit" disabled={busy} aria-busy={busy}>
        Unlock
      </button>
    </Screen>
  );
}
