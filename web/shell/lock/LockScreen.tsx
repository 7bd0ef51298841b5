// The lock screen: covers the page until the device's lock password is given,
// and offers to set one the first time.
import { useEffect, useRef, useState, type FormEvent } from 'react';
import { useLockState } from '../lockState';
import { DESKTOP_OVERLAY } from '../ui/desktopOverlay';
import { displayNameOf, userInitial, useSession } from '../session/sessionUser';
import { checkPassword, createCredential, readCredential } from './lockCredential';

const PRODUCT_NAME = 'Orlinde Razadozaz';

function useClock(): Date {
  const [now, setNow] = useState(() => new Date());
  useEffect(() => {
    const timer = setInterval(() => setNow(new Date()), 1000);
    return () => clearInterval(timer);
  }, []);
  return now;
}

function LockedView() {
  const unlock = useLockState((s) => s.unlock);
  const user = useSession((s) => s.user);
  const now = useClock();
  const [hasCredential, setHasCredential] = useState(() => readCredential() !== null);
  const [password, setPassword] = useState('');
  const [confirm, setConfirm] = useState('');
  const [message, setMessage] = useState('');
  const [busy, setBusy] = useState(false);
  const field = useRef<HTMLInputElement>(null);

  useEffect(() => {
    field.current?.focus();
  }, [hasCredential]);

  const submitUnlock = async (e: FormEvent) => {
    e.preventDefault();
    if (!password || busy) return;
    setBusy(true);
    let ok: boolean;
    try {
      ok = await checkPassword(password);
    } catch {
      ok = false;
    }
    setBusy(false);
    if (ok) {
      unlock();
      return;
    }
    setPassword('');
    setMessage('Incorrect password.');
    field.current?.focus();
  };

  const submitSetup = async (e: FormEvent) => {
    e.preventDefault();
    if (busy) return;
    if (password.length < 4) {
      setMessage('Use at least 4 characters.');
      return;
    }
    if (password !== confirm) {
      setMessage('Passwords do not match.');
      return;
    }
    setBusy(true);
    try {
      await createCredential(password);
    } catch {
      // no secure hashing here: nothing is stored, as with a failed write
    }
    setBusy(false);
    setPassword('');
    setConfirm('');
    setMessage('');
    // The lock outlasts reloads, so an unlock form without a stored password
    // would never open again: without one the set-up form (and its way out) stays.
    setHasCredential(readCredential() !== null);
  };

  return (
    <div className="ow-lock" role="dialog" aria-modal="true" aria-label="Screen locked" data-testid="lock-screen" {...DESKTOP_OVERLAY}>
      <div className="ow-lock__column">
        <div className="ow-lock__mark" aria-hidden="true">{PRODUCT_NAME.charAt(0)}</div>
        <div className="ow-lock__product">{PRODUCT_NAME}</div>
        <div className="ow-lock__time">{now.toLocaleTimeString(undefined, { hour: '2-digit', minute: '2-digit' })}</div>
        <div className="ow-lock__date">{now.toLocaleDateString(undefined, { weekday: 'long', month: 'long', day: 'numeric' })}</div>
        <div className="ow-lock__avatar" aria-hidden="true">{userInitial(user)}</div>
        <div className="ow-lock__name">{displayNameOf(user)}</div>
        {hasCredential ? (
          <form className="ow-lock__form" onSubmit={submitUnlock}>
            <input
              ref={field}
              type="password"
              placeholder="Enter password to unlock"
              aria-label="Lock password"
              value={password}
              onChange={(e) => setPassword(e.target.value)}
            />
            <button type="submit" disabled={!password || busy}>
              {busy ? 'Checking…' : 'Unlock'}
            </button>
          </form>
        ) : (
          <form className="ow-lock__form" onSubmit={submitSetup}>
            <p className="ow-lock__hint">Set a password to lock this screen.</p>
            <input
              ref={field}
              type="password"
              placeholder="New lock password"
              aria-label="New lock password"
              value={password}
              onChange={(e) => setPassword(e.target.value)}
            />
            <input
              type="password"
              placeholder="Confirm password"
              aria-label="Confirm password"
              value={confirm}
              onChange={(e) => setConfirm(e.target.value)}
            />
            <button type="submit" disabled={busy}>
              {busy ? 'Saving…' : 'Set password & lock'}
            </button>
            <button type="button" className="ow-lock__secondary" onClick={unlock}>
              Unlock without a password
            </button>
          </form>
        )}
        <div className="ow-lock__message" role="alert" data-testid="lock-message">{message}</div>
      </div>
    </div>
  );
}

/** Renders nothing while unlocked; each lock starts with empty fields and no message. */
export function LockScreen() {
  const locked = useLockState((s) => s.locked);
  return locked ? <LockedView /> : null;
}
