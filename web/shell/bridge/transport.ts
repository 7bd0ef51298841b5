// The way to the native shell: whether the page runs inside it, the one way to
// call a native command and to hear its events, and local-file URLs.

export interface BridgeEvent<T = unknown> {
  event: string;
  payload: T;
}

export type UnlistenFn = () => void;

export interface OrlindeBridge {
  invoke(command: string, args?: object): Promise<unknown>;
  listen(event: string, handler: (e: BridgeEvent) => void): Promise<UnlistenFn | undefined>;
  convertFileSrc(path: string): string;
  /** Audio and video through the shell's loopback media listener; absent when it did not start. */
  convertMediaSrc?(path: string): string;
}

declare global {
  interface Window {
    __ORLINDE__?: OrlindeBridge;
    /** The framework's internal event entry point; present even before the interface is. */
    __ORLINDE_EVENT__?: unknown;
  }
}

export function globalWindow(): Window | undefined {
  return typeof window === 'undefined' ? undefined : window;
}

export function getBridge(): OrlindeBridge | undefined {
  return globalWindow()?.__ORLINDE__;
}

export function isNativeShell(): boolean {
  const w = globalWindow();
  return !!w && (w.__ORLINDE__ !== undefined || w.__ORLINDE_EVENT__ !== undefined);
}

/** The text of any failure: native commands reject with their message text. */
export function errorMessage(error: unknown): string {
  if (error instanceof Error) return error.message;
  if (typeof error === 'string') return error;
  try {
    return JSON.stringify(error) ?? String(error);
  } catch {
    return String(error);
  }
}

export function asError(error: unknown): Error {
  return error instanceof Error ? error : new Error(errorMessage(error));
}

/** Subscribes to a shell event; the handler receives the payload only. */
export async function listen<T = unknown>(event: string, handler: (payload: T) => void): Promise<UnlistenFn> {
  const bridge = getBridge();
  if (!bridge || typeof bridge.listen !== 'function') {
    throw new Error(`Native event runtime is unavailable for event "${event}"`);
  }
  let unlisten: unknown;
  try {
    unlisten = await bridge.listen(event, (e) => handler(e?.payload as T));
  } catch (error) {
    throw asError(error);
  }
  return typeof unlisten === 'function' ? (unlisten as UnlistenFn) : () => {};
}

// WebKitGTK's media player cannot read the local-file scheme, so these play
// through the shell's loopback listener instead.
const STREAMED_MEDIA = /\.(mp3|wav|flac|ogg|oga|opus|m4a|aac|wma|webm|mp4|m4v|ogv|mkv|mov|avi)$/i;

/** A URL through which the page can show a local file (home directory only). */
export function localMediaUrl(path: string): string {
  const bridge = getBridge();
  if (!isNativeShell() || !bridge || typeof bridge.convertFileSrc !== 'function') {
    throw new Error('Local file URLs are unavailable when not running in the native shell');
  }
  if (typeof bridge.convertMediaSrc === 'function' && STREAMED_MEDIA.test(path)) return bridge.convertMediaSrc(path);
  return bridge.convertFileSrc(path);
}
