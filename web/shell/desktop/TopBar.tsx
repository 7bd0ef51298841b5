// The bar along the top: app menu, active title, desktops, status, bell,
// clock and the user's menu.
import { useEffect, useRef, useState } from 'react';
import { getApp } from '../apps/appRegistry';
import { openSettingsTab } from '../apps/handover';
import { isLocalMode, isNativeShell, nativeBridge, type BatteryInfo } from '../bridge';
import { useLockState } from '../lockState';
import { NotificationCenter } from '../notifications/NotificationCenter';
import { displayNameOf, roleTitle, userInitial, useSession } from '../session/sessionUser';
import { connectionBadge, queueBadge, useShellStatus } from '../session/shellStatus';
import { useTheme } from '../theme/theme';
import { MenuList } from '../ui/menus';
import { useEscapeToClose } from '../ui/useEscapeToClose';
import { usePressOutside } from '../ui/usePressOutside';
import { MAX_WORKSPACES } from '../windows/windowModel';
import { openApp, useWindowStore } from '../windows/windowStore';
import { formatClock } from './clock';
import { DateMenu } from './DateMenu';
import { DESKTOP_OVERLAY } from '../ui/desktopOverlay';
import { useDesktopUi } from './desktopUi';

export const PRODUCT_NAME = 'Orlinde Razadozaz';
const BATTERY_POLL_MS = 30_000;

function useNow(intervalMs: number): Date {
  const [now, setNow] = useState(() => new Date());
  useEffect(() => {
    const timer = setInterval(() => setNow(new Date()), intervalMs);
    return () => clearInterval(timer);
  }, [intervalMs]);
  return now;
}

export function DesktopSwitcher() {
  const count = useWindowStore((s) => s.workspaceCount);
  const active = useWindowStore((s) => s.activeWorkspaceId);
  const windows = useWindowStore((s) => s.windows);
  const [hovered, setHovered] = useState<number | null>(null);
  const { switchWorkspace, removeWorkspace, addWorkspace } = useWindowStore.getState();
  return (
    <div className="ow-desktops">
      {Array.from({ length: count }, (_, i) => i + 1).map((n) => {
        const open = windows.filter((w) => w.workspaceId === n && !w.minimized).length;
        const holds = windows.some((w) => w.workspaceId === n);
        const label = open > 0 ? `Desktop ${n} (${open} ${open === 1 ? 'window' : 'windows'})` : `Desktop ${n}`;
        const state = n === active ? 'active' : hovered === n ? 'hovered' : holds ? 'busy' : 'empty';
        return (
          <button
            key={n}
            type="button"
            className={`ow-desktops__dot ow-desktops__dot--${state}`}
            title={label}
            aria-label={`Desktop ${n}`}
            aria-pressed={n === active}
            onMouseEnter={() => setHovered(n)}
            onMouseLeave={() => setHovered(null)}
            onClick={() => switchWorkspace(n)}
            onContextMenu={(e) => {
              e.preventDefault();
              if (count > 1) removeWorkspace(n);
            }}
          />
        );
      })}
      {count < MAX_WORKSPACES && (
        <button type="button" className="ow-desktops__add" title="Add workspace" aria-label="Add workspace" onClick={addWorkspace}>
          +
        </button>
      )}
    </div>
  );
}

function Battery() {
  const [info, setInfo] = useState<BatteryInfo | null>(null);
  useEffect(() => {
    let live = true;
    const poll = () => nativeBridge.getBatteryInfo().then((b) => live && setInfo(b), () => live && setInfo(null));
    poll();
    const timer = setInterval(poll, BATTERY_POLL_MS);
    // Outside the shell the browser says when the level or charging changes.
    let detach = () => {};
    const nav = navigator as Navigator & { getBattery?: () => Promise<EventTarget> };
    if (!isNativeShell() && typeof nav.getBattery === 'function') {
      nav.getBattery().then(
        (battery) => {
          battery.addEventListener('levelchange', poll);
          battery.addEventListener('chargingchange', poll);
          detach = () => {
            battery.removeEventListener('levelchange', poll);
            battery.removeEventListener('chargingchange', poll);
          };
        },
        () => {},
      );
    }
    return () => {
      live = false;
      clearInterval(timer);
      detach();
    };
  }, []);
  if (!info) return null;
  const fill = info.charging ? '#22c55e' : info.percentage <= 15 ? '#ef4444' : 'currentColor';
  const title = `Battery: ${info.percentage}%${info.charging ? ' (charging)' : ''}`;
  return (
    <span className="ow-battery" data-testid="battery" title={title}>
      <svg width="23" height="12" viewBox="0 0 23 12" aria-hidden="true">
        <rect x="0.5" y="0.5" width="19" height="11" rx="2.5" fill="none" stroke="currentColor" opacity="0.6" />
        <rect x="20.5" y="4" width="2" height="4" rx="1" fill="currentColor" opacity="0.6" />
        <rect x="2" y="2" width={Math.max(1.5, (info.percentage / 100) * 16)} height="8" rx="1.5" fill={fill} />
        {info.charging && <path d="M11 1.5L7 6.5h3l-1 4 4-5H10z" fill="#fff" stroke="#000" strokeWidth="0.4" />}
      </svg>
      <span>{info.percentage}%</span>
    </span>
  );
}

