// The workspace server's chat service, its meeting tokens and push sign-up.
// Kept in the shell: the Chat app, the desktop's incoming-call watch and the
// apps that open meetings all use it.
import { apiUrl, authHeaders, currentSessionToken, jsonHeaders, resolveSessionBaseUrl } from '../server/serverClient';
import { useSession } from '../session/sessionUser';

export const MAX_FILE_BYTES = 100 * 1024 * 1024;

export class ChatApiError extends Error {
  constructor(
    readonly status: number,
    readonly detail: string,
  ) {
    super(`Chat request failed (${status}): ${detail}`);
    this.name = 'ChatApiError';
  }
}

export class FileTooLargeError extends Error {
  constructor() {
    super('file_too_large');
    this.name = 'FileTooLargeError';
  }
}

export interface ChatConfig {
  provider: 'matrix' | 'talk';
  nextcloudBrowserUrl: string | null;
  elementUrl: string | null;
  jitsiUrl: string | null;
  talkEmbedInBrowser: boolean;
  allowHostUpload: boolean;
  pushEnabled: boolean;
  pushVapidPublicKey: string | null;
}

const CONVERSATIONS = '/api/auth/chat/conversations';
const str = (v: unknown) => (typeof v === 'string' && v ? v : null);

export function readChatConfig(body: unknown): ChatConfig {
  const b = (typeof body === 'object' && body !== null ? body : {}) as Record<string, unknown>;
  return {
    provider: b.provider === 'matrix' ? 'matrix' : 'talk',
    nextcloudBrowserUrl: str(b.nextcloudBrowserUrl),
    elementUrl: str(b.elementUrl),
    jitsiUrl: str(b.jitsiUrl),
    talkEmbedInBrowser: b.talkEmbedInBrowser === true,
    allowHostUpload: b.allowHostUpload === true,
    pushEnabled: b.pushEnabled === true,
    pushVapidPublicKey: str(b.pushVapidPublicKey),
  };
}

function token(): string | null {
  return currentSessionToken();
}

/** Who the chat sees as the user: signed in or not, and their user name (the chat's actor id). */
export function useChatUser(): { signedIn: boolean; username: string | null } {
  const signedIn = useSession((s) => !!s.token);
  const username = useSession((s) => s.user?.username ?? null);
  return { signedIn, username };
}

/** One call's answer; a non-2xx answer as a ChatApiError with the answer's text. */
async function chatFetch(method: string, path: string, body?: unknown, init: { signal?: AbortSignal; raw?: Blob } = {}): Promise<Response> {
  const headers = init.raw ? { ...authHeaders(token()), 'content-type': 'application/octet-stream' } : body === undefined ? authHeaders(token()) : jsonHeaders(token());
  const response = await fetch(apiUrl(resolveSessionBaseUrl(), path), {
    method,
    headers,
    body: init.raw ?? (body === undefined ? null : JSON.stringify(body)),
    ...(init.signal ? { signal: init.signal } : {}),
  });
  if (!response.ok) {
    const text = await response.text().catch(() => '');
    let detail = response.statusText;
    try {
      detail = JSON.stringify(JSON.parse(text));
    } catch {
      // not JSON: the status text stands
    }
    throw new ChatApiError(response.status, detail || String(response.status));
  }
  return response;
}

/** One call: JSON in and out. */
export async function chatRequest<T = Record<string, unknown>>(
  method: string,
  path: string,
  body?: unknown,
  init: { signal?: AbortSignal; raw?: Blob } = {},
): Promise<T> {
  const response = await chatFetch(method, path, body, init);
  if (response.status === 204) return {} as T;
  const type = response.headers.get('content-type') ?? '';
  return (type.includes('json') ? await response.json() : {}) as T;
}

/** The bytes of a GET, for files and their previews. */
export async function chatBytes(path: string): Promise<Blob> {
  return (await chatFetch('GET', path)).blob();
}

let cachedConfig: Promise<ChatConfig> | null = null;

/** The chat configuration, asked once per page. */
export function chatConfig(): Promise<ChatConfig> {
  cachedConfig ??= chatRequest('GET', '/api/auth/chat/config').then(readChatConfig, (error: unknown) => {
    cachedConfig = null;
    throw error;
  });
  return cachedConfig;
}

/** The configuration if it was already fetched, without asking. */
export async function cachedChatConfig(): Promise<ChatConfig | null> {
  return cachedConfig ? cachedConfig.catch(() => null) : null;
}

export function resetChatConfigCache(): void {
  cachedConfig = null;
}

const conv = (t: string, rest = '') => `${CONVERSATIONS}/${encodeURIComponent(t)}${rest}`;
const okOn404 = (error: unknown) => {
  if (!(error instanceof ChatApiError && error.status === 404)) throw error;
};

