// The bridge client's public face, for the desktop and the apps alike. Calling
// a native command is not part of it: the desktop imports `invoke` from
// './invoke', and apps go through the SDK or a service in `shell/services`.
export { errorMessage, getBridge, isNativeShell, listen, localMediaUrl } from './transport';
export type { BridgeEvent, OrlindeBridge, UnlistenFn } from './transport';
export { getPlatform, getRuntimeContext, getRuntimeMode, isLocalMode, onShellModeSettled, resolveShellMode } from './runtimeMode';
export type { RuntimeContext, RuntimeMode, ShellMode } from './runtimeMode';
export { batteryPercentage, COLLABORA_VIEW_ID, isAllowedExternalUrl, nativeBridge } from './nativeBridge';
export type { BatteryInfo, Bounds, DisplayMode, Insets, NativeBridge, WebviewNavAction, WifiStatus } from './nativeBridge';
export type * from './commands';
