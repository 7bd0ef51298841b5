// The file service's write calls (used by the SDK's writes and by the replay
// of the offline queue), and the one test of whether a failure was the
// network's rather than the server's answer.
import { bearerFor, resolveFileBaseUrl } from './serverClient';

export type FileOperation =
  | { type: 'write'; path: string; content: string; appId: string }
  | { type: 'mkdir'; path: string; appId: string }
  | { type: 'delete'; path: string; appId: string }
  | { type: 'rename'; path: string; newName: string; appId: string };

/** The service's refusal, with the status it answered. */
export class FileServiceError extends Error {
  constructor(
    readonly status: number,
    reason: string,
  ) {
    super(`file service request failed: ${reason}`);
    this.name = 'FileServiceError';
  }
}

/** Whether an error is the network failing rather than the server answering. */
export function isNetworkFailure(error: unknown): boolean {
  if (error instanceof FileServiceError) return false;
  if (error instanceof TypeError && error.message.includes('fetch')) return true;
  const text = (error instanceof Error ? error.message : String(error)).toLowerCase();
  // WebKit, the desktop program's engine, words a fetch that reached no server "Load failed".
  return ['network', 'failed to fetch', 'networkerror', 'load failed', 'econnrefused', 'timeout', 'abort'].some((t) => text.includes(t));
}

function request(op: FileOperation, identity: string | null): { method: string; body: Record<string, unknown> } {
  const base = { appId: op.appId, actor: op.appId, identity };
  switch (op.type) {
    case 'write':
      return { method: 'PUT', body: { ...base, content: op.content } };
    case 'mkdir':
      return { method: 'POST', body: base };
    case 'delete':
      return { method: 'DELETE', body: base };
    case 'rename':
      return { method: 'PATCH', body: { ...base, newName: op.newName } };
  }
}

export interface FileClientContext {
  token: string | null;
  identity: string | null;
  /** Where the service lives; the writes and the replay must agree. */
  baseUrl?: string;
}

export async function sendFileOperation(op: FileOperation, ctx: FileClientContext): Promise<void> {
  if (!op.path.startsWith('/')) throw new Error(`Path must be absolute: ${op.path}`);
  const { method, body } = request(op, ctx.identity);
  const url = `${ctx.baseUrl ?? resolveFileBaseUrl()}/api/files/${encodeURIComponent(op.path)}`;
  const response = await fetch(url, {
    method,
    headers: { 'content-type': 'application/json', ...bearerFor(url, ctx.token) },
    body: JSON.stringify(body),
  });
  if (response.ok) return;
  let reason = `status ${response.status}`;
  try {
    const answer = (await response.json()) as { error?: unknown; errors?: unknown };
    if (typeof answer.error === 'string' && answer.error) reason = answer.error;
    else if (Array.isArray(answer.errors) && answer.errors.length) reason = answer.errors.join(' ');
  } catch {
    // no JSON: the status explains
  }
  throw new FileServiceError(response.status, reason);
}
