/// <reference lib="webworker" />
// The service worker that lets an incoming call alert the user while the
// workspace tab is in the background or closed. Built as a file of its own at
// the site root, so that its scope covers the page.
import { callNotification, clickPlan, readPayload } from './callPush';

declare const self: ServiceWorkerGlobalScope;

self.addEventListener('install', () => {
  void self.skipWaiting();
});

self.addEventListener('activate', (event) => {
  event.waitUntil(self.clients.claim());
});

self.addEventListener('push', (event) => {
  let text: string | null;
  try {
    text = event.data ? event.data.text() : null;
  } catch {
    text = null;
  }
  const { title, options } = callNotification(readPayload(text));
  event.waitUntil(self.registration.showNotification(title, options as NotificationOptions));
});

self.addEventListener('notificationclick', (event) => {
  event.notification.close();
  const data = event.notification.data as { token?: string | null } | null;
  const token = typeof data?.token === 'string' ? data.token : null;
  event.waitUntil(
    (async () => {
      const windows = await self.clients.matchAll({ type: 'window', includeUncontrolled: true });
      const plan = clickPlan(event.action, token, windows.map((w) => w.url), self.registration.scope);
      if (plan.kind === 'post') {
        const target = windows[plan.clientIndex]!;
        target.postMessage(plan.message);
        await target.focus().catch(() => undefined);
      } else if (plan.kind === 'open') {
        await self.clients.openWindow(plan.url);
      }
    })(),
  );
});
