// Wrappers of the shell's device, window and embedded-webview commands: each
// validates before anything is sent and falls back to what a plain browser
// can do.
import { getPlatform, getRuntimeContext, getRuntimeMode, isLocalMode, resolveShellMode } from './runtimeMode';
import { invoke } from './invoke';
import { globalWindow, isNativeShell } from './transport';

export interface Insets {
  left: number;
  top: number;
}

export interface Bounds {
  x: number;
  y: number;
  width: number;
  height: number;
}

export interface DisplayMode {
  [field: string]: unknown;
}

export interface WifiStatus {
  available: boolean;
  enabled: boolean;
  connected: boolean;
  ssid: string | null;
}

export interface BatteryInfo {
  percentage: number;
  charging: boolean;
}

export type WebviewNavAction = 'back' | 'forward' | 'reload';

function numberOr0(value: unknown): number {
  return typeof value === 'number' && Number.isFinite(value) ? value : 0;
}

/** Rounded and clamped to 0..100; anything not finite counts as 0. */
export function batteryPercentage(value: unknown): number {
  const n = typeof value === 'number' && Number.isFinite(value) ? value : 0;
  return Math.min(100, Math.max(0, Math.round(n)));
}

const EMBEDDED_ID_REQUIRED = 'Embedded webview id is required';
const URL_REQUIRED = 'URL is required';

function requireViewId(viewId: string): string {
  const id = (viewId ?? '').trim();
  if (!id) throw new Error(EMBEDDED_ID_REQUIRED);
  return id;
}

function requireUrl(url: string): string {
  const trimmed = (url ?? '').trim();
  if (!trimmed) throw new Error(URL_REQUIRED);
  return trimmed;
}

function openBrowserTab(url: string): void {
  const w = globalWindow();
  try {
    if (w && typeof w.open === 'function') w.open(url, '_blank', 'noopener,noreferrer');
  } catch {
    // a refused pop-up is no failure of ours
  }
  // With "noopener" browsers return null even on success, so only a missing
  // window.open tells us the page cannot open tabs.
  if (!w || typeof w.open !== 'function') throw new Error('External URL open is unavailable');
}

/** Only these schemes may leave the desktop: anything else could start a local handler. */
export function isAllowedExternalUrl(url: string): boolean {
  let parsed: URL;
  try {
    parsed = new URL(url);
  } catch {
    return false;
  }
  return parsed.protocol === 'http:' || parsed.protocol === 'https:' || parsed.protocol === 'mailto:';
}

const NO_WIFI: WifiStatus = { available: false, enabled: false, connected: false, ssid: null };

interface BrowserBattery {
  level: number;
  charging: boolean;
}

/** What differs between the shell and a plain browser; the arguments are checked before either is asked. */
interface Devices {
  getMainWindowInsets(): Promise<Insets>;
  listDisplayModes(): Promise<DisplayMode[]>;
  setDisplayMode(output: string, width: number, height: number): Promise<void>;
  wifiStatus(): Promise<WifiStatus>;
  scanWifi(): Promise<unknown[]>;
  connectWifi(ssid: string, password?: string | null, security?: string | null): Promise<void>;
  getBatteryInfo(): Promise<BatteryInfo | null>;
  openExternalUrl(url: string): Promise<void>;
  openCollaboraWindow(url: string): Promise<void>;
  showEmbeddedWebview(viewId: string, url: string, bounds: Bounds): Promise<void>;
  updateEmbeddedWebviewBounds(viewId: string, bounds: Bounds): Promise<void>;
  hideEmbeddedWebview(viewId: string): Promise<void>;
  closeEmbeddedWebview(viewId: string): Promise<void>;
  navEmbeddedWebview(viewId: string, action: WebviewNavAction): Promise<void>;
  pwaBridgePostToWebview(viewId: string, message: unknown): Promise<void>;
}

