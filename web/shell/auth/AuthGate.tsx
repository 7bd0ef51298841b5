// Wraps the desktop: shows it only once the user is signed in (or no sign-in
// is needed). Everything inside unmounts at sign-out, so its server loops stop.
// Sign-in's own code loads beside the first paint; in local mode the desktop
// does not wait for it.
import { lazy, Suspense, useEffect, type ReactNode } from 'react';
import { isLocalMode } from '../bridge';
import { useAuth } from './gateState';
import { IdleSignOut } from './IdleSignOut';

const LoginForm = lazy(() => import('./AuthScreens').then((m) => ({ default: m.LoginForm })));
const ReconnectScreen = lazy(() => import('./AuthScreens').then((m) => ({ default: m.ReconnectScreen })));
const BackendUnavailable = lazy(() => import('./AuthScreens').then((m) => ({ default: m.BackendUnavailable })));

function Initialising() {
  return (
    <div className="ow-auth" role="status">
      <p className="ow-auth__subtitle">Initializing session...</p>
    </div>
  );
}

export function AuthGate({ children }: { children: ReactNode }) {
  const stored = useAuth((s) => s.phase);
  const idleMinutes = useAuth((s) => s.authPolicy.idleTimeoutMinutes);
  const phase = isLocalMode() ? 'signed-in' : stored;
  useEffect(() => {
    void import('./authStore').then((m) => m.startAuth());
  }, []);
  let screen: ReactNode;
  switch (phase) {
    case 'initialising':
      return <Initialising />;
    case 'backend-unavailable':
      screen = <BackendUnavailable />;
      break;
    case 'login':
      screen = <LoginForm />;
      break;
    case 'reconnect':
      screen = <ReconnectScreen />;
      break;
    default:
      return (
        <>
          {children}
          {!isLocalMode() && idleMinutes > 0 && <IdleSignOut />}
        </>
      );
  }
  return <Suspense fallback={<Initialising />}>{screen}</Suspense>;
}
