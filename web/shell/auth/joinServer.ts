// Joining a workspace server from the desktop program: the user signs in in
// their own browser, which hands the token back through a receiver on this
// machine's loopback interface. The token then lives in the credential store
// only; "server.json" remembers the server and "mode.json" the mode the
// program starts in.
import { errorMessage, isNativeShell } from '../bridge';
import { invoke } from '../bridge/invoke';
import { STORAGE_KEYS, writeString, removeKey } from '../storage';
import { newNonce } from './addressToken';
import { tokenOnlySession, writeStoredSession } from './sessionRecord';

export const JOIN_TOKEN_ACCOUNT = 'server-join:token';
export const JOIN_TIMEOUT_SECS = 180;

export interface JoinIo {
  inShell(): boolean;
  nonce(): string;
  capture(startUrl: string, timeoutSecs: number): Promise<unknown>;
  secretSet(account: string, secret: string): Promise<void>;
  secretDelete(account: string): Promise<void>;
  writeConfig(name: string, content: string): Promise<void>;
  setAuthBase(url: string | null): void;
  storeSession(token: string | null): void;
  reload(): void;
}

export type JoinResult = { ok: true } | { ok: false; error: string };

const configJson = (value: unknown) => `${JSON.stringify(value, null, 2)}\n`;

export function joinStartUrl(serverUrl: string): string {
  return `${serverUrl.trim().replace(/\/+$/, '')}/api/auth/oidc/start?prompt=login`;
}

export async function joinServer(io: JoinIo, serverUrl: string): Promise<JoinResult> {
  if (!io.inShell()) return { ok: false, error: 'Joining a server is only available in the desktop app.' };
  const url = serverUrl.trim().replace(/\/+$/, '');
  const state = io.nonce();
  let answer: unknown;
  try {
    answer = await io.capture(`${joinStartUrl(url)}&state=${encodeURIComponent(state)}`, JOIN_TIMEOUT_SECS);
  } catch (e) {
    return { ok: false, error: errorMessage(e) || 'Sign-in could not be started.' };
  }
  const r = (typeof answer === 'object' && answer !== null ? answer : {}) as { token?: unknown; error?: unknown; timedOut?: unknown; state?: unknown };
  if (r.timedOut === true) return { ok: false, error: 'Timed out waiting for sign-in. Try again and complete the login in your browser.' };
  if (typeof r.error === 'string' && r.error) return { ok: false, error: `Sign-in was not completed: ${r.error}` };
  if (typeof r.token !== 'string' || !r.token.trim()) return { ok: false, error: 'Sign-in finished without returning a token.' };
  // A return that does not carry this join's nonce was not asked for here.
  if (r.state !== state) return { ok: false, error: 'Sign-in was not completed: the answer does not belong to this sign-in.' };
  const token = r.token.trim();
  try {
    await io.secretSet(JOIN_TOKEN_ACCOUNT, token);
    await io.writeConfig('server.json', configJson({ serverUrl: url }));
    io.setAuthBase(url);
    io.storeSession(token);
    await io.writeConfig('mode.json', configJson({ mode: 'server' }));
  } catch (e) {
    return { ok: false, error: errorMessage(e) || 'Sign-in could not be started.' };
  }
  io.reload();
  return { ok: true };
}

export async function disconnectServer(io: JoinIo): Promise<void> {
  await io.secretDelete(JOIN_TOKEN_ACCOUNT).catch(() => undefined);
  await io.writeConfig('server.json', '{}\n');
  io.storeSession(null);
  await io.writeConfig('mode.json', configJson({ mode: 'local' }));
  io.reload();
}

/** The program's own effects. */
export const shellJoinIo: JoinIo = {
  inShell: isNativeShell,
  nonce: newNonce,
  capture: (startUrl, timeoutSecs) => invoke('native_oauth_loopback_capture', { startUrl, timeoutSecs }),
  secretSet: async (account, secret) => {
    await invoke('native_secret_set', { account, secret });
  },
  secretDelete: async (account) => {
    await invoke('native_secret_delete', { account });
  },
  writeConfig: async (name, content) => {
    await invoke('native_write_config_file', { name, content });
  },
  setAuthBase: (url) => (url ? writeString(STORAGE_KEYS.serverAuthBaseUrl, url) : removeKey(STORAGE_KEYS.serverAuthBaseUrl)),
  // Inside the program the token stays in the credential store; the record holds the rest.
  storeSession: (token) => writeStoredSession(token ? tokenOnlySession(token, 'oidc') : null, false),
  reload: () => window.location.reload(),
};

/** The joined server's URL from "server.json", or null. */
export async function readJoinedServerUrl(): Promise<string | null> {
  const text = await invoke('native_read_config_file', { name: 'server.json' });
  if (!text) return null;
  try {
    const url = (JSON.parse(text) as { serverUrl?: unknown }).serverUrl;
    return typeof url === 'string' && url.trim() ? url.trim() : null;
  } catch {
    return null;
  }
}

export async function readJoinedToken(): Promise<string | null> {
  const value = await invoke('native_secret_get', { account: JOIN_TOKEN_ACCOUNT });
  return typeof value === 'string' && value.trim() ? value.trim() : null;
}
