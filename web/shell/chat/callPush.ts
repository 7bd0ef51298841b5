// What the call service worker does with a push and a click, as plain
// decisions that need no worker to check. Only the worker imports this: the
// worker's file must stay whole, with no chunk shared with the page.
export interface CallPushPayload {
  title?: string;
  body?: string;
  conversationToken?: string;
}

export interface CallNotification {
  title: string;
  options: {
    body: string;
    tag: string;
    renotify: boolean;
    requireInteraction: boolean;
    data: { token: string | null };
    actions: Array<{ action: string; title: string }>;
  };
}

/** A payload read as JSON; missing or unreadable counts as empty. */
export function readPayload(text: string | null | undefined): CallPushPayload {
  if (!text) return {};
  try {
    const value: unknown = JSON.parse(text);
    if (typeof value !== 'object' || value === null || Array.isArray(value)) return {};
    const v = value as Record<string, unknown>;
    const str = (x: unknown) => (typeof x === 'string' && x ? x : undefined);
    const out: CallPushPayload = {};
    const title = str(v.title);
    const body = str(v.body);
    const token = str(v.conversationToken);
    if (title) out.title = title;
    if (body) out.body = body;
    if (token) out.conversationToken = token;
    return out;
  } catch {
    return {};
  }
}

export function callNotification(payload: CallPushPayload): CallNotification {
  const token = payload.conversationToken ?? null;
  return {
    title: payload.title ?? 'Incoming call',
    options: {
      body: payload.body ?? 'Someone is calling…',
      // One notification per call: a second push for it replaces the first and alerts again.
      tag: token ? `ow-call-${token}` : 'ow-call',
      renotify: true,
      requireInteraction: true,
      data: { token },
      actions: [
        { action: 'accept', title: 'Take call' },
        { action: 'decline', title: 'Decline' },
      ],
    },
  };
}

export type ClickPlan =
  | { kind: 'post'; clientIndex: number; message: { type: 'ow-call-accept' | 'ow-call-decline'; token: string | null } }
  | { kind: 'open'; url: string }
  | { kind: 'nothing' };

/** Which window a click goes to: the first whose address lies in the worker's scope. */
export function clickPlan(action: string, token: string | null, clientUrls: readonly string[], scope: string): ClickPlan {
  const clientIndex = clientUrls.findIndex((url) => url.startsWith(scope));
  if (action === 'decline') return clientIndex < 0 ? { kind: 'nothing' } : { kind: 'post', clientIndex, message: { type: 'ow-call-decline', token } };
  if (clientIndex >= 0) return { kind: 'post', clientIndex, message: { type: 'ow-call-accept', token } };
  return { kind: 'open', url: `${scope}?call=${encodeURIComponent(token ?? '')}` };
}
