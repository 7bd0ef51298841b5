// Settings: a list of panels beside the chosen one (two screens on a narrow
// layout). Other apps open a given panel through the hand-over channel.
import { lazy, Suspense, useMemo, useState, useSyncExternalStore, type ComponentType } from 'react';
import { getPlatform, getRuntimeMode, isLocalMode } from '../../shell/bridge';
import { HANDOVER, useHandover } from '../../shell/apps/handover';
import type { AppViewProps } from '../../shell/apps/appRecord';
import { MobileBackBar } from '../../shell/ui/MobileBackBar';
import { MOBILE_MAX_WIDTH } from '../../shell/workArea/workArea';
import { visiblePanel, visiblePanels, type PanelContext, type PanelId } from './panels';
import { GeneralPanel } from './GeneralPanel';
import { AppearancePanel } from './AppearancePanel';
import { AboutPanel } from './AboutPanel';
import './settings.css';

// Panels that reach the program or a server load with their first visit.
const DisplayPanel = lazy(() => import('./DisplayPanel'));
const WifiPanel = lazy(() => import('./WifiPanel'));
const AccountsPanel = lazy(() => import('./AccountsPanel'));
const AiPanel = lazy(() => import('./AiPanel'));
const ServerPanel = lazy(() => import('./ServerPanel'));
const NetworkPanel = lazy(() => import('./NetworkPanel'));
const SecurityPanel = lazy(() => import('./SecurityPanel'));

const VIEWS: Record<PanelId, ComponentType> = {
  general: GeneralPanel,
  appearance: AppearancePanel,
  display: DisplayPanel,
  wifi: WifiPanel,
  accounts: AccountsPanel,
  ai: AiPanel,
  server: ServerPanel,
  network: NetworkPanel,
  security: SecurityPanel,
  about: AboutPanel,
};

const NARROW_QUERY = `(max-width: ${MOBILE_MAX_WIDTH}px)`;

function subscribeNarrow(onChange: () => void): () => void {
  const query = window.matchMedia?.(NARROW_QUERY);
  query?.addEventListener('change', onChange);
  return () => query?.removeEventListener('change', onChange);
}

function useNarrow(): boolean {
  return useSyncExternalStore(subscribeNarrow, () => window.matchMedia?.(NARROW_QUERY).matches ?? false);
}

export function panelContext(): PanelContext {
  if (getRuntimeMode() === 'browser') return { shellMode: 'browser', platform: null };
  return { shellMode: isLocalMode() ? 'local' : 'server', platform: getPlatform() };
}

export default function Settings(_props: AppViewProps) {
  const visible = useMemo(() => visiblePanels(panelContext()), []);
  const [panel, setPanel] = useState<PanelId>('general');
  const [showingPanel, setShowingPanel] = useState(false);
  const narrow = useNarrow();
  useHandover(HANDOVER.settingsTab!, (value) => {
    const id = visiblePanel(value, visible);
    if (!id) return;
    setPanel(id);
    setShowingPanel(true);
  });
  const View = VIEWS[panel];
  const label = visible.find((p) => p.id === panel)?.label ?? '';
  const list = (
    <nav className="ow-settings__list" aria-label="Settings">
      {visible.map((p) => (
        <button
          key={p.id}
          type="button"
          className="ow-settings__tab"
          aria-current={p.id === panel ? 'page' : undefined}
          data-testid={`settings-tab-${p.id}`}
          onClick={() => {
            setPanel(p.id);
            setShowingPanel(true);
          }}
        >
          {p.label}
        </button>
      ))}
    </nav>
  );
  const content = (
    <main className="ow-settings__panel" data-testid="settings-panel" data-panel={panel} aria-label={label}>
      <Suspense fallback={<p className="ow-settings__note">Loading…</p>}>
        <View />
      </Suspense>
    </main>
  );
  if (narrow) {
    return (
      <div className="ow-settings ow-settings--narrow">
        {showingPanel ? (
          <>
            <MobileBackBar label="Settings" onBack={() => setShowingPanel(false)} />
            {content}
          </>
        ) : (
          list
        )}
      </div>
    );
  }
  return (
    <div className="ow-settings">
      {list}
      {content}
    </div>
  );
}
