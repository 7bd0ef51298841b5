// The last minute before an inactive user is signed out.
import { useEffect, useRef, useState } from 'react';
import { DESKTOP_OVERLAY } from '../ui/desktopOverlay';
import { refreshNow, signOut } from './authStore';
import './auth.css';

const TICK_MS = 250;
export const IDLE_REASON = 'Signed out due to inactivity.';

export function IdleDialog({ minutes, deadline, onStay }: { minutes: number; deadline: number; onStay: () => void }) {
  const [now, setNow] = useState(() => Date.now());
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const stayRef = useRef<HTMLButtonElement>(null);
  const remaining = Math.max(0, Math.ceil((deadline - now) / 1000));

  useEffect(() => {
    const tick = setInterval(() => setNow(Date.now()), TICK_MS);
    return () => clearInterval(tick);
  }, []);
  useEffect(() => {
    if (remaining === 0) void signOut(IDLE_REASON);
  }, [remaining]);
  useEffect(() => {
    stayRef.current?.focus();
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') {
        e.preventDefault();
        void signOut(IDLE_REASON);
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);

  const stay = async () => {
    setBusy(true);
    setError(null);
    try {
      await refreshNow(true);
      onStay();
    } catch (e) {
      setError(e instanceof Error && e.message ? e.message : 'Could not refresh session');
    } finally {
      setBusy(false);
    }
  };

  return (
    <div className="ow-idle" {...DESKTOP_OVERLAY}>
      <div className="ow-idle__card" role="alertdialog" aria-modal="true" aria-labelledby="ow-idle-title" aria-describedby="ow-idle-text">
        <h2 id="ow-idle-title" className="ow-auth__title">Your session is about to expire</h2>
        <p id="ow-idle-text" className="ow-auth__subtitle" data-testid="idle-text">
          {`You've been inactive for ${minutes} ${minutes === 1 ? 'minute' : 'minutes'}. We'll sign you out in ${remaining}s to protect your account.`}
        </p>
        {error && (
          <p className="ow-auth__error" role="alert">
            {error}
          </p>
        )}
        <div className="ow-idle__actions">
          <button type="button" className="ow-auth__button ow-auth__button--quiet" onClick={() => void signOut(IDLE_REASON)}>
            Sign out now
          </button>
          <button ref={stayRef} type="button" className="ow-auth__button" disabled={busy} onClick={() => void stay()}>
            {busy ? 'Refreshing…' : 'Stay signed in'}
          </button>
        </div>
      </div>
    </div>
  );
}
