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
  let opened: Window | null = null;
  try {
    opened = w && typeof w.open === 'function' ? w.open(url, '_blank', 'noopener,noreferrer') : null;
  } catch {
    opened = null;
  }
  // With "noopener" browsers return null even on success, so only a missing
  // window.open tells us the page cannot open tabs.
  if (!w || typeof w.open !== 'function') throw new Error('External URL open is unavailable');
  void opened;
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

async function getMainWindowInsets(): Promise<Insets> {
  if (!isNativeShell()) return { left: 0, top: 0 };
  const raw: unknown = await invoke('native_get_main_window_insets');
  const r = (typeof raw === 'object' && raw !== null ? raw : {}) as Record<string, unknown>;
  return { left: numberOr0(r.left), top: numberOr0(r.top) };
}

async function listDisplayModes(): Promise<DisplayMode[]> {
  if (!isNativeShell()) return [];
  try {
    const list: unknown = await invoke('native_list_display_modes');
    return Array.isArray(list) ? (list as DisplayMode[]) : [];
  } catch {
    return [];
  }
}

async function setDisplayMode(output: string, width: number, height: number): Promise<void> {
  if (!isNativeShell()) throw new Error('Display settings are only available in the native shell');
  const name = (output ?? '').trim();
  if (!name) throw new Error('Output name is required');
  if (!Number.isFinite(width) || !Number.isFinite(height) || width <= 0 || height <= 0) {
    throw new Error('Invalid resolution');
  }
  await invoke('native_set_display_mode', { output: name, width: Math.round(width), height: Math.round(height) });
}

const NO_WIFI: WifiStatus = { available: false, enabled: false, connected: false, ssid: null };

async function wifiStatus(): Promise<WifiStatus> {
  if (!isNativeShell()) return { ...NO_WIFI };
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
}

async function scanWifi(): Promise<unknown[]> {
  if (!isNativeShell()) return [];
  try {
    const list: unknown = await invoke('native_wifi_scan');
    return Array.isArray(list) ? list : [];
  } catch {
    return [];
  }
}

async function connectWifi(ssid: string, password?: string | null, security?: string | null): Promise<void> {
  if (!isNativeShell()) throw new Error('Wi-Fi settings are only available in the native shell');
  const name = (ssid ?? '').trim();
  if (!name) throw new Error('Network name is required');
  await invoke('native_wifi_connect', { ssid: name, password: password || null, security: security || null });
}

interface BrowserBattery {
  level: number;
  charging: boolean;
}

async function getBatteryInfo(): Promise<BatteryInfo | null> {
  if (isNativeShell()) {
    try {
      const raw: unknown = await invoke('native_get_battery_info');
      if (typeof raw !== 'object' || raw === null) return null;
      const r = raw as Record<string, unknown>;
      if (r.present === false || r.percentage === null || r.percentage === undefined) return null;
      return { percentage: batteryPercentage(r.percentage), charging: Boolean(r.charging) };
    } catch {
      return null;
    }
  }
  const nav = typeof navigator === 'undefined' ? undefined : (navigator as Navigator & { getBattery?: () => Promise<BrowserBattery> });
  if (!nav || typeof nav.getBattery !== 'function') return null;
  try {
    const battery = await nav.getBattery();
    return { percentage: batteryPercentage(battery.level * 100), charging: Boolean(battery.charging) };
  } catch {
    return null;
  }
}

async function openExternalUrl(url: string): Promise<void> {
  const trimmed = requireUrl(url);
  if (!isAllowedExternalUrl(trimmed)) throw new Error('Only http, https and mailto URLs can be opened');
  if (!isNativeShell()) {
    openBrowserTab(trimmed);
    return;
  }
  await invoke('native_open_external_url', { url: trimmed });
}

async function openCollaboraWindow(url: string): Promise<void> {
  const trimmed = requireUrl(url);
  if (!isNativeShell()) {
    await openExternalUrl(trimmed);
    return;
  }
  await invoke('native_open_collabora_window', { url: trimmed });
}

async function showEmbeddedWebview(viewId: string, url: string, bounds: Bounds): Promise<void> {
  const id = (viewId ?? '').trim();
  if (!id) throw new Error(EMBEDDED_ID_REQUIRED);
  const trimmed = requireUrl(url);
  if (!isNativeShell()) {
    await openExternalUrl(trimmed);
    return;
  }
  await invoke('native_show_embedded_webview', { viewId, url: trimmed, bounds });
}

async function updateEmbeddedWebviewBounds(viewId: string, bounds: Bounds): Promise<void> {
  const id = requireViewId(viewId);
  if (!isNativeShell()) return;
  await invoke('native_update_embedded_webview_bounds', { viewId: id, bounds });
}

async function hideEmbeddedWebview(viewId: string): Promise<void> {
  const id = requireViewId(viewId);
  if (!isNativeShell()) return;
  await invoke('native_hide_embedded_webview', { viewId: id });
}

async function closeEmbeddedWebview(viewId: string): Promise<void> {
  const id = requireViewId(viewId);
  if (!isNativeShell()) return;
  await invoke('native_close_embedded_webview', { viewId: id });
}

async function navEmbeddedWebview(viewId: string, action: WebviewNavAction): Promise<void> {
  const id = requireViewId(viewId);
  if (!isNativeShell()) return;
  await invoke('native_embedded_webview_nav', { viewId: id, action });
}

async function pwaBridgePostToWebview(viewId: string, message: unknown): Promise<void> {
  const id = requireViewId(viewId);
  if (!isNativeShell()) return;
  await invoke('native_pwa_bridge_post', { viewId: id, message });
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
  getMainWindowInsets,
  listDisplayModes,
  setDisplayMode,
  wifiStatus,
  scanWifi,
  connectWifi,
  getBatteryInfo,
  openExternalUrl,
  openCollaboraWindow,
  showEmbeddedWebview,
  updateEmbeddedWebviewBounds,
  hideEmbeddedWebview,
  closeEmbeddedWebview,
  navEmbeddedWebview,
  pwaBridgePostToWebview,
  showEmbeddedCollabora: (url: string, bounds: Bounds) => showEmbeddedWebview(COLLABORA_VIEW_ID, url, bounds),
  updateEmbeddedCollaboraBounds: (bounds: Bounds) => updateEmbeddedWebviewBounds(COLLABORA_VIEW_ID, bounds),
  hideEmbeddedCollabora: () => hideEmbeddedWebview(COLLABORA_VIEW_ID),
};

export type NativeBridge = typeof nativeBridge;
