// Installed web apps as stored, the operator's domain rules, and what a site's
// web manifest yields at install. Pure: the store and the App Store use these.

export type EmbedPolicy = 'iframe' | 'external';
export type HostingReason = 'server_embeddable' | 'server_blocked' | 'operator_override' | 'runtime_iframe_blocked' | 'legacy_default';
export type RuntimeEmbedStatus = 'loaded' | 'blocked' | 'unknown';
export type PolicyStatus = 'allowed' | 'blocked' | 'required' | 'pending';

export interface InstalledWebApp {
  id: string;
  title: string;
  startUrl: string;
  iconUrl: string;
  themeColor: string;
  manifestUrl: string;
  installedAt: string;
  embedPolicy: EmbedPolicy;
  hostingReason: HostingReason;
  runtimeEmbedStatus: RuntimeEmbedStatus;
  lastRuntimeCheckAt: string | null;
  allowExternalLaunch: boolean;
  deliveryTier?: 'system' | 'featured';
  declaredPermissions?: string[];
  policyStatus?: PolicyStatus;
}

export const DEFAULT_THEME = '#4A90D9';

const EXTERNAL_POLICIES = new Set(['external', 'adapter', 'newtab', 'popup']);
const REASONS = new Set(['server_embeddable', 'server_blocked', 'operator_override', 'runtime_iframe_blocked']);
// Reasons from the time web apps could be hosted through adapters.
const OVERRIDE_REASONS = new Set(['server_adapter', 'adapter_catalog_match', 'policy_adapter_required', 'migration_adapter_match']);
const POLICY_STATUSES = new Set(['allowed', 'blocked', 'required', 'pending']);

const text = (v: unknown): string => (typeof v === 'string' ? v : '');

export function embedPolicyOf(value: unknown): EmbedPolicy {
  return typeof value === 'string' && EXTERNAL_POLICIES.has(value) ? 'external' : 'iframe';
}

export function hostingReasonOf(value: unknown): HostingReason {
  if (typeof value !== 'string') return 'legacy_default';
  if (REASONS.has(value)) return value as HostingReason;
  return OVERRIDE_REASONS.has(value) ? 'operator_override' : 'legacy_default';
}

/** A stored record as the desktop uses it, or null when it lacks an id or a start URL. */
export function normaliseWebApp(raw: unknown, now: () => string = () => new Date().toISOString()): InstalledWebApp | null {
  if (typeof raw !== 'object' || raw === null || Array.isArray(raw)) return null;
  const r = raw as Record<string, unknown>;
  const id = text(r.id).trim();
  const startUrl = text(r.startUrl).trim();
  if (!id || !startUrl) return null;
  const status = r.runtimeEmbedStatus;
  const app: InstalledWebApp = {
    id,
    title: text(r.title) || id,
    startUrl,
    iconUrl: text(r.iconUrl),
    themeColor: text(r.themeColor) || DEFAULT_THEME,
    manifestUrl: typeof r.manifestUrl === 'string' ? r.manifestUrl : startUrl,
    installedAt: text(r.installedAt) || now(),
    embedPolicy: embedPolicyOf(r.embedPolicy),
    hostingReason: hostingReasonOf(r.hostingReason),
    runtimeEmbedStatus: status === 'loaded' || status === 'blocked' ? status : 'unknown',
    lastRuntimeCheckAt: typeof r.lastRuntimeCheckAt === 'string' ? r.lastRuntimeCheckAt : null,
    allowExternalLaunch: r.allowExternalLaunch === true,
  };
  if (r.deliveryTier === 'system' || r.deliveryTier === 'featured') app.deliveryTier = r.deliveryTier;
  if (Array.isArray(r.declaredPermissions)) {
    const permissions = [...new Set(r.declaredPermissions.filter((p): p is string => typeof p === 'string').map((p) => p.trim()).filter(Boolean))];
    if (permissions.length) app.declaredPermissions = permissions;
  }
  if (typeof r.policyStatus === 'string' && POLICY_STATUSES.has(r.policyStatus)) app.policyStatus = r.policyStatus as PolicyStatus;
  return app;
}

