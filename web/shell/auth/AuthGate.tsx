// Wraps the desktop: shows it only once the user is signed in (or no sign-in
// is needed). Everything inside unmounts at sign-out, so its server loops stop.
import { useEffect, type ReactNode } from 'react';
import { BackendUnavailable, InitialisingScreen, LoginForm, ReconnectScreen } from './AuthScreens';
import { startAuth, useAuth } from './authStore';
import { IdleSignOut } from './IdleSignOut';

export function AuthGate({ children }: { children: ReactNode }) {
  const phase = useAuth((s) => s.phase);
  useEffect(() => {
    void startAuth();
  }, []);
  switch (phase) {
    case 'initialising':
      return <InitialisingScreen />;
    case 'backend-unavailable':
      return <BackendUnavailable />;
    case 'login':
      return <LoginForm />;
    case 'reconnect':
      return <ReconnectScreen />;
    default:
      return (
        <>
          {children}
          <IdleSignOut />
        </>
      );
  }
}