export const chatApi = {
  conversations: () => chatRequest<{ conversations?: unknown[] }>('GET', CONVERSATIONS).then((b) => (Array.isArray(b.conversations) ? b.conversations : [])),
  createGroup: (name: string) => chatRequest<{ conversation: unknown }>('POST', CONVERSATIONS, { roomType: 2, roomName: name }).then((b) => b.conversation),
  createDirect: (userId: string) => chatRequest<{ conversation: unknown }>('POST', CONVERSATIONS, { roomType: 1, userId }).then((b) => b.conversation),
  deleteConversation: (t: string) => chatRequest('DELETE', conv(t)).then(() => undefined, okOn404),
  leave: (t: string) => chatRequest('POST', conv(t, '/leave')).then(() => undefined, okOn404),
  messages: (t: string, query: { lookIntoFuture: 0 | 1; lastKnownMessageId?: number; limit: number; timeout?: number }, signal?: AbortSignal) => {
    const q = new URLSearchParams({ lookIntoFuture: String(query.lookIntoFuture), limit: String(query.limit) });
    if (query.lastKnownMessageId !== undefined) q.set('lastKnownMessageId', String(query.lastKnownMessageId));
    if (query.timeout !== undefined) q.set('timeout', String(query.timeout));
    return chatRequest<{ messages?: unknown[] }>('GET', conv(t, `/messages?${q}`), undefined, signal ? { signal } : {}).then((b) =>
      Array.isArray(b.messages) ? b.messages : [],
    );
  },
  send: (t: string, message: string, replyTo?: number) => chatRequest<{ message: unknown }>('POST', conv(t, '/messages'), { message, ...(replyTo !== undefined ? { replyTo } : {}) }),
  react: (t: string, id: number, reaction: string, add: boolean) =>
    add
      ? chatRequest<{ reactions?: Record<string, number>; reactionsSelf?: string[] }>('POST', conv(t, `/messages/${id}/reactions`), { reaction })
      : chatRequest<{ reactions?: Record<string, number>; reactionsSelf?: string[] }>('DELETE', conv(t, `/messages/${id}/reactions?reaction=${encodeURIComponent(reaction)}`)),
  upload: async (t: string, file: Blob & { name: string; type: string }) => {
    if (file.size > MAX_FILE_BYTES) throw new FileTooLargeError();
    const q = new URLSearchParams({ filename: file.name, mimetype: file.type || 'application/octet-stream' });
    await chatRequest('POST', conv(t, `/files?${q}`), undefined, { raw: file });
  },
  shareWorkspaceFile: (t: string, path: string) => chatRequest('POST', conv(t, '/files'), { path }),
  participants: (t: string) => chatRequest<{ participants?: unknown[] }>('GET', conv(t, '/participants')).then((b) => (Array.isArray(b.participants) ? b.participants : [])),
  addParticipant: (t: string, userId: string) => chatRequest('POST', conv(t, '/participants'), { userId }),
  removeParticipant: (t: string, attendeeId: number) => chatRequest('DELETE', conv(t, `/participants?attendeeId=${attendeeId}`)),
  markRead: (t: string, lastReadMessageId: number) => chatRequest('POST', conv(t, '/read'), { lastReadMessageId }),
  statuses: () => chatRequest<{ statuses?: Record<string, string> }>('GET', '/api/auth/chat/status').then((b) => b.statuses ?? {}),
  searchUsers: (search: string, conversationToken?: string) =>
    chatRequest<{ users?: Array<{ id: string; displayName: string }> }>(
      'GET',
      `/api/auth/chat/users?${new URLSearchParams({ search, ...(conversationToken ? { conversationToken } : {}) })}`,
    ).then((b) => b.users ?? []),
  saveToDownloads: (path: string, name: string) => chatRequest('POST', '/api/auth/chat/files/save', { path, name }),
  filePreview: (fileId: string) => chatBytes(`/api/auth/chat/files/preview?${new URLSearchParams({ fileId, w: '600', h: '600' })}`),
  download: (path: string, name: string) => chatBytes(`/api/auth/chat/files/download?${new URLSearchParams({ path, name })}`),
  notifyCall: (t: string) => chatRequest('POST', '/api/auth/chat/call/notify', { token: t }).then(
    () => undefined,
    () => undefined,
  ),
  subscribePush: (subscription: unknown) => chatRequest('POST', '/api/auth/chat/push/subscribe', { subscription }),
  meetingToken: () => chatRequest<{ token?: unknown }>('GET', '/api/jitsi/token').then((b) => (typeof b.token === 'string' && b.token ? b.token : null)),
};
