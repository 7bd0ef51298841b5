// Signs an inactive user out: after the policy's minutes without activity a
// dialog counts down a last minute, unless the user stays.
// The watcher is part of the first paint (its timer must run from sign-in on);
// the dialog and sign-out load when they are needed.
import { lazy, Suspense, useEffect, useRef, useState } from 'react';
import { useAuth } from './gateState';

const IdleDialog = lazy(() => import('./IdleDialog').then((m) => ({ default: m.IdleDialog })));

const ACTIVITY_EVENTS = ['mousemove', 'mousedown', 'keydown', 'scroll', 'touchstart', 'wheel'] as const;
const ACTIVITY_THROTTLE_MS = 5000;
const COUNTDOWN_MS = 60_000;

export function IdleSignOut() {
  const minutes = useAuth((s) => s.authPolicy.idleTimeoutMinutes);
  const signedIn = useAuth((s) => s.phase === 'signed-in' && !!s.session?.token);
  const [deadline, setDeadline] = useState<number | null>(null);
  const restartRef = useRef<() => void>(() => undefined);

  useEffect(() => {
    if (!signedIn || minutes <= 0) return;
    let timer: ReturnType<typeof setTimeout> | null = null;
    let lastActivity = 0;
    let open = false;
    const arm = () => {
      if (timer !== null) clearTimeout(timer);
      timer = setTimeout(() => {
        open = true;
        setDeadline(Date.now() + COUNTDOWN_MS);
      }, minutes * 60_000);
    };
    const onActivity = () => {
      if (open) return; // only the dialog's buttons answer now
      const now = Date.now();
      if (now - lastActivity < ACTIVITY_THROTTLE_MS) return;
      lastActivity = now;
      arm();
    };
    restartRef.current = () => {
      open = false;
      setDeadline(null);
      lastActivity = Date.now();
      arm();
    };
    for (const type of ACTIVITY_EVENTS) window.addEventListener(type, onActivity, { passive: true, capture: true });
    arm();
    return () => {
      if (timer !== null) clearTimeout(timer);
      for (const type of ACTIVITY_EVENTS) window.removeEventListener(type, onActivity, { capture: true });
      setDeadline(null);
    };
  }, [signedIn, minutes]);

  if (deadline === null) return null;
  return (
    <Suspense fallback={null}>
      <IdleDialog minutes={minutes} deadline={deadline} onStay={() => restartRef.current()} />
    </Suspense>
  );
}

