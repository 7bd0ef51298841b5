// The Network panel's integrations: the user's Nextcloud connection as the
// auth server reports it, and opening Nextcloud or ONLYOFFICE in their host
// windows (or the browser when no host window can be opened).

export type Service = 'nextcloud' | 'onlyoffice';

const SERVICE_NAMES: Record<Service, string> = { nextcloud: 'Nextcloud', onlyoffice: 'ONLYOFFICE' };

export interface StatusText {
  ok: boolean;
  text: string;
}

const obj = (v: unknown): Record<string, unknown> | null => (typeof v === 'object' && v !== null && !Array.isArray(v) ? (v as Record<string, unknown>) : null);
const nonEmpty = (v: unknown): string | null => (typeof v === 'string' && v.trim() ? v.trim() : null);

/** What the status answer means for the user: a linked account, or access through the session alone. */
export function nextcloudStatusText(body: unknown): StatusText {
  const connection = obj(obj(body)?.connected === true ? obj(body)?.connection : null);
  const name = nonEmpty(connection?.accountDisplayName) ?? nonEmpty(connection?.accountId);
  const url = nonEmpty(connection?.baseUrl);
  if (name && url) return { ok: true, text: `Signed in as ${name} (${url})` };
  return { ok: true, text: 'Session-scoped access via your Keycloak identity.' };
}

/** GET the status with the session's token; a refusal reads "Nextcloud status failed (status)". */
export async function loadNextcloudStatus(url: string, headers: Record<string, string>, fetcher: typeof fetch = fetch): Promise<StatusText> {
  try {
    const response = await fetcher(url, { headers: { accept: 'application/json', ...headers } });
    if (!response.ok) return { ok: false, text: `Nextcloud status failed (${response.status})` };
    return nextcloudStatusText(await response.json().catch(() => null));
  } catch (e) {
    return { ok: false, text: `Nextcloud status failed (${e instanceof Error && e.message ? e.message : 'network error'})` };
  }
}

export interface OpenIo {
  /** Hands the URL to the host app and opens its window; false when no window opened. */
  openHost(service: Service, url: string): Promise<boolean>;
  openBrowser(url: string): Promise<void>;
}

/** Only a web address leaves for a host or the browser; anything else would be a local handler or a script. */
function webAddress(text: string): string | null {
  try {
    const url = new URL(text.trim());
    return url.protocol === 'https:' || url.protocol === 'http:' ? url.href : null;
  } catch {
    return null;
  }
}

export async function openService(service: Service, configured: string, io: OpenIo): Promise<StatusText> {
  const name = SERVICE_NAMES[service];
  if (!configured.trim()) return { ok: false, text: `${name} URL is required before opening the workspace.` };
  const url = webAddress(configured);
  if (!url) return { ok: false, text: `"${configured.trim()}" is not a web address (http or https).` };
  try {
    if (await io.openHost(service, url)) return { ok: true, text: `Opened ${name} in the workspace window.` };
  } catch {
    // no host window for it here: the browser still can
  }
  try {
    await io.openBrowser(url);
    return { ok: true, text: `Opened ${name} in the browser.` };
  } catch (e) {
    return { ok: false, text: e instanceof Error && e.message ? e.message : `Could not open ${name}.` };
  }
}
