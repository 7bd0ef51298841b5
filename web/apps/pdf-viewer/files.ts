// Where the PDF Editor reads and writes files: the local disk through the
// shell in local mode, the workspace server otherwise.
import { isLocalMode } from '../../shell/bridge';
import { fs } from '../../shell/sdk';
import { resolveFileBaseUrl, storedSessionToken } from '../../shell/server/serverClient';

export const APP_ID = 'pdf-viewer';

export async function readFileBytes(path: string): Promise<Uint8Array> {
  if (isLocalMode()) return fs.readFileBytes(path, APP_ID);
  const token = storedSessionToken();
  if (!token) throw new Error('Not authenticated.');
  const response = await fetch(`${resolveFileBaseUrl()}/api/files/download?path=${encodeURIComponent(path)}`, {
    headers: { authorization: `Bearer ${token}` },
  });
  if (!response.ok) throw new Error(`Failed to read file (${response.status})`);
  return new Uint8Array(await response.arrayBuffer());
}

export function writeFileBytes(path: string, bytes: Uint8Array): Promise<void> {
  return fs.writeFileBytes(path, bytes, APP_ID);
}

export function fileNameOf(path: string): string {
  const parts = path.split('/').filter((p) => p !== '');
  return parts[parts.length - 1] ?? path;
}
