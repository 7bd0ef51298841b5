// The grid of every app: an overlay below the top bar on wide screens, the
// background of the narrow layout.
import { useMemo } from 'react';
import { getApp, useInstalledApps } from '../apps/appRegistry';
import { useDockStore } from '../dock/dockStore';
import { openApp, useWindowStore } from '../windows/windowStore';
import { AppIcon } from '../ui/AppIcon';
import { DESKTOP_OVERLAY } from '../ui/desktopOverlay';
import { openContextMenu } from '../ui/ContextMenu';
import { useEscapeToClose } from '../ui/useEscapeToClose';
import { requestDesktopIcon } from './desktopIcons';
import { LAUNCHPAD_APPS, launchpadEntries } from './launchpadApps';

export interface LaunchpadProps {
  variant: 'overlay' | 'home';
  onClose: () => void;
}

export function useLaunchpadEntries(dockFirst: boolean) {
  const installed = useInstalledApps((s) => s.installed);
  const blockedAppIds = useWindowStore((s) => s.blockedAppIds);
  const hiddenIds = useWindowStore((s) => s.deploymentHiddenAppIds);
  const dockApps = useDockStore((s) => s.dockApps);
  return useMemo(() => {
    void blockedAppIds;
    void hiddenIds;
    const blocked = new Set(useWindowStore.getState().getEffectiveBlockedAppIds());
    const builtIn = LAUNCHPAD_APPS.map((id) => ({ id, label: getApp(id)?.title ?? id }));
    const webApps = installed.map((a) => ({ id: a.id, label: a.title }));
    return launchpadEntries(builtIn, webApps, blocked, dockFirst ? dockApps : null);
  }, [installed, blockedAppIds, hiddenIds, dockApps, dockFirst]);
}

export function Launchpad({ variant, onClose }: LaunchpadProps) {
  const entries = useLaunchpadEntries(variant === 'home');
  const dockApps = useDockStore((s) => s.dockApps);
  const hiddenApps = useDockStore((s) => s.hiddenApps);
  const inDock = (id: string) => dockApps.includes(id) || (!!getApp(id)?.isPwa && !hiddenApps.includes(id));
  useEscapeToClose(onClose, variant === 'overlay');
  return (
    <div
      className={`ow-launchpad ow-launchpad--${variant}`}
      data-testid={`launchpad-${variant}`}
      {...(variant === 'overlay' ? DESKTOP_OVERLAY : {})}
      onClick={(e) => {
        e.stopPropagation();
        if (variant === 'overlay' && e.target === e.currentTarget) onClose();
      }}
    >
      <nav className="ow-launchpad__grid" aria-label="Apps" onClick={(e) => e.target === e.currentTarget && variant === 'overlay' && onClose()}>
        {entries.map((app) => (
          <button
            key={app.id}
            type="button"
            className="ow-launchpad__app"
            data-testid={`launch-${app.id}`}
            onClick={() => {
              openApp(app.id);
              if (variant === 'overlay') onClose();
            }}
            onContextMenu={(e) =>
              openContextMenu(e, [
                { label: 'Open', action: () => { openApp(app.id); if (variant === 'overlay') onClose(); } },
                'divider',
                inDock(app.id)
                  ? { label: 'Already in Dock', disabled: true }
                  : { label: 'Add to Dock', action: () => useDockStore.getState().addToDock(app.id) },
                { label: 'Add to Desktop', action: () => requestDesktopIcon(app.id, app.label) },
              ])
            }
          >
            <AppIcon appId={app.id} size={64} />
            <span className="ow-launchpad__label">{app.label}</span>
          </button>
        ))}
      </nav>
    </div>
  );
}
