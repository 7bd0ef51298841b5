// Decisions of the web-app host that need no page: which kind of site an app
// is, where a meeting room lives, and the frame permissions.

export const MEETING_ALLOW = 'camera; microphone; display-capture; fullscreen; autoplay; clipboard-read; clipboard-write';
export const PLAIN_ALLOW = 'clipboard-read; clipboard-write';
export const FRAME_SANDBOX = 'allow-scripts allow-forms allow-same-origin allow-popups';
export const EMBED_TIMEOUT_MS = 4000;

function hostOf(url: string): string {
  try {
    return new URL(url).hostname.toLowerCase();
  } catch {
    return '';
  }
}

export const isMeetingApp = (startUrl: string) => hostOf(startUrl).startsWith('meet.');
export const isChatApp = (startUrl: string) => hostOf(startUrl).startsWith('chat.');

export function originOf(url: string): string | null {
  try {
    const origin = new URL(url).origin;
    return origin === 'null' ? null : origin;
  } catch {
    return null;
  }
}

export const webAppViewId = (appId: string, windowId: number | undefined) => `pwa-${appId}-${windowId ?? 0}`;

export const roomKey = (appId: string, startUrl: string) => `ow-jitsi-room-${appId || startUrl}`;

export function roomUrl(startUrl: string, room: string, token: string | null): string {
  const base = `${startUrl.replace(/\/+$/, '')}/${room}`;
  return token ? `${base}?jwt=${encodeURIComponent(token)}` : base;
}
