// What the page checks and decodes before it signs up for Web Push.
import type { ChatConfig } from './chatApi';

/** Why Web Push cannot be used here, or null when it can. */
export function pushUnavailableReason(config: ChatConfig, env: { serviceWorker: boolean; pushManager: boolean; secureContext: boolean }): string | null {
  if (!config.pushEnabled || !config.pushVapidPublicKey) return 'push is not enabled for this workspace';
  if (!env.secureContext || !env.serviceWorker) return 'this page cannot register a service worker';
  if (!env.pushManager) return 'this page offers no push service';
  return null;
}

export function vapidKeyBytes(base64url: string): Uint8Array {
  const base64 = base64url.replace(/-/g, '+').replace(/_/g, '/').padEnd(Math.ceil(base64url.length / 4) * 4, '=');
  const binary = atob(base64);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}