/** Every readable record, the first of each id. */
export function normaliseWebApps(raw: unknown): InstalledWebApp[] {
  if (!Array.isArray(raw)) return [];
  const seen = new Set<string>();
  const apps: InstalledWebApp[] = [];
  for (const entry of raw) {
    const app = normaliseWebApp(entry);
    if (!app || seen.has(app.id)) continue;
    seen.add(app.id);
    apps.push(app);
  }
  return apps;
}

// ---- start URLs ------------------------------------------------------------------

/**
 * Why a start URL cannot be hosted, or null. A page on the desktop's own origin
 * would run with the desktop's rights even inside a sandboxed frame.
 */
export function startUrlProblem(startUrl: string, desktopOrigin: string): string | null {
  let url: URL;
  try {
    url = new URL(startUrl);
  } catch {
    return 'Invalid URL. Please enter a valid web address.';
  }
  if (url.protocol !== 'http:' && url.protocol !== 'https:') return 'Only http:// and https:// web apps can be installed.';
  if (desktopOrigin && url.origin === desktopOrigin) return 'A web app cannot be served from the desktop’s own address.';
  return null;
}

// ---- domain rules ------------------------------------------------------------------

export interface DomainPolicies {
  allowlist: string[];
  denylist: string[];
}

/** One operator entry as a bare host name: no scheme, path, port or leading "www.". */
export function normaliseDomain(entry: string): string {
  let d = entry.trim().toLowerCase();
  d = d.replace(/^https?:\/\//, '');
  d = d.split(/[/?#]/, 1)[0] ?? '';
  d = d.replace(/:\d*$/, '');
  return d.replace(/^www\./, '');
}

export function normaliseDomains(entries: readonly unknown[]): string[] {
  return [...new Set(entries.filter((e): e is string => typeof e === 'string').map(normaliseDomain).filter(Boolean))];
}

/** The App Store's editors: white space, "," and ";" separate entries. */
export function parseDomainText(value: string): string[] {
  return normaliseDomains(value.split(/[\s,;]+/));
}

export function readDomainPolicies(raw: unknown): DomainPolicies {
  const r = typeof raw === 'object' && raw !== null ? (raw as Record<string, unknown>) : {};
  return {
    allowlist: normaliseDomains(Array.isArray(r.allowlist) ? r.allowlist : []),
    denylist: normaliseDomains(Array.isArray(r.denylist) ? r.denylist : []),
  };
}

/** The host the rules compare: the URL's host name, without port or leading "www.". */
export function policyHost(url: string): string {
  return new URL(url).hostname.toLowerCase().replace(/^www\./, '');
}

/** The refusal for a URL, or null when the rules let it through. */
export function domainRefusal(url: string, policies: DomainPolicies): string | null {
  const host = policyHost(url);
  if (policies.denylist.includes(host)) return `Installation blocked: "${host}" is denylisted by operator policy.`;
  if (policies.allowlist.length && !policies.allowlist.includes(host)) return `Installation blocked: "${host}" is not in the operator allowlist.`;
  return null;
}

// ---- install from a URL ------------------------------------------------------------

/** What the user typed, as a URL: "https://" is assumed without a scheme. */
export function enteredUrl(input: string): URL | null {
  const trimmed = input.trim();
  if (!trimmed) return null;
  const withScheme = /^[a-z][a-z0-9+.-]*:/i.test(trimmed) && !/^[^:/]+:\d/.test(trimmed) ? trimmed : `https://${trimmed}`;
  try {
    return new URL(withScheme);
  } catch {
    return null;
  }
}

export function slugId(name: string): string {
  return `pwa-${name
    .toLowerCase()
    .replace(/[^a-z0-9]+/g, '-')
    .replace(/^-+|-+$/g, '')}`;
}

/** A site without a manifest is named after its domain: "www.example.com" gives "Example". */
export function nameFromHost(host: string): string {
  const labels = host.replace(/^www\./, '').split('.');
  const label = labels.length > 1 ? labels[labels.length - 2]! : labels[0]!;
  return label.charAt(0).toUpperCase() + label.slice(1);
}

function resolveAgainst(value: string, origin: string): string {
  try {
    return new URL(value, `${origin}/`).href;
  } catch {
    return '';
  }
}

/** Only colours; anything else could carry other CSS into a style. */
export function isCssColour(value: unknown): value is string {
  if (typeof value !== 'string') return false;
  const v = value.trim();
  if (!v || /[;{}\\<>]/.test(v)) return false;
  const supports = (globalThis as { CSS?: { supports?: (p: string, v: string) => boolean } }).CSS?.supports;
  if (supports) return supports('color', v);
  return /^#([0-9a-f]{3}|[0-9a-f]{4}|[0-9a-f]{6}|[0-9a-f]{8})$/i.test(v) || /^(rgb|rgba|hsl|hsla)\([\d\s.,%/+-]+\)$/i.test(v);
}

/** The first number of an icon's `sizes` ("192x192 512x512" gives 192); "any" ranks above every size. */
export function iconRank(sizes: unknown): number {
  if (typeof sizes !== 'string') return 0;
  const first = sizes.trim().split(/\s+/)[0]?.toLowerCase() ?? '';
  if (first === 'any') return Number.POSITIVE_INFINITY;
  const n = Number.parseInt(first, 10);
  return Number.isFinite(n) && n > 0 ? n : 0;
}

export interface ManifestFacts {
  name: string;
  startUrl: string;
  themeColor: string;
  iconUrl: string;
}

/** What a manifest (or its absence) gives for a site entered as `entered`. */
export function manifestFacts(manifest: unknown, entered: URL): ManifestFacts {
  const origin = entered.origin;
  const m = typeof manifest === 'object' && manifest !== null && !Array.isArray(manifest) ? (manifest as Record<string, unknown>) : null;
  if (!m) return { name: nameFromHost(entered.hostname), startUrl: entered.href, themeColor: DEFAULT_THEME, iconUrl: '' };
  const name = text(m.name).trim() || text(m.short_name).trim() || entered.hostname;
  const start = text(m.start_url).trim();
  let iconUrl = '';
  let best = -1;
  for (const icon of Array.isArray(m.icons) ? m.icons : []) {
    if (typeof icon !== 'object' || icon === null) continue;
    const src = text((icon as Record<string, unknown>).src).trim();
    const rank = iconRank((icon as Record<string, unknown>).sizes);
    if (src && rank > best) {
      best = rank;
      iconUrl = resolveAgainst(src, origin);
    }
  }
  return {
    name,
    startUrl: (start && resolveAgainst(start, origin)) || entered.href,
    themeColor: isCssColour(m.theme_color) ? m.theme_color.trim() : DEFAULT_THEME,
    iconUrl,
  };
}

/** The configured icon lookup for a host, or "" when none is configured. */
export function faviconUrl(template: string | null, host: string): string {
  if (!template) return '';
  return template.replaceAll('{host}', encodeURIComponent(host)).replaceAll('{size}', '128');
}

/** The failure line of an install: refusals already say what happened. */
export function installFailureText(error: unknown): string {
  const message = error instanceof Error && error.message ? error.message : 'Unknown error';
  return message.startsWith('Installation blocked: ') ? message : `Installation failed: ${message}`;
}

/** The pictures the desktop ships for catalog entries. */
const SHIPPED_ICON = /^\/app-icons\/[a-z0-9-]+\.svg$/;
const RASTER_DATA = /^data:image\/(png|jpeg|gif|webp)(;base64)?,[A-Za-z0-9+/=%._~-]*$/i;

/**
 * A catalog icon as an image address the desktop may load, or "": one of the
 * shipped pictures, a web address, a path on the server that sent the
 * catalog (`serverBase`), or a raster image inline. Anything else, markup
 * included, falls back to the letter tile.
 */
export function catalogIconUrl(raw: string, serverBase: string): string {
  const value = raw.trim();
  if (!value) return '';
  if (SHIPPED_ICON.test(value)) return value;
  if (RASTER_DATA.test(value)) return value;
  if (value.startsWith('/') && !value.startsWith('//')) return serverBase ? webAddress(value, `${serverBase}/`) : value;
  return webAddress(value);
}

/** The address as an http(s) URL, or "" for any other scheme or none. */
function webAddress(value: string, base?: string): string {
  try {
    const url = new URL(value, base);
    return url.protocol === 'http:' || url.protocol === 'https:' ? url.href : '';
  } catch {
    return '';
  }
}
