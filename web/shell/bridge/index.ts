// The bridge client: the one public entry to the native shell, for the desktop
// and the apps alike.
export { errorMessage, getBridge, invoke, isNativeShell, listen, localMediaUrl } from './transport';
export type { BridgeEvent, OrlindeBridge, UnlistenFn } from './transport';
export { getPlatform, getRuntimeContext, getRuntimeMode, isLocalMode, resolveShellMode } from './runtimeMode';
export type { RuntimeContext, RuntimeMode, ShellMode } from './runtimeMode';
export { batteryPercentage, COLLABORA_VIEW_ID, isAllowedExternalUrl, nativeBridge } from './nativeBridge';
export type { BatteryInfo, Bounds, DisplayMode, Insets, NativeBridge, WebviewNavAction, WifiStatus } from './nativeBridge';
