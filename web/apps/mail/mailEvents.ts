// The workspace server's mail change events. The address is asked first with
// a plain request, so that "no push here" (501) and "not signed in" (401)
// can be told apart from a broken transport before an event source, which
// would only report a bare error, is opened on it.
export type StreamStatus = 'open' | 'no-push' | 'unauthorized' | 'transport';

export interface MailEvent {
  type: string;
  [key: string]: unknown;
}

export interface EventStreamDeps {
  fetch?: typeof fetch;
  createEventSource?: (url: string) => EventSource;
}

export interface EventStream {
  status: StreamStatus;
  close(): void;
}

export function eventStreamUrl(path: string, token: string | null): string {
  return token ? `${path}?access_token=${encodeURIComponent(token)}` : path;
}

export function parseMailEvent(data: string): MailEvent | null {
  try {
    const value: unknown = JSON.parse(data);
    if (typeof value === 'object' && value !== null && typeof (value as MailEvent).type === 'string') return value as MailEvent;
  } catch {
    // not an event of ours
  }
  return null;
}

/**
 * Opens the stream at `path`. `onEvent` gets each event; `onLost` is called
 * once when an open stream fails later (it is then closed).
 */
export async function openMailEvents(
  path: string,
  token: string | null,
  onEvent: (event: MailEvent) => void,
  onLost: () => void,
  deps: EventStreamDeps = {},
): Promise<EventStream> {
  const url = eventStreamUrl(path, token);
  let response: Response;
  try {
    response = await (deps.fetch ?? fetch)(url, { headers: { accept: 'text/event-stream' } });
  } catch {
    return { status: 'transport', close: () => {} };
  }
  if (!response.ok) {
    void response.body?.cancel().catch(() => {});
    const status: StreamStatus = response.status === 501 ? 'no-push' : response.status === 401 ? 'unauthorized' : 'transport';
    return { status, close: () => {} };
  }
  void response.body?.cancel().catch(() => {});
  const source = (deps.createEventSource ?? ((u: string) => new EventSource(u)))(url);
  let closed = false;
  const close = () => {
    if (closed) return;
    closed = true;
    source.close();
  };
  source.onmessage = (e: MessageEvent<string>) => {
    const event = parseMailEvent(e.data);
    if (event && !closed) onEvent(event);
  };
  source.onerror = () => {
    if (closed) return;
    close();
    onLost();
  };
  return { status: 'open', close };
}
