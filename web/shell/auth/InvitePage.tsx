// The page an invitation link opens: the new user chooses a password.
import { useEffect, useState, type FormEvent } from 'react';
import { acceptInvite, validateInvite } from './authApi';
import './auth.css';

export const MIN_PASSWORD_LENGTH = 12;

/** The form's own check, before anything is sent. */
export function invitePasswordProblem(password: string, confirm: string): string | null {
  if (password.length < MIN_PASSWORD_LENGTH) return `Password must be at least ${MIN_PASSWORD_LENGTH} characters.`;
  if (password !== confirm) return 'Passwords do not match.';
  return null;
}

type Stage = { kind: 'checking' } | { kind: 'invalid' } | { kind: 'form'; displayName: string | null } | { kind: 'done' };

export function InvitePage() {
  const token = new URLSearchParams(window.location.search).get('token')?.trim() ?? '';
  const [stage, setStage] = useState<Stage>({ kind: 'checking' });
  const [password, setPassword] = useState('');
  const [confirm, setConfirm] = useState('');
  const [submitting, setSubmitting] = useState(false);
  const [error, setError] = useState<string | null>(null);

  useEffect(() => {
    if (!token) {
      setStage({ kind: 'invalid' });
      return;
    }
    let live = true;
    validateInvite(token).then(
      (r) => live && setStage(r.valid ? { kind: 'form', displayName: r.displayName } : { kind: 'invalid' }),
      () => live && setStage({ kind: 'invalid' }),
    );
    return () => {
      live = false;
    };
  }, [token]);

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (submitting) return;
    const problem = invitePasswordProblem(password, confirm);
    if (problem) {
      setError(problem);
      return;
    }
    setError(null);
    setSubmitting(true);
    try {
      await acceptInvite(token, password);
      setStage({ kind: 'done' });
    } catch (err) {
      const message = err instanceof Error ? err.message : '';
      setError(message || 'Network error. Please try again.');
    } finally {
      setSubmitting(false);
    }
  };

  return (
    <div className="ow-auth" role="main">
      <div className="ow-auth__card">
        {stage.kind === 'checking' && <p className="ow-auth__subtitle">Checking your invitation…</p>}
        {stage.kind === 'invalid' && (
          <>
            <h1 className="ow-auth__title">This invitation link is invalid or has expired.</h1>
            <p className="ow-auth__subtitle">Please ask your administrator to send you a new invitation.</p>
          </>
        )}
        {stage.kind === 'form' && (
          <form className="ow-auth__form" onSubmit={submit}>
            <h1 className="ow-auth__title">{stage.displayName ? `Welcome, ${stage.displayName}. ` : 'Welcome. '}</h1>
            <p className="ow-auth__subtitle">Choose a password to finish setting up your account.</p>
            <label className="ow-auth__label">
              New password
              <input className="ow-auth__input" type="password" autoComplete="new-password" value={password} onChange={(e) => setPassword(e.target.value)} autoFocus />
            </label>
            <label className="ow-auth__label">
              Confirm password
              <input className="ow-auth__input" type="password" autoComplete="new-password" value={confirm} onChange={(e) => setConfirm(e.target.value)} />
            </label>
            <p className="ow-auth__note">{`At least ${MIN_PASSWORD_LENGTH} characters.`}</p>
            <button type="submit" className="ow-auth__button" disabled={submitting}>
              {submitting ? 'Setting password…' : 'Set password'}
            </button>
            {error && (
              <p className="ow-auth__error" role="alert">
                {error}
              </p>
            )}
          </form>
        )}
        {stage.kind === 'done' && (
          <>
            <p className="ow-auth__subtitle">Your password has been set. Your account is now active.</p>
            <button type="button" className="ow-auth__button" onClick={() => window.location.assign('/')}>
              Go to sign in
            </button>
          </>
        )}
      </div>
    </div>
  );
}
