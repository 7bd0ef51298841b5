// Where the PDF Editor reads and writes files: the local disk through the
// shell in local mode, the workspace server otherwise.
import { invoke, isLocalMode } from '../../shell/bridge';
import { resolveFileBaseUrl, storedSessionToken } from '../../shell/server/serverClient';
import { saveBinaryFileToWorkspace } from '../../shell/server/files';

export const APP_ID = 'pdf-viewer';

export async function readFileBytes(path: string): Promise<Uint8Array> {
  if (isLocalMode()) {
    const raw = await invoke<unknown>('native_read_binary_file', { path });
    return Uint8Array.from(Array.isArray(raw) ? (raw as number[]) : []);
  }
  const token = storedSessionToken();
  if (!token) throw new Error('Not authenticated.');
  const response = await fetch(`${resolveFileBaseUrl()}/api/files/download?path=${encodeURIComponent(path)}`, {
    headers: { authorization: `Bearer ${token}` },
  });
  if (!response.ok) throw new Error(`Failed to read file (${response.status})`);
  return new Uint8Array(await response.arrayBuffer());
}

export async function writeFileBytes(path: string, bytes: Uint8Array): Promise<void> {
  if (isLocalMode()) {
    await invoke('native_write_binary_file', { path, bytes: Array.from(bytes) });
    return;
  }
  await saveBinaryFileToWorkspace(path, bytes, APP_ID);
}

export function fileNameOf(path: string): string {
  const parts = path.split('/').filter((p) => p !== '');
  return parts[parts.length - 1] ?? path;
}
