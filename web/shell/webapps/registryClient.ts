// The server side of installed web apps: the per-user app registry, the
// catalog, recommendations, the embeddability check and managed-app requests.
import { apiUrl, authHeaders, deletionSucceeded, jsonHeaders, resolvePageRelativeBase, pathSegment, resolveAppRegistryBaseUrl } from '../server/serverClient';
import { normaliseWebApps, type InstalledWebApp } from './webAppModel';

/** One call with the bearer token, and a JSON body when there is one. */
export async function call(url: string, method: string, token: string | null, body?: unknown): Promise<Response> {
  const init: RequestInit = { method, headers: body === undefined ? authHeaders(token) : jsonHeaders(token) };
  if (body !== undefined) init.body = JSON.stringify(body);
  return fetch(url, init);
}

/** The answer's JSON, or null when it has none. */
export async function jsonOf(response: Response): Promise<unknown> {
  try {
    return await response.json();
  } catch {
    return null;
  }
}

const registry = (path: string) => apiUrl(resolveAppRegistryBaseUrl(), `/api/app-registry/apps${path}`);

export async function listServerApps(token: string | null): Promise<InstalledWebApp[]> {
  const response = await call(registry(''), 'GET', token);
  if (!response.ok) throw new Error(`app registry list failed: status ${response.status}`);
  const body = await jsonOf(response);
  const apps = typeof body === 'object' && body !== null ? (body as { apps?: unknown }).apps : undefined;
  if (!Array.isArray(apps)) throw new Error('app registry list returned invalid payload');
  return normaliseWebApps(apps);
}

export async function replaceServerApps(apps: readonly InstalledWebApp[], token: string | null): Promise<void> {
  const response = await call(registry(''), 'PUT', token, { apps });
  if (!response.ok) throw new Error(`app registry replace failed: status ${response.status}`);
}

export async function upsertServerApp(app: InstalledWebApp, token: string | null): Promise<void> {
  const response = await call(registry(`/${pathSegment(app.id)}`), 'PUT', token, app);
  if (!response.ok) throw new Error(`app registry upsert failed: status ${response.status}`);
}

export async function deleteServerApp(id: string, token: string | null): Promise<void> {
  const response = await call(registry(`/${pathSegment(id)}`), 'DELETE', token);
  if (!deletionSucceeded(response.status)) throw new Error(`app registry delete failed: status ${response.status}`);
}

// ---- the catalog -------------------------------------------------------------------

export interface IpcCapabilityDeclaration {
  send: string[];
  receive: boolean;
  accepts: string[];
}

export interface CatalogEntry {
  id: string;
  title: string;
  description: string;
  iconUrl: string;
  themeColor: string;
  appType: 'web-app' | 'self-hosted-service';
  systemAppId: string | null;
  serviceConfig: { externalUrl: string; deploymentStatus: string } | null;
  webAppConfig: { verifiedStartUrl: string; embedVerified: boolean; catalogVisibility: string; selfServiceInstall: boolean } | null;
  health: { healthy: boolean } | null;
  ipcCapability?: IpcCapabilityDeclaration;
}

const str = (v: unknown): string => (typeof v === 'string' ? v : '');
const strings = (v: unknown): string[] => (Array.isArray(v) ? v.filter((x): x is string => typeof x === 'string') : []);
const objectOr = (v: unknown): Record<string, unknown> | null => (typeof v === 'object' && v !== null && !Array.isArray(v) ? (v as Record<string, unknown>) : null);

export function readCatalogEntry(raw: unknown): CatalogEntry | null {
  const r = objectOr(raw);
  if (!r || !str(r.id)) return null;
  const service = objectOr(r.serviceConfig);
  const web = objectOr(r.webAppConfig);
  const health = objectOr(r.health);
  const ipc = objectOr(r.ipcCapability);
  const entry: CatalogEntry = {
    id: str(r.id),
    title: str(r.title) || str(r.id),
    description: str(r.description),
    iconUrl: str(r.iconUrl),
    themeColor: str(r.themeColor),
    appType: r.appType === 'self-hosted-service' ? 'self-hosted-service' : 'web-app',
    systemAppId: str(r.systemAppId) || null,
    serviceConfig: service ? { externalUrl: str(service.externalUrl), deploymentStatus: str(service.deploymentStatus) } : null,
    webAppConfig: web
      ? {
          verifiedStartUrl: str(web.verifiedStartUrl),
          embedVerified: web.embedVerified === true,
          catalogVisibility: str(web.catalogVisibility) || 'visible',
          selfServiceInstall: web.selfServiceInstall !== false,
        }
      : null,
    health: health ? { healthy: health.healthy === true } : null,
  };
  if (ipc) entry.ipcCapability = { send: strings(ipc.send), receive: ipc.receive === true, accepts: strings(ipc.accepts) };
  return entry;
}

/** The catalog's entries; fails when it cannot be read (callers show an empty catalog). */
export async function fetchCatalog(token: string | null): Promise<CatalogEntry[]> {
  const response = await call(apiUrl(resolvePageRelativeBase(), '/api/app-registry/catalog'), 'GET', token);
  if (!response.ok) throw new Error(`status ${response.status}`);
  const body = objectOr(await jsonOf(response));
  if (!body || !Array.isArray(body.entries)) throw new Error('invalid catalog');
  return body.entries.map(readCatalogEntry).filter((e): e is CatalogEntry => e !== null);
}
