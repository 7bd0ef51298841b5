// The office and cloud hosts' plain logic: their hand-over names, the opening
// and closing of a host by URL, the states shown in the header, and how a
// status reply is read.
import { readString, removeKey, writeString } from '../../storage';

export interface HostHandoverNames {
  pendingKey: string;
  openEvent: string;
  closeEvent: string;
}

/** The three names of an app's URL hand-over, built from its name. */
export function hostHandoverNames(name: string): HostHandoverNames {
  return {
    pendingKey: `orlinde-workspace-${name}-pending-url`,
    openEvent: `orlinde:${name}-open-url`,
    closeEvent: `orlinde:${name}-close`,
  };
}

export type HostState = 'idle' | 'loading' | 'stalled' | 'ready' | 'error';

const LABELS: Record<HostState, string> = {
  idle: 'Idle',
  loading: 'Loading',
  stalled: 'Needs reload',
  ready: 'Connected',
  error: 'Error',
};

export function hostStateLabel(state: HostState, inShell: boolean): string {
  return state === 'idle' && inShell ? 'Embedded' : LABELS[state];
}

export const STALLED_BANNER = 'This workspace app is taking longer than expected. If it stayed blank, reload it or reopen the window.';
export const ERROR_BANNER = 'This workspace app failed to load. Reload it or close and reopen the window.';

/** The URL waiting for the host, if any (a blank one counts as none). */
export function readPendingUrl(names: HostHandoverNames): string | null {
  return (readString(names.pendingKey) ?? '').trim() || null;
}

/** The URL waiting for the host, taken out of storage; a blank one stays where it is and counts as none. */
export function takePendingUrl(names: HostHandoverNames): string | null {
  const url = readPendingUrl(names);
  if (url) removeKey(names.pendingKey);
  return url;
}

/** The URL an open event names, else the stored one; the stored one is removed either way. */
export function urlOfOpenEvent(names: HostHandoverNames, detail: unknown): string | null {
  const given = typeof detail === 'object' && detail !== null ? (detail as { url?: unknown }).url : undefined;
  const url = typeof given === 'string' && given.trim() ? given.trim() : (readString(names.pendingKey) ?? '').trim();
  removeKey(names.pendingKey);
  return url || null;
}

function announce(event: string, detail: unknown): void {
  window.dispatchEvent(new CustomEvent(event, { detail }));
}

/** Opens the host app at a URL; a blank URL does nothing. */
export function openHostUrl(openApp: (appId: string) => void, appId: string, names: HostHandoverNames, url: string): void {
  const trimmed = url.trim();
  if (!trimmed) return;
  openApp(appId);
  writeString(names.pendingKey, trimmed);
  announce(names.openEvent, { url: trimmed });
}

/** Forgets a waiting URL, tells a running host to let go, and closes every window of the app. */
export function closeHost(
  appId: string,
  names: HostHandoverNames,
  windows: ReadonlyArray<{ id: number; appId: string }>,
  closeWindow: (id: number) => void,
): void {
  removeKey(names.pendingKey);
  announce(names.closeEvent, null);
  for (const w of windows) if (w.appId === appId) closeWindow(w.id);
}

export interface StatusProbe {
  /** The status address for an editor URL, or null when it has none. */
  resolveStatusUrl(url: string): string | null;
  pollIntervalMs?: number;
  readyStates: readonly string[];
  errorStates: readonly string[];
}

/** What a status reply means: ready, error, or null to keep polling. */
export function stateOfStatusReply(body: unknown, probe: Pick<StatusProbe, 'readyStates' | 'errorStates'>): 'ready' | 'error' | null {
  const status = typeof body === 'object' && body !== null ? (body as { status?: unknown }).status : undefined;
  if (typeof status !== 'string') return null;
  if (probe.readyStates.includes(status)) return 'ready';
  if (probe.errorStates.includes(status)) return 'error';
  return null;
}
