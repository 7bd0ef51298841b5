// The shell commands that local accounts, calendars and contacts rest on. The
// bridge client is reached from here only, so the shared services and the
// apps above them never depend on how the bridge is laid out.
import { isLocalMode } from '../bridge';
import { invoke } from '../bridge/invoke';

export { isLocalMode };

export function readConfigFile(name: string): Promise<string | null> {
  return invoke('native_read_config_file', { name });
}

export async function writeConfigFile(name: string, content: string): Promise<void> {
  await invoke('native_write_config_file', { name, content });
}

export async function secretGet(account: string): Promise<string | null> {
  const value: unknown = await invoke('native_secret_get', { account });
  return typeof value === 'string' ? value : null;
}

export async function secretSet(account: string, secret: string): Promise<void> {
  await invoke('native_secret_set', { account, secret });
}

export async function secretDelete(account: string): Promise<void> {
  await invoke('native_secret_delete', { account });
}

export interface NativeHttpResponse {
  status: number;
  headers: Array<[string, string]>;
  body: string;
}

export function nativeDavRequest(
  method: string,
  url: string,
  headers: Record<string, string> | null,
  body: string | null,
): Promise<NativeHttpResponse> {
  return invoke('native_dav_request', { method, url, headers, body });
}
