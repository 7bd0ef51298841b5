// The only way the page talks to the native program: the global object that
// the native shell injects into every page of its main window.

export interface BridgeEvent<T = unknown> {
  event: string;
  payload: T;
}

export type UnlistenFn = () => void;

export interface OrlindeBridge {
  invoke(command: string, args?: object): Promise<unknown>;
  listen(event: string, handler: (e: BridgeEvent) => void): Promise<UnlistenFn>;
  convertFileSrc(path: string): string;
}

declare global {
  interface Window {
    __ORLINDE__?: OrlindeBridge;
  }
}

export function getBridge(): OrlindeBridge | undefined {
  return typeof window === 'undefined' ? undefined : window.__ORLINDE__;
}

export function isNativeShell(): boolean {
  return getBridge() !== undefined;
}

export class NotInNativeShellError extends Error {
  constructor(command: string) {
    super(`"${command}" needs the native shell, and this page runs in a plain browser`);
    this.name = 'NotInNativeShellError';
  }
}

/** Calls a native command; rejects outside the native shell. */
export function invoke<T = unknown>(command: string, args?: object): Promise<T> {
  const bridge = getBridge();
  if (!bridge) return Promise.reject(new NotInNativeShellError(command));
  try {
    return bridge.invoke(command, args) as Promise<T>;
  } catch (err) {
    return Promise.reject(err);
  }
}
