import { lazy, Suspense } from 'react';
import { AuthGate } from './auth/AuthGate';
import { Desktop } from './Desktop';
import { ServerSession } from './session/ServerSession';

const InvitePage = lazy(() => import('./auth/InvitePage').then((m) => ({ default: m.InvitePage })));

export function App() {
  if (window.location.pathname === '/invite') {
    return (
      <Suspense fallback={null}>
        <InvitePage />
      </Suspense>
    );
  }
  return (
    <AuthGate>
      <ServerSession>
        <Desktop />
      </ServerSession>
    </AuthGate>
  );
}