const nativeDevices: Devices = {
  async getMainWindowInsets() {
    const raw: unknown = await invoke('native_get_main_window_insets');
    const r = (typeof raw === 'object' && raw !== null ? raw : {}) as Record<string, unknown>;
    return { left: numberOr0(r.left), top: numberOr0(r.top) };
  },
  async listDisplayModes() {
    try {
      const list: unknown = await invoke('native_list_display_modes');
      return Array.isArray(list) ? (list as DisplayMode[]) : [];
    } catch {
      return [];
    }
  },
  async setDisplayMode(output, width, height) {
    const name = (output ?? '').trim();
    if (!name) throw new Error('Output name is required');
    if (!Number.isFinite(width) || !Number.isFinite(height) || width <= 0 || height <= 0) {
      throw new Error('Invalid resolution');
    }
    await invoke('native_set_display_mode', { output: name, width: Math.round(width), height: Math.round(height) });
  },
  async wifiStatus() {
    try {
      const raw: unknown = await invoke('native_wifi_status');
      const r = (typeof raw === 'object' && raw !== null ? raw : {}) as Record<string, unknown>;
      return {
        available: Boolean(r.available),
        enabled: Boolean(r.enabled),
        connected: Boolean(r.connected),
        ssid: typeof r.ssid === 'string' ? r.ssid : null,
      };
    } catch {
      return { ...NO_WIFI };
    }
  },
  async scanWifi() {
    try {
      const list: unknown = await invoke('native_wifi_scan');
      return Array.isArray(list) ? list : [];
    } catch {
      return [];
    }
  },
  async connectWifi(ssid, password, security) {
    const name = (ssid ?? '').trim();
    if (!name) throw new Error('Network name is required');
    await invoke('native_wifi_connect', { ssid: name, password: password || null, security: security || null });
  },
  async getBatteryInfo() {
    try {
      const raw: unknown = await invoke('native_get_battery_info');
      if (typeof raw !== 'object' || raw === null) return null;
      const r = raw as Record<string, unknown>;
      if (r.present === false || r.percentage === null || r.percentage === undefined) return null;
      return { percentage: batteryPercentage(r.percentage), charging: Boolean(r.charging) };
    } catch {
      return null;
    }
  },
  async openExternalUrl(url) {
    await invoke('native_open_external_url', { url });
  },
  async openCollaboraWindow(url) {
    await invoke('native_open_collabora_window', { url });
  },
  async showEmbeddedWebview(viewId, url, bounds) {
    await invoke('native_show_embedded_webview', { viewId, url, bounds });
  },
  async updateEmbeddedWebviewBounds(viewId, bounds) {
    await invoke('native_update_embedded_webview_bounds', { viewId, bounds });
  },
  async hideEmbeddedWebview(viewId) {
    await invoke('native_hide_embedded_webview', { viewId });
  },
  async closeEmbeddedWebview(viewId) {
    await invoke('native_close_embedded_webview', { viewId });
  },
  async navEmbeddedWebview(viewId, action) {
    await invoke('native_embedded_webview_nav', { viewId, action });
  },
  async pwaBridgePostToWebview(viewId, message) {
    await invoke('native_pwa_bridge_post', { viewId, message });
  },
};

const nothing = async () => {};

