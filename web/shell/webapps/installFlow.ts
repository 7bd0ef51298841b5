// Installing a web app: from any URL (reading the site's web manifest) or
// from a catalog entry. Both answer with the line the App Store shows.
import { pageOrigin, resolvePageRelativeBase } from '../server/serverClient';
import { readString, STORAGE_KEYS } from '../storage';
import { install, isInstalled, useWebAppStore } from './installedApps';
import type { CatalogEntry } from './registryClient';
import { fetchEmbeddability } from './storeClient';
import {
  catalogIconUrl,
  DEFAULT_THEME,
  domainRefusal,
  enteredUrl,
  faviconUrl,
  installFailureText,
  manifestFacts,
  normaliseWebApp,
  slugId,
  startUrlProblem,
  type InstalledWebApp,
} from './webAppModel';

const MANIFEST_PATHS = ['/manifest.json', '/manifest.webmanifest', '/site.webmanifest'];

export interface InstallOutcome {
  ok: boolean;
  message: string;
  /** The id an "already installed" refusal names. */
  existingId?: string;
}

async function findManifest(origin: string): Promise<unknown> {
  for (const path of MANIFEST_PATHS) {
    try {
      const response = await fetch(origin + path, { mode: 'cors', headers: { accept: 'application/json, application/manifest+json' } });
      if (!response.ok) continue;
      return await response.json();
    } catch {
      // not there, or not JSON: the next name
    }
  }
  return null;
}

function checkStart(url: string): void {
  const problem = startUrlProblem(url, pageOrigin());
  if (problem) throw new Error(problem);
}

function checkDomains(...urls: string[]): void {
  const policies = useWebAppStore.getState().domainPolicies;
  for (const url of urls) {
    const refusal = domainRefusal(url, policies);
    if (refusal) throw new Error(refusal);
  }
}

async function hostingOf(startUrl: string): Promise<Pick<InstalledWebApp, 'embedPolicy' | 'hostingReason'>> {
  return (await fetchEmbeddability(startUrl)) === 'external'
    ? { embedPolicy: 'external', hostingReason: 'server_blocked' }
    : { embedPolicy: 'iframe', hostingReason: 'server_embeddable' };
}

export async function installFromUrl(input: string, onStatus: (line: string) => void = () => {}): Promise<InstallOutcome> {
  const url = enteredUrl(input);
  if (!url) return { ok: false, message: 'Invalid URL. Please enter a valid web address.' };
  try {
    checkStart(url.href);
    onStatus('Fetching manifest...');
    const manifest = await findManifest(url.origin);
    const facts = manifestFacts(manifest, url);
    checkStart(facts.startUrl);
    checkDomains(url.href, facts.startUrl);
    const id = slugId(facts.name);
    if (isInstalled(id)) return { ok: false, message: `"${facts.name}" is already installed.`, existingId: id };
    const app = normaliseWebApp({
      id,
      title: facts.name,
      startUrl: facts.startUrl,
      iconUrl: facts.iconUrl || faviconUrl(readString(STORAGE_KEYS.faviconServiceUrl), url.hostname),
      themeColor: facts.themeColor,
      manifestUrl: url.href,
      runtimeEmbedStatus: 'unknown',
      allowExternalLaunch: false,
      ...(await hostingOf(facts.startUrl)),
    })!;
    await install(app);
    return { ok: true, message: `"${facts.name}" installed successfully!` };
  } catch (error) {
    return { ok: false, message: installFailureText(error) };
  }
}

/** The entry's picture as the desktop may show it ("" for none). */
export const catalogIcon = (entry: CatalogEntry): string => catalogIconUrl(entry.iconUrl, resolvePageRelativeBase());

/** An entry counts as installed under its own id or the id its title gives. */
export function catalogInstalledId(entry: CatalogEntry): string | null {
  if (isInstalled(entry.id)) return entry.id;
  const slug = slugId(entry.title);
  return isInstalled(slug) ? slug : null;
}

export async function installFromCatalog(entry: CatalogEntry, onStatus: (line: string) => void = () => {}): Promise<InstallOutcome> {
  if (entry.appType === 'self-hosted-service' && entry.systemAppId) {
    return { ok: true, message: `"${entry.title}" is available — open it from the Dock or Launchpad.` };
  }
  const startUrl = entry.webAppConfig?.verifiedStartUrl || entry.serviceConfig?.externalUrl || '';
  if (!startUrl) return { ok: false, message: `No URL configured for "${entry.title}".` };
  const id = slugId(entry.title);
  const existing = catalogInstalledId(entry);
  if (existing) return { ok: false, message: `"${entry.title}" is already installed.`, existingId: existing };
  onStatus(`Installing ${entry.title}...`);
  try {
    checkStart(startUrl);
    checkDomains(startUrl);
    const app = normaliseWebApp({
      id,
      title: entry.title,
      startUrl,
      iconUrl: catalogIcon(entry),
      themeColor: entry.themeColor || DEFAULT_THEME,
      manifestUrl: '',
      runtimeEmbedStatus: 'unknown',
      allowExternalLaunch: false,
      ...(await hostingOf(startUrl)),
    })!;
    await install(app);
    return { ok: true, message: `"${entry.title}" installed!` };
  } catch (error) {
    return { ok: false, message: error instanceof Error && error.message ? error.message : 'Install failed.' };
  }
}
