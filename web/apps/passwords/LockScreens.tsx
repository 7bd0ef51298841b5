// The two screens in front of a locked vault: creating one, and unlocking it.
import { useEffect, useId, useState, type FormEvent, type ReactNode } from 'react';
import { prepareArgon2id } from './argon2Derive';
import { DAMAGED_VAULT, failureText, usePasswords } from './passwordsState';

function Screen({ title, text, warning, onSubmit, children }: { title: string; text: string; warning?: string | null; onSubmit(e: FormEvent): void; children: ReactNode }) {
  // The key's derivation is ready to start by the time the password is typed.
  useEffect(() => prepareArgon2id(), []);
  return (
    <div className="pw-gate">
      <form className="pw-gate__card" onSubmit={onSubmit} aria-label={title}>
        <h2 className="pw-gate__title">{title}</h2>
        {warning && (
          <p className="pw-gate__warning" role="status" data-testid="damaged-vault">
            {warning}
          </p>
        )}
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

/** A gate form's submission: one at a time, with the failure told in the screen's words. */
function useGateSubmit(run: () => Promise<void>, check: () => string | null = () => null) {
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (busy) return;
    const problem = check();
    setError(problem);
    if (problem) return;
    setBusy(true);
    try {
      // On success the screen goes away: nothing to reset.
      await run();
    } catch (failure) {
      setError(failureText(failure));
      setBusy(false);
    }
  };
  return { busy, error, submit };
}

/** The button, and while the key is derived a spinner beside it: the page stays live meanwhile. */
function SubmitRow({ busy, children }: { busy: boolean; children: ReactNode }) {
  return (
    <div className="pw-gate__actions">
      <button type="submit" className="pw-button pw-button--primary pw-gate__submit" disabled={busy} aria-busy={busy}>
        {children}
      </button>
      {busy && <span className="ow-spinner pw-gate__spinner" role="progressbar" aria-label="Working…" data-testid="gate-progress" />}
    </div>
  );
}

function GateError({ text }: { text: string | null }) {
  return text ? (
    <p className="pw-gate__error" role="alert">
      {text}
    </p>
  ) : null;
}

export function CreateVault() {
  const create = usePasswords((s) => s.create);
  const damaged = usePasswords((s) => s.damaged);
  const [password, setPassword] = useState('');
  const [confirm, setConfirm] = useState('');
  const [remember, setRemember] = useState(false);
  const { busy, error, submit } = useGateSubmit(
    () => create(password, remember),
    () => ([...password].length < 8 ? 'Use at least 8 characters.' : password !== confirm ? 'The two master passwords do not match.' : null),
  );

  return (
    <Screen
      title="Create your vault"
      text="Choose a master password. It encrypts everything and is never sent anywhere — if you lose it, the vault cannot be recovered."
      warning={damaged ? DAMAGED_VAULT : null}
      onSubmit={submit}
    >
      <PasswordField label="Master password" value={password} onChange={setPassword} autoFocus />
      <PasswordField label="Confirm master password" value={confirm} onChange={setConfirm} />
      <RememberBox checked={remember} onChange={setRemember} />
      <GateError text={error} />
      <SubmitRow busy={busy}>{busy ? 'Working…' : 'Create vault'}</SubmitRow>
    </Screen>
  );
}

export function UnlockVault() {
  const unlock = usePasswords((s) => s.unlock);
  const [password, setPassword] = useState('');
  const [remember, setRemember] = useState(false);
  const { busy, error, submit } = useGateSubmit(() => unlock(password, remember));

  return (
    <Screen title="Unlock your vault" text="Enter your master password to decrypt the vault." onSubmit={submit}>
      <PasswordField label="Master password" value={password} onChange={setPassword} autoFocus />
      <RememberBox checked={remember} onChange={setRemember} />
      <GateError text={error} />
      <SubmitRow busy={busy}>Unlock</SubmitRow>
    </Screen>
  );
}
