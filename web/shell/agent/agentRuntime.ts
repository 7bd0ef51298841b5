// The device agent bound to this desktop: the program's device identity and
// telemetry, the auth server, the window store, the installed web apps and
// the session. Started only inside the program connected to a server.
import { isLocalMode, isNativeShell } from '../bridge';
import { invoke } from '../bridge/invoke';
import { installManaged, uninstallManaged, useWebAppStore } from '../webapps/installedApps';
import { normaliseWebApp } from '../webapps/webAppModel';
import { useInstalledApps } from '../apps/appRegistry';
import { notifications } from '../notifications/notifications';
import { apiUrl, bearerFor, resolveAuthBaseUrl } from '../server/serverClient';
import { useDeviceSession } from '../session/deviceSession';
import { useSession } from '../session/sessionUser';
import { removeKey, STORAGE_KEYS, writeBool, writeString } from '../storage';
import { useWindowStore } from '../windows/windowStore';
import { createDeviceAgent, type AgentIo, type AutostartState, type DeviceIdentity } from './deviceAgent';
import { setQuarantine } from './quarantine';
import { parseRecovery } from './recovery';

const obj = (v: unknown): Record<string, unknown> => (typeof v === 'object' && v !== null ? (v as Record<string, unknown>) : {});

function autostart(raw: unknown): AutostartState {
  const r = obj(raw);
  return { supported: r.supported === true, enabled: r.enabled === true, source: typeof r.source === 'string' ? r.source : 'unknown' };
}

const programIo: AgentIo = {
  identity: async () => {
    const r = obj(await invoke('native_get_or_create_device_identity'));
    if (typeof r.deviceId !== 'string' || !r.deviceId) throw new Error('no device identity');
    return { deviceId: r.deviceId, platform: String(r.platform ?? ''), hostname: String(r.hostname ?? '') } satisfies DeviceIdentity;
  },
  recovery: async () => parseRecovery(await invoke('native_get_recovery_telemetry')),
  autostartState: async () => autostart(await invoke('native_get_autostart_state')),
  setAutostart: async (enabled) => autostart(await invoke('native_set_autostart_enabled', { enabled })),
  call: async (method, path, body, failure) => {
    const url = apiUrl(resolveAuthBaseUrl(), path);
    const token = useSession.getState().token;
    const response = await fetch(url, {
      method,
      headers: { accept: 'application/json', ...(body === undefined ? {} : { 'content-type': 'application/json' }), ...bearerFor(url, token) },
      ...(body === undefined ? {} : { body: JSON.stringify(body) }),
    });
    if (!response.ok) throw new Error(`${failure} (${response.status})`);
    const text = await response.text();
    return text ? (JSON.parse(text) as unknown) : null;
  },
  windows: () => {
    const s = useWindowStore.getState();
    return { openWindowCount: s.windows.length, activeWindowId: s.activeWindowId };
  },
  connectionState: () => useDeviceSession.getState().connectionState,
  installedApps: () => useWebAppStore.getState().apps.map((r) => ({ id: r.id, title: r.title })),
  // Through the App Store's own store, so a managed app meets the same rules as any install.
  installApp: (record) => {
    const app = normaliseWebApp(record);
    if (app) installManaged(app);
  },
  removeApp: (appId) => uninstallManaged(appId),
  setBlockedApps: (ids) => useWindowStore.getState().setBlockedApps(ids),
  setManaged: (officeEditor, fileDropAllowed) => {
    writeString(STORAGE_KEYS.managedOfficeEditor, officeEditor);
    writeBool(STORAGE_KEYS.managedOsFileDropAllowed, fileDropAllowed);
  },
  clearManaged: () => {
    removeKey(STORAGE_KEYS.managedOfficeEditor);
    removeKey(STORAGE_KEYS.managedOsFileDropAllowed);
  },
  notify: (title, body) => {
    void notifications.show({ title, body }, 'admin-console').catch(() => notifications.showFromDesktop({ title, body }));
  },
  setQuarantine,
  signOut: (reason) => useSession.getState().signOut(reason),
  now: () => Date.now(),
  setTimer: (run, ms) => setTimeout(run, ms),
  clearTimer: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
};

/** Runs the agent for one signed-in user; the answer stops it. Does nothing in a browser or in local mode. */
export function startDeviceAgent(io: AgentIo = programIo): () => void {
  if (!isNativeShell() || isLocalMode()) return () => undefined;
  const agent = createDeviceAgent(io);
  void agent.start();
  const stops = [
    useWindowStore.subscribe((s, prev) => {
      if (s.windows.length !== prev.windows.length || s.activeWindowId !== prev.activeWindowId) agent.observe();
    }),
    useDeviceSession.subscribe((s, prev) => {
      if (s.connectionState !== prev.connectionState) agent.observe();
    }),
    useInstalledApps.subscribe(() => agent.installedAppsChanged()),
  ];
  return () => {
    stops.forEach((stop) => stop());
    agent.stop();
  };
}
