// The protocol between an installed web app and its host window: calls into
// a small SDK and subscriptions to bus messages and the theme, one JSON
// message at a time. The host decides who the app is; nothing the app sends
// can name another app.
import { getRuntimeContext, getRuntimeMode, isNativeShell } from '../bridge';
import { ipc, IpcConsentError, notifications, type NotificationVariant } from '../sdk';

export const PROTOCOL_VERSION = '1';

export type BridgeErrorCode = 'invalid_args' | 'permission_denied' | 'runtime_error' | 'unknown_version';

export type HostMessage =
  | { kind: 'sdk-response'; id: string; ok: true; value?: unknown }
  | { kind: 'sdk-response'; id: string; ok: false; error: { code: BridgeErrorCode; message: string } }
  | { kind: 'sdk-event'; module: string; event: string; payload: unknown };

export interface BridgeHost {
  /** The app the host shows: the sender and subject of every call. */
  appId: string;
  post: (message: HostMessage) => void;
  /** The app token fetched at mount, or null. */
  appToken: () => string | null;
}

class ArgumentError extends Error {}

const PERMISSION_WORDS = /permission denied|consent|ipc denied/i;

function codeOf(error: unknown): BridgeErrorCode {
  if (error instanceof ArgumentError) return 'invalid_args';
  if (error instanceof IpcConsentError) return 'permission_denied';
  return error instanceof Error && PERMISSION_WORDS.test(error.message) ? 'permission_denied' : 'runtime_error';
}

export function currentTheme(): 'dark' | 'light' {
  return document.documentElement.getAttribute('data-theme') === 'dark' ? 'dark' : 'light';
}

const VARIANTS = new Set<NotificationVariant>(['info', 'success', 'error']);

async function runCall(host: BridgeHost, module: string, method: string, args: unknown[]): Promise<unknown> {
  const appId = host.appId;
  switch (`${module}.${method}`) {
    case 'ipc.send': {
      const recipient = args[0];
      if (typeof recipient !== 'string' || !recipient.trim()) throw new ArgumentError('ipc.send: recipient must be a non-empty string');
      await ipc.send(recipient, args[1], appId);
      return undefined;
    }
    case 'notifications.show': {
      const payload = args[0];
      if (typeof payload !== 'object' || payload === null || Array.isArray(payload)) throw new ArgumentError('notifications.show: payload must be an object');
      // Actions and targets would let a site act in the desktop's name.
      const p = payload as Record<string, unknown>;
      const variant = typeof p.variant === 'string' && VARIANTS.has(p.variant as NotificationVariant) ? (p.variant as NotificationVariant) : undefined;
      return notifications.show({ title: String(p.title ?? ''), body: String(p.body ?? ''), ...(variant ? { variant } : {}) }, appId);
    }
    case 'system.getRuntimeContext': {
      // A site learns nothing of the machine or its user.
      const context = await getRuntimeContext();
      return { ...context, homeDirectory: null, userName: null, hostname: null };
    }
    case 'system.getRuntimeMode':
      return getRuntimeMode();
    case 'system.isNativeShell':
      return isNativeShell();
    case 'system.getTheme':
      return currentTheme();
    case 'ext.getToken':
      return host.appToken();
    default:
      throw new ArgumentError(`unknown method ${module}.${method}`);
  }
}

function describeVersion(v: unknown): string {
  return typeof v === 'string' ? v : JSON.stringify(v) ?? String(v);
}

/** One app's conversation with its host; `close` ends every subscription. */
export function createBridgeSession(host: BridgeHost) {
  const subscriptions = new Map<string, () => void>();
  let closed = false;

  const post = (message: HostMessage) => {
    if (!closed) host.post(message);
  };
  const fail = (id: string, code: BridgeErrorCode, message: string) => post({ kind: 'sdk-response', id, ok: false, error: { code, message } });

  function subscribe(id: string, module: unknown, event: unknown): void {
    if (subscriptions.has(id)) return;
    const emit = (payload: unknown) => post({ kind: 'sdk-event', module: module as string, event: event as string, payload });
    let stop: () => void;
    if (module === 'ipc' && event === 'message') {
      try {
        stop = ipc.on(host.appId, (message) => emit(message), host.appId);
      } catch (error) {
        fail(id, codeOf(error), error instanceof Error ? error.message : String(error));
        return;
      }
    } else if (module === 'system' && event === 'theme') {
      let last = currentTheme();
      const observer = new MutationObserver(() => {
        const now = currentTheme();
        if (now !== last) emit((last = now));
      });
      observer.observe(document.documentElement, { attributes: true, attributeFilter: ['data-theme'] });
      stop = () => observer.disconnect();
    } else {
      fail(id, 'invalid_args', 'only ipc/message and system/theme are subscribable');
      return;
    }
    subscriptions.set(id, stop);
    post({ kind: 'sdk-response', id, ok: true });
  }

  function handle(raw: unknown): void {
    if (closed || typeof raw !== 'object' || raw === null || Array.isArray(raw)) return;
    const m = raw as Record<string, unknown>;
    const id = typeof m.id === 'string' ? m.id : '';
    if ('v' in m && m.v !== PROTOCOL_VERSION) {
      if (typeof m.id === 'string') fail(m.id, 'unknown_version', `unsupported bridge version ${describeVersion(m.v)}`);
      return;
    }
    switch (m.kind) {
      case 'sdk-call': {
        if (!id) return;
        const args = Array.isArray(m.args) ? m.args : [];
        runCall(host, String(m.module ?? ''), String(m.method ?? ''), args).then(
          (value) => post(value === undefined ? { kind: 'sdk-response', id, ok: true } : { kind: 'sdk-response', id, ok: true, value }),
          (error: unknown) => fail(id, codeOf(error), error instanceof Error ? error.message : String(error)),
        );
        return;
      }
      case 'sdk-subscribe':
        if (id) subscribe(id, m.module, m.event);
        return;
      case 'sdk-unsubscribe': {
        const stop = subscriptions.get(id);
        if (!stop) return;
        subscriptions.delete(id);
        stop();
        return;
      }
      default:
    }
  }

  function close(): void {
    closed = true;
    for (const stop of subscriptions.values()) stop();
    subscriptions.clear();
  }

  return { handle, close };
}

export type BridgeSession = ReturnType<typeof createBridgeSession>;
