// The App Store's words and checks, apart from its views.
import type { CatalogEntry, HostingReason, InstalledWebApp, ManagedRequest, Recommendation } from '../../shell/webapps';
import { slugId } from '../../shell/webapps';

export function statusBadge(entry: CatalogEntry): string {
  if (entry.appType !== 'self-hosted-service') return 'Web App';
  if (entry.serviceConfig?.deploymentStatus !== 'deployed') return 'Not Available';
  if (!entry.health) return 'Deployed';
  return entry.health.healthy ? 'Running' : 'Down';
}

export type CatalogButton = 'Built-in' | 'Installed' | 'Unavailable' | 'Install';

export function catalogButton(entry: CatalogEntry, installed: (entry: CatalogEntry) => boolean): CatalogButton {
  const service = entry.appType === 'self-hosted-service';
  if (service && entry.systemAppId) return 'Built-in';
  if (installed(entry)) return 'Installed';
  if (service && entry.serviceConfig?.deploymentStatus !== 'deployed') return 'Unavailable';
  return 'Install';
}

export function recommendationBadge(source: string): string {
  if (source === 'user') return 'Assigned to you';
  if (source.startsWith('group:')) return `From ${source.slice('group:'.length)}`;
  return source;
}

export interface CatalogSections {
  recommended: Array<{ entry: CatalogEntry; source: string }>;
  services: CatalogEntry[];
  webApps: CatalogEntry[];
}

/** Recommended entries in the server's order; the rest split by kind. */
export function catalogSections(entries: readonly CatalogEntry[], recommended: readonly Recommendation[]): CatalogSections {
  const byId = new Map(entries.map((e) => [e.id, e]));
  const picked = new Set<string>();
  const rec: CatalogSections['recommended'] = [];
  for (const r of recommended) {
    const entry = byId.get(r.appId);
    if (!entry || picked.has(entry.id)) continue;
    picked.add(entry.id);
    rec.push({ entry, source: r.source });
  }
  const rest = entries.filter((e) => !picked.has(e.id));
  return {
    recommended: rec,
    services: rest.filter((e) => e.appType === 'self-hosted-service'),
    webApps: rest.filter((e) => e.appType !== 'self-hosted-service'),
  };
}

export const REASON_LABELS: Readonly<Record<HostingReason, string>> = {
  server_embeddable: 'Server check: embeddable in iframe',
  server_blocked: 'Server check: iframe blocked by security headers',
  operator_override: 'Operator override',
  runtime_iframe_blocked: 'Runtime check: iframe load blocked',
  legacy_default: 'Legacy default classification',
};

export function runtimeLabel(app: InstalledWebApp): string {
  if (app.runtimeEmbedStatus === 'loaded') return 'iframe loaded';
  return app.runtimeEmbedStatus === 'blocked' ? 'iframe blocked' : 'not checked yet';
}

/** Messages that report a failure are shown as errors. */
export const isErrorLine = (line: string) => line.includes('failed') || line.includes('Invalid');

// ---- the catalog editor ------------------------------------------------------------

export interface CatalogDraft {
  id: string;
  title: string;
  description: string;
  startUrl: string;
  iconUrl: string;
  themeColor: string;
  visibility: string;
  selfServiceInstall: boolean;
}

export const EMPTY_DRAFT: CatalogDraft = { id: '', title: '', description: '', startUrl: '', iconUrl: '', themeColor: '#4a6cf7', visibility: 'visible', selfServiceInstall: true };

/** While creating, the id follows the title. */
export const idFromTitle = (title: string) => slugId(title).slice('pwa-'.length);

export function draftOf(entry: CatalogEntry): CatalogDraft {
  return {
    id: entry.id,
    title: entry.title,
    description: entry.description,
    startUrl: entry.webAppConfig?.verifiedStartUrl ?? '',
    iconUrl: entry.iconUrl,
    themeColor: entry.themeColor || EMPTY_DRAFT.themeColor,
    visibility: entry.webAppConfig?.catalogVisibility ?? 'visible',
    selfServiceInstall: entry.webAppConfig?.selfServiceInstall ?? true,
  };
}

export function draftProblem(draft: CatalogDraft): string | null {
  const id = draft.id.trim();
  if (!id) return 'ID is required.';
  if (!/^[a-z0-9][a-z0-9-]*$/.test(id)) return 'ID must be lowercase letters, numbers, and hyphens.';
  if (!draft.title.trim()) return 'Title is required.';
  if (!/^https?:\/\/\S+$/i.test(draft.startUrl.trim())) return 'Start URL must be http:// or https://.';
  return null;
}

/** The whole entry to save; an edited entry keeps the consent it declared. */
export function entryOf(draft: CatalogDraft, previous?: CatalogEntry): CatalogEntry {
  return {
    ...(previous?.ipcCapability ? { ipcCapability: previous.ipcCapability } : {}),
    id: draft.id.trim(),
    title: draft.title.trim(),
    description: draft.description.trim(),
    iconUrl: draft.iconUrl.trim(),
    themeColor: draft.themeColor.trim() || '#666',
    appType: 'web-app',
    systemAppId: null,
    serviceConfig: null,
    webAppConfig: { verifiedStartUrl: draft.startUrl.trim(), embedVerified: false, catalogVisibility: draft.visibility || 'visible', selfServiceInstall: draft.selfServiceInstall },
    health: null,
  };
}

// ---- managed apps ------------------------------------------------------------------

export interface ManagedAssignment {
  appId: string;
  state: string;
  scopeType: string;
  scopeId: string;
}

/** The device's assignments that name an app and a state. */
export function readAssignments(raw: readonly unknown[]): ManagedAssignment[] {
  const text = (v: unknown) => (typeof v === 'string' ? v : '');
  return raw.flatMap((item) => {
    if (typeof item !== 'object' || item === null) return [];
    const r = item as Record<string, unknown>;
    if (!text(r.appId) || !text(r.state)) return [];
    return [{ appId: text(r.appId), state: text(r.state), scopeType: text(r.scopeType), scopeId: text(r.scopeId) }];
  });
}

export function effectiveLine(assignment: ManagedAssignment | null): string {
  return assignment ? `Effective ${assignment.state} from ${assignment.scopeType} • ${assignment.scopeId}` : 'No managed assignment yet';
}

/** The newest request for the app; requests without a readable time count as oldest. */
export function latestRequest(requests: readonly ManagedRequest[], appId: string): ManagedRequest | null {
  const time = (r: ManagedRequest) => {
    const t = Date.parse(r.requestedAt);
    return Number.isNaN(t) ? -Infinity : t;
  };
  let latest: ManagedRequest | null = null;
  for (const r of requests) if (r.appId === appId && (!latest || time(r) >= time(latest))) latest = r;
  return latest;
}

export type ManagedButton = 'Already allowed' | 'Pending' | 'Request Access';

export function managedButton(effective: ManagedAssignment | null, latest: ManagedRequest | null): ManagedButton {
  if (effective?.state === 'approved' || effective?.state === 'required') return 'Already allowed';
  return latest?.status === 'pending' ? 'Pending' : 'Request Access';
}
