import type { OrlindeBridge } from './bridge';

export type ShellMode = 'browser' | 'local' | 'server' | 'native shell';

export const RUNTIME_CONTEXT_COMMAND = 'native_get_runtime_context';

/**
 * Works out what the page runs in from the (possibly absent) native bridge:
 * no bridge means a plain browser; otherwise the native runtime context
 * names the mode, and a native shell that cannot say which one is reported
 * as just "native shell".
 */
export async function resolveShellMode(bridge: OrlindeBridge | undefined): Promise<ShellMode> {
  if (!bridge) return 'browser';
  let context: unknown;
  try {
    context = await bridge.invoke(RUNTIME_CONTEXT_COMMAND);
  } catch {
    return 'native shell';
  }
  if (typeof context === 'object' && context !== null && 'mode' in context) {
    const { mode } = context;
    if (mode === 'local' || mode === 'server') return mode;
  }
  return 'native shell';
}
