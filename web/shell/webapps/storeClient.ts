// What the App Store and the web-app hosts ask of the server beyond the
// registry: catalog edits, app and meeting tokens, recommendations, the
// embeddability check and managed-app requests. Kept apart from the registry
// client, which the desktop needs at start-up.
import { apiUrl, deletionSucceeded, resolvePageRelativeBase, pathSegment, resolveAuthBaseUrl } from '../server/serverClient';
import { call, jsonOf, type CatalogEntry } from './registryClient';
import type { EmbedPolicy } from './webAppModel';

const str = (v: unknown): string => (typeof v === 'string' ? v : '');
const objectOr = (v: unknown): Record<string, unknown> | null => (typeof v === 'object' && v !== null && !Array.isArray(v) ? (v as Record<string, unknown>) : null);

export async function saveCatalogEntry(entry: CatalogEntry, token: string | null): Promise<void> {
  const response = await call(apiUrl(resolvePageRelativeBase(), `/api/app-registry/catalog/${pathSegment(entry.id)}`), 'PUT', token, entry);
  if (!response.ok) {
    const detail = (await response.text().catch(() => '')).trim();
    throw new Error(detail || `status ${response.status}`);
  }
}

export async function deleteCatalogEntry(id: string, token: string | null): Promise<void> {
  const response = await call(apiUrl(resolvePageRelativeBase(), `/api/app-registry/catalog/${pathSegment(id)}`), 'DELETE', token);
  if (!deletionSucceeded(response.status)) throw new Error(`status ${response.status}`);
}

/** The app token the host hands to the app; null on any failure. */
export async function fetchAppToken(appId: string, token: string | null): Promise<string | null> {
  try {
    const response = await call(apiUrl(resolvePageRelativeBase(), `/api/app-registry/catalog/${pathSegment(appId)}/token`), 'POST', token);
    if (!response.ok) return null;
    const value = objectOr(await jsonOf(response))?.token;
    return typeof value === 'string' ? value : null;
  } catch {
    return null;
  }
}

export async function fetchMeetingToken(token: string | null): Promise<string | null> {
  try {
    const response = await call(apiUrl(resolvePageRelativeBase(), '/api/jitsi/token'), 'GET', token);
    if (!response.ok) return null;
    const value = objectOr(await jsonOf(response))?.token;
    return typeof value === 'string' && value ? value : null;
  } catch {
    return null;
  }
}

export interface Recommendation {
  appId: string;
  source: string;
}

export async function fetchRecommended(token: string | null): Promise<Recommendation[]> {
  const response = await call(apiUrl(resolveAuthBaseUrl(), '/api/apps/recommended'), 'GET', token);
  if (!response.ok) throw new Error(`List recommended apps failed (${response.status})`);
  const list = objectOr(await jsonOf(response))?.recommended;
  if (!Array.isArray(list)) throw new Error('Invalid recommended payload');
  return list
    .map(objectOr)
    .filter((r): r is Record<string, unknown> => r !== null && typeof r.appId === 'string')
    .map((r) => ({ appId: r.appId as string, source: str(r.source) }));
}

/** Whether the server saw headers that refuse framing; any failure reads "iframe". */
export async function fetchEmbeddability(url: string): Promise<EmbedPolicy> {
  try {
    const response = await fetch(apiUrl(resolvePageRelativeBase(), `/api/pwa/embeddability?url=${encodeURIComponent(url)}`));
    if (!response.ok) return 'iframe';
    return objectOr(await jsonOf(response))?.policy === 'external' ? 'external' : 'iframe';
  } catch {
    return 'iframe';
  }
}

// ---- managed apps ------------------------------------------------------------------

export interface ManagedRequest {
  appId: string;
  status: string;
  requestedAt: string;
}

export async function fetchDeviceAssignments(deviceId: string, token: string | null): Promise<unknown[]> {
  const response = await call(apiUrl(resolveAuthBaseUrl(), `/api/devices/me?deviceId=${encodeURIComponent(deviceId)}`), 'GET', token);
  if (!response.ok) throw new Error(`Device state failed (${response.status})`);
  const device = objectOr(objectOr(await jsonOf(response))?.device);
  return Array.isArray(device?.appAssignments) ? device.appAssignments : [];
}

export async function fetchManagedRequests(deviceId: string, token: string | null): Promise<ManagedRequest[]> {
  const response = await call(apiUrl(resolveAuthBaseUrl(), `/api/devices/apps/requests?deviceId=${encodeURIComponent(deviceId)}`), 'GET', token);
  if (!response.ok) throw new Error(`Managed app requests failed (${response.status})`);
  const list = objectOr(await jsonOf(response))?.requests;
  return (Array.isArray(list) ? list : [])
    .map(objectOr)
    .filter((r): r is Record<string, unknown> => r !== null && typeof r.appId === 'string')
    .map((r) => ({ appId: r.appId as string, status: str(r.status), requestedAt: str(r.requestedAt) }));
}

export async function requestManagedApp(deviceId: string, appId: string, token: string | null): Promise<unknown> {
  const response = await call(apiUrl(resolveAuthBaseUrl(), '/api/devices/apps/requests'), 'POST', token, { deviceId, appId, note: null });
  if (!response.ok) throw new Error(`Managed app request failed (${response.status})`);
  return objectOr(await jsonOf(response))?.request ?? null;
}