function UserMenu({ onClose }: { onClose: () => void }) {
  const session = useSession();
  const isDark = useTheme((s) => s.isDark);
  const ref = useRef<HTMLDivElement>(null);
  usePressOutside(ref, onClose, { ignore: '[data-user-toggle]' });
  useEscapeToClose(onClose);
  const caps = session.authCapabilities;
  const facts = [
    session.mfaSatisfied && 'MFA verified',
    session.webauthnSatisfied && 'WebAuthn active',
    session.smartcardSatisfied && 'Smart card active',
    caps?.mfaRequired && !session.mfaSatisfied && 'MFA required',
    caps?.webauthnEnabled && !session.webauthnSatisfied && 'WebAuthn available',
    caps?.smartcardEnabled && !session.smartcardSatisfied && 'Smart card available',
  ].filter((f): f is string => typeof f === 'string');
  return (
    <div ref={ref} className="ow-popover ow-user-menu" data-testid="user-menu" role="menu" {...DESKTOP_OVERLAY} onClick={(e) => e.stopPropagation()}>
      <div className="ow-user-menu__name">{displayNameOf(session.user)}</div>
      <div className="ow-muted">{session.authProvider ? `via ${session.authProvider.toUpperCase()}` : 'Local session'}</div>
      {session.user && session.user.roles.length > 0 && (
        <div className="ow-user-menu__roles">
          {session.user.roles.map((r) => (
            <span key={r} className="ow-chip">{roleTitle(r)}</span>
          ))}
        </div>
      )}
      {facts.map((f) => (
        <div key={f} className="ow-user-menu__fact">{f}</div>
      ))}
      <div className="ow-menu__divider" />
      <button
        type="button"
        className="ow-menu__item"
        role="menuitem"
        title={isDark ? 'Switch to light mode' : 'Switch to dark mode'}
        onClick={() => useTheme.getState().toggle()}
      >
        <span className="ow-menu__check">{isDark ? '☀' : '☾'}</span>
        <span className="ow-menu__label">{isDark ? 'Light mode' : 'Dark mode'}</span>
      </button>
      <button
        type="button"
        className="ow-menu__item"
        role="menuitem"
        onClick={() => {
          onClose();
          useLockState.getState().lock();
        }}
      >
        <span className="ow-menu__check" />
        <span className="ow-menu__label">Lock Screen</span>
      </button>
      {!isLocalMode() && (
        <button
          type="button"
          className="ow-menu__item"
          role="menuitem"
          onClick={() => {
            onClose();
            session.signOut();
          }}
        >
          <span className="ow-menu__check" />
          <span className="ow-menu__label">Sign out</span>
        </button>
      )}
    </div>
  );
}

export function AppMenu() {
  const close = () => useDesktopUi.getState().setAppMenuOpen(false);
  useEscapeToClose(close);
  return (
    <MenuList
      className="ow-app-menu"
      testId="app-menu"
      onDone={close}
      items={[
        { label: `About ${PRODUCT_NAME}`, action: () => openSettingsTab('about', openApp) },
        'divider',
        { label: 'Settings', action: () => openApp('settings') },
      ]}
    />
  );
}

/** Refreshed every second on its own, so the rest of the bar is not. */
function Clock() {
  const now = useNow(1000);
  const [open, setOpen] = useState(false);
  return (
    <div className="ow-clock-wrap">
      <button type="button" className="ow-topbar__button ow-clock" data-testid="clock" data-date-menu-toggle onClick={() => setOpen((o) => !o)}>
        {formatClock(now)}
      </button>
      {open && <DateMenu now={now} onClose={() => setOpen(false)} />}
    </div>
  );
}

export function TopBar({ mobile }: { mobile: boolean }) {
  const appMenuOpen = useDesktopUi((s) => s.appMenuOpen);
  const activeTitle = useWindowStore((s) => {
    const w = s.windows.find((x) => x.id === s.activeWindowId);
    return w ? (getApp(w.appId)?.title ?? w.title) : null;
  });
  const status = useShellStatus();
  const user = useSession((s) => s.user);
  const [userOpen, setUserOpen] = useState(false);
  const connection = connectionBadge(status);
  const queue = mobile ? null : queueBadge(status.queue);

  return (
    <header className={`ow-topbar${mobile ? ' ow-topbar--compact' : ''}`}>
      <div className="ow-topbar__left">
        <button
          type="button"
          className="ow-logo"
          data-testid="product-name"
          title={PRODUCT_NAME}
          aria-label={PRODUCT_NAME}
          aria-expanded={appMenuOpen}
          onClick={(e) => {
            e.stopPropagation();
            useDesktopUi.getState().setAppMenuOpen(!appMenuOpen);
          }}
        >
          OW
        </button>
        {activeTitle !== null ? (
          <span className="ow-topbar__title" data-testid="active-title">{activeTitle}</span>
        ) : (
          !mobile && <span className="ow-topbar__title">{PRODUCT_NAME}</span>
        )}
        {!mobile && <DesktopSwitcher />}
      </div>
      <div className="ow-topbar__right">
        {queue && (
          <span className={`ow-badge ow-badge--${queue.tone}`} data-testid="queue-badge" title={queue.title}>
            {queue.text}
          </span>
        )}
        {connection &&
          (mobile ? (
            <span className={`ow-status-dot ow-badge--${connection.tone}`} data-testid="connection-badge" title={connection.text} aria-label={connection.text} />
          ) : (
            <span className={`ow-badge ow-badge--${connection.tone}`} data-testid="connection-badge">
              {connection.text}
            </span>
          ))}
        {!mobile && <Battery />}
        <NotificationCenter />
        <Clock />
        <div className="ow-user-wrap">
          <button
            type="button"
            className="ow-user-button"
            data-testid="user-button"
            data-user-toggle
            aria-label={displayNameOf(user)}
            aria-expanded={userOpen}
            onClick={() => setUserOpen((o) => !o)}
          >
            {userInitial(user)}
          </button>
          {userOpen && <UserMenu onClose={() => setUserOpen(false)} />}
        </div>
      </div>
    </header>
  );
}
