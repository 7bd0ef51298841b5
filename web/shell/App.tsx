import { AuthGate } from './auth/AuthGate';
import { InvitePage } from './auth/InvitePage';
import { Desktop } from './Desktop';
import { ServerSession } from './session/ServerSession';

export function App() {
  if (window.location.pathname === '/invite') return <InvitePage />;
  return (
    <AuthGate>
      <ServerSession>
        <Desktop />
      </ServerSession>
    </AuthGate>
  );
}
