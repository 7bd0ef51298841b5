// The editor's post-message conversation: which messages count, and the
// ones the host sends back.
import { baseName } from '../../shell/paths';

/** The server's status address for an editor URL, from its access token and WOPI source; null when either is missing. */
export function collaboraStatusUrl(editorUrl: string): string | null {
  let url: URL;
  try {
    url = new URL(editorUrl);
  } catch {
    return null;
  }
  const token = url.searchParams.get('access_token');
  const source = url.searchParams.get('WOPISrc');
  if (!token || !source) return null;
  let origin: string;
  try {
    origin = new URL(source).origin;
  } catch {
    return null;
  }
  if (origin === 'null') return null;
  return `${origin}/api/files/wopi/status/${encodeURIComponent(token)}`;
}

/** The origin the editor's page runs at, or null for a URL that has none. */
export function editorOrigin(editorUrl: string | null): string | null {
  if (!editorUrl) return null;
  try {
    const origin = new URL(editorUrl).origin;
    return origin === 'null' ? null : origin;
  } catch {
    return null;
  }
}

interface EditorMessage {
  MessageId?: unknown;
  Values?: unknown;
}

function parse(data: unknown): EditorMessage | null {
  let value: unknown = data;
  if (typeof data === 'string') {
    try {
      value = JSON.parse(data);
    } catch {
      return null;
    }
  }
  return typeof value === 'object' && value !== null ? (value as EditorMessage) : null;
}

/**
 * Whether a message event is the editor telling that its document has
 * loaded. Only the editor's own frame at the editor's origin is heard: any
 * other page could otherwise start the conversation.
 */
export function isDocumentLoaded(
  event: { source: unknown; origin: string; data: unknown },
  frame: unknown,
  origin: string | null,
): boolean {
  if (!frame || event.source !== frame || !origin || event.origin !== origin) return false;
  const message = parse(event.data);
  if (!message || message.MessageId !== 'App_LoadingStatus') return false;
  const values = message.Values;
  return typeof values === 'object' && values !== null && (values as { Status?: unknown }).Status === 'Document_Loaded';
}

export function hostReadyMessage(now: number): string {
  return JSON.stringify({ MessageId: 'Host_PostmessageReady', SendTime: now, Values: {} });
}

export function insertGraphicMessage(url: string, now: number): string {
  return JSON.stringify({ MessageId: 'Action_InsertGraphic', SendTime: now, Values: { url } });
}

export const IMAGE_EXTENSIONS = ['png', 'jpg', 'jpeg', 'gif', 'svg', 'webp', 'bmp'] as const;

export function fileNameOf(path: string): string {
  return baseName(path) || path;
}
