// What the page runs in: a plain browser or the native shell, and the shell's
// mode (local, or with a workspace server). The mode is settled once before
// the first render, so synchronous readers see the truth.
import { invoke } from './invoke';
import { isNativeShell } from './transport';

export type RuntimeMode = 'native-shell' | 'browser';
export type ShellMode = 'browser' | 'local' | 'server';

export interface RuntimeContext {
  mode: RuntimeMode;
  homeDirectory: string | null;
  platform: string | null;
  hostname: string | null;
  userName: string | null;
  shellMode: 'local' | 'server' | null;
}

const BROWSER_CONTEXT: RuntimeContext = {
  mode: 'browser',
  homeDirectory: null,
  platform: null,
  hostname: null,
  userName: null,
  shellMode: null,
};

let localModeFlag = false;
let cachedPlatform: string | null = null;
const settledListeners = new Set<() => void>();

/**
 * Hears each time the mode is settled (at start-up, or later when the shell
 * answered slowly), so that a module can pick its implementation then rather
 * than at every call. Answers the unsubscribe.
 */
export function onShellModeSettled(listener: () => void): () => void {
  settledListeners.add(listener);
  return () => settledListeners.delete(listener);
}

function settle(local: boolean, platform: string | null): void {
  localModeFlag = local;
  cachedPlatform = platform;
  for (const listener of settledListeners) listener();
}

function textOrNull(value: unknown): string | null {
  return typeof value === 'string' ? value : null;
}

export async function getRuntimeContext(): Promise<RuntimeContext> {
  if (!isNativeShell()) {
    settle(false, null);
    return { ...BROWSER_CONTEXT };
  }
  const raw: unknown = await invoke('native_get_runtime_context');
  const r = (typeof raw === 'object' && raw !== null ? raw : {}) as Record<string, unknown>;
  const shellMode = r.shellMode === 'local' ? 'local' : 'server';
  const context: RuntimeContext = {
    mode: 'native-shell',
    homeDirectory: textOrNull(r.homeDirectory),
    platform: textOrNull(r.platform),
    hostname: textOrNull(r.hostname),
    userName: textOrNull(r.userName),
    shellMode,
  };
  settle(shellMode === 'local', context.platform);
  return context;
}

export async function resolveShellMode(): Promise<ShellMode> {
  if (!isNativeShell()) {
    settle(false, null);
    return 'browser';
  }
  try {
    const context = await getRuntimeContext();
    return context.shellMode === 'local' ? 'local' : 'server';
  } catch {
    // A shell that cannot say is treated as connected to a server: local mode
    // unlocks direct access to the user's own accounts and must be explicit.
    settle(false, cachedPlatform);
    return 'server';
  }
}

export function isLocalMode(): boolean {
  return localModeFlag;
}

export function getPlatform(): string | null {
  return cachedPlatform;
}

export function getRuntimeMode(): RuntimeMode {
  return isNativeShell() ? 'native-shell' : 'browser';
}
