// The narrow layout's bottom bar: Home and one button per open window.
import { useShallow } from 'zustand/react/shallow';
import { openApp, useWindowStore } from '../windows/windowStore';
import { AppIcon } from '../ui/AppIcon';

export function MobileBar() {
  const windows = useWindowStore(useShallow((s) => s.windows.filter((w) => w.workspaceId === s.activeWorkspaceId)));
  const activeId = useWindowStore((s) => s.activeWindowId);
  const home = !windows.some((w) => w.id === activeId);
  return (
    <nav className="ow-mobile-bar" aria-label="Open apps" onClick={(e) => e.stopPropagation()}>
      <button
        type="button"
        className={`ow-mobile-bar__button${home ? ' ow-mobile-bar__button--active' : ''}`}
        data-testid="launcher-toggle"
        aria-label="Home"
        title="Home"
        onClick={() => useWindowStore.getState().clearActiveWindow()}
      >
        <svg width="24" height="24" viewBox="0 0 24 24" aria-hidden="true">
          <path d="M3 11l9-7 9 7v9h-6v-6H9v6H3z" fill="currentColor" />
        </svg>
      </button>
      <span className="ow-mobile-bar__divider" />
      {windows.length === 0 && <span className="ow-muted">No open apps</span>}
      {windows.map((w) => (
        <span key={w.id} className="ow-mobile-bar__slot">
          <button
            type="button"
            className={`ow-mobile-bar__button${w.id === activeId ? ' ow-mobile-bar__button--active' : ''}`}
            aria-label={w.title}
            onClick={() => openApp(w.appId)}
          >
            <AppIcon appId={w.appId} size={32} />
          </button>
          <button
            type="button"
            className="ow-mobile-bar__close"
            title={`Close ${w.title}`}
            aria-label={`Close ${w.title}`}
            onClick={() => useWindowStore.getState().closeWindow(w.id)}
          >
            ×
          </button>
        </span>
      ))}
    </nav>
  );
}
