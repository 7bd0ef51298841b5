// Starts the server side of the desktop (device session, offline queue and
// sync) while a user is signed in to a server; its code loads only then.
import { lazy, Suspense, type ReactNode } from 'react';
import { isLocalMode } from '../bridge';
import { useSession } from './sessionUser';

const ServerRuntime = lazy(() => import('./serverRuntime'));

export function ServerSession({ children }: { children: ReactNode }) {
  const token = useSession((s) => s.token);
  const userId = useSession((s) => s.user?.id ?? null);
  const username = useSession((s) => s.user?.username ?? null);
  return (
    <>
      {children}
      {!isLocalMode() && token && (
        <Suspense fallback={null}>
          <ServerRuntime token={token} userId={userId} username={username} />
        </Suspense>
      )}
    </>
  );
}
