// The desktop's watch for incoming chat calls, whichever app is open: it
// rings, shows an actionable notification, keeps the user's presence fresh,
// and signs up for Web Push so that calls also reach a closed tab.
import { pushUnavailableReason, vapidKeyBytes } from '../chat/pushSetup';
import { chatApi, chatConfig, type ChatConfig } from '../chat/chatApi';
import { checkRinging, EMPTY_RING_STATE, markHandled, RING_CHECK_MS, type RingConversation, type RingState } from '../chat/ringing';
import { useSession } from '../session/sessionUser';
import { acceptCall, callHandled, CHAT_CALL_HANDLED_EVENT, CHAT_CALL_RINGING_EVENT, setChatCallDecliner } from './chatCalls';
import { notificationLog } from './notificationLog';
import { notifications } from './notifications';
import { primeRingTone, setRinging } from './ringTone';

export const SERVICE_WORKER_URL = '/call-sw.js';
const PRESENCE_MS = 60_000;

/** The call named by the address ("?call="), removed from it. */
export function takeCallParameter(loc: Location = location, history: History = window.history): string | null {
  const url = new URL(loc.href);
  const token = url.searchParams.get('call');
  if (token === null) return null;
  url.searchParams.delete('call');
  history.replaceState(history.state, '', url.pathname + url.search + url.hash);
  return token || null;
}

async function setUpPush(config: ChatConfig): Promise<void> {
  const reason = pushUnavailableReason(config, {
    serviceWorker: 'serviceWorker' in navigator,
    pushManager: 'PushManager' in window,
    secureContext: window.isSecureContext,
  });
  if (reason) {
    console.info(`Incoming calls arrive only while the desktop is open: ${reason}.`);
    return;
  }
  let registration: ServiceWorkerRegistration;
  try {
    registration = await navigator.serviceWorker.register(SERVICE_WORKER_URL, { scope: '/' });
  } catch (error) {
    console.info('Incoming calls arrive only while the desktop is open: the service worker did not register.', error);
    return;
  }
  navigator.serviceWorker.addEventListener('message', (event: MessageEvent) => {
    const data = event.data as { type?: unknown; token?: unknown } | null;
    const token = typeof data?.token === 'string' ? data.token : null;
    if (!token) return;
    if (data?.type === 'ow-call-accept') {
      acceptCall(token);
      callHandled(token);
    }
    else if (data?.type === 'ow-call-decline') {
      callHandled(token);
      void chatApi.send(token, '📞 Call declined').catch(() => undefined);
    }
  });
  const subscribe = async () => {
    try {
      const subscription = await registration.pushManager.subscribe({ userVisibleOnly: true, applicationServerKey: vapidKeyBytes(config.pushVapidPublicKey!) as BufferSource });
      await chatApi.subscribePush(subscription.toJSON());
    } catch (error) {
      console.info('Push sign-up failed; calls arrive while the desktop is open.', error);
    }
  };
  if (Notification.permission === 'granted') await subscribe();
  else if (Notification.permission === 'default') {
    const ask = () => {
      window.removeEventListener('pointerdown', ask, true);
      void Notification.requestPermission().then((p) => (p === 'granted' ? subscribe() : undefined));
    };
    window.addEventListener('pointerdown', ask, true);
  }
}

/** Starts the watch; returns its stop. */
export function startIncomingCalls(): () => void {
  let state: RingState = EMPTY_RING_STATE;
  const entryOf = new Map<string, string>();
  let ringing = false;
  let pushStarted = false;
  let stopped = false;

  setChatCallDecliner(async (token) => {
    await chatApi.send(token, '📞 Call declined');
  });
  primeRingTone();

  const announceRinging = (on: boolean) => {
    if (on === ringing) return;
    ringing = on;
    setRinging(on);
    window.dispatchEvent(new CustomEvent(CHAT_CALL_RINGING_EVENT, { detail: { ringing: on } }));
  };
  const dismiss = (keys: string[]) => {
    for (const key of keys) {
      const id = entryOf.get(key);
      if (id) notificationLog.dismiss(id);
      entryOf.delete(key);
    }
  };

  const talk = async (): Promise<ChatConfig | null> => {
    if (!useSession.getState().token) return null;
    const config = await chatConfig().catch(() => null);
    return config?.provider === 'talk' ? config : null;
  };

  const check = async () => {
    const config = await talk();
    if (!config || stopped) return;
    if (!pushStarted) {
      pushStarted = true;
      const call = takeCallParameter();
      if (call) {
        acceptCall(call);
        callHandled(call);
      }
      void setUpPush(config);
    }
    let list: RingConversation[];
    try {
      list = (await chatApi.conversations()) as RingConversation[];
    } catch {
      return;
    }
    const self = useSession.getState().user?.username ?? null;
    const outcome = checkRinging(state, list, self, Date.now());
    state = outcome.state;
    dismiss(outcome.dismiss);
    for (const n of outcome.notify) {
      entryOf.set(n.key, '');
      notifications
        .show(
          {
            title: 'Incoming call',
            body: `${n.name} is calling…`,
            target: { kind: 'chat-call', conversationToken: n.token, conversationName: n.name },
            actions: [
              { id: 'accept', label: 'Take call' },
              { id: 'decline', label: 'Decline' },
            ],
          },
          'chat',
        )
        .then(
          (entry) => (entryOf.has(n.key) ? entryOf.set(n.key, entry.id) : notificationLog.dismiss(entry.id)),
          () => undefined,
        );
    }
    announceRinging(outcome.ringing);
  };

  const onHandled = (event: Event) => {
    const token = (event as CustomEvent<{ token?: unknown }>).detail?.token;
    if (typeof token !== 'string') return;
    const handled = markHandled(state, token, Date.now());
    state = handled.state;
    dismiss(handled.dismiss);
    announceRinging(Object.values(state.calls).some((c) => c.ringing));
  };

  const presence = async () => {
    if (await talk()) void chatApi.statuses().catch(() => undefined);
  };

  const onFocus = () => {
    void check();
    void presence();
  };
  const onVisible = () => {
    if (document.visibilityState === 'visible') void check();
  };

  window.addEventListener(CHAT_CALL_HANDLED_EVENT, onHandled);
  window.addEventListener('focus', onFocus);
  document.addEventListener('visibilitychange', onVisible);
  const ringTimer = setInterval(() => void check(), RING_CHECK_MS);
  const presenceTimer = setInterval(() => void presence(), PRESENCE_MS);
  void check();
  void presence();

  return () => {
    stopped = true;
    clearInterval(ringTimer);
    clearInterval(presenceTimer);
    window.removeEventListener(CHAT_CALL_HANDLED_EVENT, onHandled);
    window.removeEventListener('focus', onFocus);
    document.removeEventListener('visibilitychange', onVisible);
    announceRinging(false);
  };
}
