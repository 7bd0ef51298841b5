// The operator's console over the workspace server. It decides only what to
// show and offer; the server decides and enforces everything again.
import { lazy, Suspense, useState } from 'react';
import type { AppViewProps } from '../../shell/apps/appRecord';
import { tabAccess, TABS, type TabId } from './access';
import { CrashBoundary } from './CrashBoundary';
import { useAccess, type Access } from './useAccess';
import type { PosturePolicy } from './posture/posture';
import './adminConsole.css';

const PANELS: Record<TabId, React.LazyExoticComponent<React.ComponentType<{ access: Access & { policy: PosturePolicy } }>>> = {
  posture: lazy(() => import('./posture/PostureTab')),
  users: lazy(() => import('./users/UsersTab')),
  devices: lazy(() => import('./devices/DevicesTab')),
  bundles: lazy(() => import('./bundles/BundlesTab')),
  requests: lazy(() => import('./requests/RequestsTab')),
  sessions: lazy(() => import('./sessions/SessionsTab')),
  ai: lazy(() => import('./ai/AiTab')),
  branding: lazy(() => import('./branding/BrandingTab')),
};

export default function AdminConsoleApp(_props: AppViewProps) {
  const access = useAccess();
  const [chosen, setChosen] = useState<TabId | null>(null);
  if (access.policyFailed)
    return (
      <div className="ow-admin ow-admin--empty" role="alert">
        <p>Could not read the server's sign-in policy.</p>
        <button type="button" onClick={access.retryPolicy}>
          Retry
        </button>
      </div>
    );
  if (!access.policy) return <div className="ow-admin ow-admin--empty">Loading…</div>;
  const { tabs, emptyMessages } = tabAccess(access.roles, access.policy, access.session);
  if (tabs.length === 0)
    return (
      <div className="ow-admin ow-admin--empty">
        {emptyMessages.map((m) => (
          <p key={m}>{m}</p>
        ))}
      </div>
    );
  const tab = chosen && tabs.includes(chosen) ? chosen : tabs[0]!;
  const Panel = PANELS[tab];
  const ready = access as Access & { policy: PosturePolicy };
  return (
    <div className="ow-admin">
      <nav className="ow-admin__tabs" role="tablist" aria-label="Admin Console">
        {TABS.filter((t) => tabs.includes(t.id)).map((t) => (
          <button key={t.id} type="button" role="tab" aria-selected={t.id === tab} onClick={() => setChosen(t.id)}>
            {t.label}
          </button>
        ))}
      </nav>
      <div className="ow-admin__body" role="tabpanel" aria-label={TABS.find((t) => t.id === tab)!.label}>
        <CrashBoundary key={tab}>
          <Suspense fallback={<p className="ow-admin__hint">Loading…</p>}>
            <Panel access={ready} />
          </Suspense>
        </CrashBoundary>
      </div>
    </div>
  );
}