// A browser has no device settings and no embedded views: what it can do
// instead is open a tab.
const browserDevices: Devices = {
  getMainWindowInsets: async () => ({ left: 0, top: 0 }),
  listDisplayModes: async () => [],
  setDisplayMode: async () => {
    throw new Error('Display settings are only available in the native shell');
  },
  wifiStatus: async () => ({ ...NO_WIFI }),
  scanWifi: async () => [],
  connectWifi: async () => {
    throw new Error('Wi-Fi settings are only available in the native shell');
  },
  async getBatteryInfo() {
    const nav = typeof navigator === 'undefined' ? undefined : (navigator as Navigator & { getBattery?: () => Promise<BrowserBattery> });
    if (!nav || typeof nav.getBattery !== 'function') return null;
    try {
      const battery = await nav.getBattery();
      return { percentage: batteryPercentage(battery.level * 100), charging: Boolean(battery.charging) };
    } catch {
      return null;
    }
  },
  openExternalUrl: async (url) => openBrowserTab(url),
  openCollaboraWindow: (url) => openExternalUrl(url),
  showEmbeddedWebview: (_viewId, url) => openExternalUrl(url),
  updateEmbeddedWebviewBounds: nothing,
  hideEmbeddedWebview: nothing,
  closeEmbeddedWebview: nothing,
  navEmbeddedWebview: nothing,
  pwaBridgePostToWebview: nothing,
};

// Whether the page runs in the shell is asked here only. It is asked at each
// call rather than once because the shell's interface may be attached after
// this module loads.
const devices = (): Devices => (isNativeShell() ? nativeDevices : browserDevices);

async function openExternalUrl(url: string): Promise<void> {
  const trimmed = requireUrl(url);
  if (!isAllowedExternalUrl(trimmed)) throw new Error('Only http, https and mailto URLs can be opened');
  await devices().openExternalUrl(trimmed);
}

async function showEmbeddedWebview(viewId: string, url: string, bounds: Bounds): Promise<void> {
  const id = (viewId ?? '').trim();
  if (!id) throw new Error(EMBEDDED_ID_REQUIRED);
  // The shell gets the id as the caller gave it: the views it keeps are named so.
  await devices().showEmbeddedWebview(viewId, requireUrl(url), bounds);
}

async function updateEmbeddedWebviewBounds(viewId: string, bounds: Bounds): Promise<void> {
  await devices().updateEmbeddedWebviewBounds(requireViewId(viewId), bounds);
}

async function hideEmbeddedWebview(viewId: string): Promise<void> {
  await devices().hideEmbeddedWebview(requireViewId(viewId));
}

export const COLLABORA_VIEW_ID = 'collabora';

/** The bridge object: every wrapper of a device, window or webview command. */
export const nativeBridge = {
  isNativeShell,
  getPlatform,
  isLocalMode,
  resolveShellMode,
  getRuntimeMode,
  getRuntimeContext,
  getMainWindowInsets: () => devices().getMainWindowInsets(),
  listDisplayModes: () => devices().listDisplayModes(),
  setDisplayMode: (output: string, width: number, height: number) => devices().setDisplayMode(output, width, height),
  wifiStatus: () => devices().wifiStatus(),
  scanWifi: () => devices().scanWifi(),
  connectWifi: (ssid: string, password?: string | null, security?: string | null) => devices().connectWifi(ssid, password, security),
  getBatteryInfo: () => devices().getBatteryInfo(),
  openExternalUrl,
  openCollaboraWindow: async (url: string) => devices().openCollaboraWindow(requireUrl(url)),
  showEmbeddedWebview,
  updateEmbeddedWebviewBounds,
  hideEmbeddedWebview,
  closeEmbeddedWebview: async (viewId: string) => devices().closeEmbeddedWebview(requireViewId(viewId)),
  navEmbeddedWebview: async (viewId: string, action: WebviewNavAction) => devices().navEmbeddedWebview(requireViewId(viewId), action),
  pwaBridgePostToWebview: async (viewId: string, message: unknown) => devices().pwaBridgePostToWebview(requireViewId(viewId), message),
  showEmbeddedCollabora: (url: string, bounds: Bounds) => showEmbeddedWebview(COLLABORA_VIEW_ID, url, bounds),
  updateEmbeddedCollaboraBounds: (bounds: Bounds) => updateEmbeddedWebviewBounds(COLLABORA_VIEW_ID, bounds),
  hideEmbeddedCollabora: () => hideEmbeddedWebview(COLLABORA_VIEW_ID),
};

export type NativeBridge = typeof nativeBridge;
