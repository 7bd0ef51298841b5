// Where the handed-over video comes from: the shell's local media URL in local
// mode, the workspace server's download otherwise.
import { isLocalMode, localMediaUrl } from '../../shell/bridge';
import { downloadObjectUrl } from '../../shell/server/files';

export interface VideoRequest {
  path: string;
  filename: string;
}

export function readVideoRequest(value: unknown): VideoRequest | null {
  if (typeof value !== 'object' || value === null) return null;
  const v = value as Record<string, unknown>;
  if (typeof v.path !== 'string' || !v.path) return null;
  const filename = typeof v.filename === 'string' && v.filename ? v.filename : v.path.split('/').filter(Boolean).pop() ?? v.path;
  return { path: v.path, filename };
}

export async function loadVideo(path: string, signal: AbortSignal): Promise<{ url: string; objectUrl: boolean }> {
  if (isLocalMode()) return { url: localMediaUrl(path), objectUrl: false };
  return { url: await downloadObjectUrl(path, 'video', signal), objectUrl: true };
}
