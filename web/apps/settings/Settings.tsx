// Settings: a list of panels beside the chosen one (two screens on a narrow
// layout). Other apps open a given panel through the hand-over channel.
import { createElement, lazy, Suspense, useEffect, useMemo, useState, useSyncExternalStore, type ComponentType } from 'react';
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

/**
 * A panel in a chunk of its own. Once loaded it renders at once: a lazy view
 * rendered the first time suspends, and the desktop then holds the "Loading…"
 * line for a minimum time even when the chunk is already there.
 */
function lazyPanel(load: () => Promise<{ default: ComponentType }>): { View: ComponentType; preload(): void } {
  let loaded: ComponentType | null = null;
  let pending: Promise<{ default: ComponentType }> | null = null;
  const fetchOnce = () =>
    (pending ??= load().then((m) => {
      loaded = m.default;
      return m;
    }));
  const Lazy = lazy(fetchOnce);
  return {
    View: () => createElement(loaded ?? Lazy),
    preload: () => void fetchOnce().catch(() => (pending = null)),
  };
}

// Panels that reach the program or a server are chunks of their own, fetched
// once the first panel has been painted.
const LAZY = {
  display: lazyPanel(() => import('./DisplayPanel')),
  wifi: lazyPanel(() => import('./WifiPanel')),
  accounts: lazyPanel(() => import('./AccountsPanel')),
  ai: lazyPanel(() => import('./AiPanel')),
  server: lazyPanel(() => import('./ServerPanel')),
  network: lazyPanel(() => import('./NetworkPanel')),
  security: lazyPanel(() => import('./SecurityPanel')),
} satisfies Partial<Record<PanelId, unknown>>;

const VIEWS: Record<PanelId, ComponentType> = {
  general: GeneralPanel,
  appearance: AppearancePanel,
  display: LAZY.display.View,
  wifi: LAZY.wifi.View,
  accounts: LAZY.accounts.View,
  ai: LAZY.ai.View,
  server: LAZY.server.View,
  network: LAZY.network.View,
  security: LAZY.security.View,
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
  useEffect(() => {
    // After the first paint: the visible panels' chunks, so that a first visit does not wait.
    const timer = setTimeout(() => {
      for (const p of visible) if (p.id in LAZY) LAZY[p.id as keyof typeof LAZY].preload();
    }, 0);
    return () => clearTimeout(timer);
  }, [visible]);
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
