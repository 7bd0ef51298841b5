// The installed web apps: kept in local storage, registered with the desktop's
// app registry, and mirrored to the server's app registry when that is on. A
// mirrored change goes to the server first, so a failure leaves the device as
// it was.
import { create } from 'zustand';
import { registerWebApp, unregisterWebApp, getApp } from '../apps/appRegistry';
import { isLocalMode } from '../bridge';
import { pageOrigin, resolveAppRegistryBaseUrl, storedSessionToken } from '../server/serverClient';
import { readJson, readString, writeJson, writeString, STORAGE_KEYS } from '../storage';
import { registerIpcConsent, setIpcCatalogReadable, setIpcWebAppPredicate } from '../sdk/ipc';
import { useSession } from '../session/sessionUser';
import { deleteServerApp, fetchCatalog, listServerApps, replaceServerApps, upsertServerApp, type CatalogEntry } from './registryClient';
import {
  normaliseWebApps,
  readDomainPolicies,
  slugId,
  startUrlProblem,
  type DomainPolicies,
  type EmbedPolicy,
  type HostingReason,
  type InstalledWebApp,
  type RuntimeEmbedStatus,
} from './webAppModel';

interface InstalledAppsState {
  apps: InstalledWebApp[];
  lastServerSyncError: string | null;
  allowExternalLaunchGlobal: boolean;
  domainPolicies: DomainPolicies;
}

function readApps(): InstalledWebApp[] {
  return normaliseWebApps(readJson<unknown>(STORAGE_KEYS.installedPwas, []));
}

export const useWebAppStore = create<InstalledAppsState>(() => ({
  apps: readApps(),
  lastServerSyncError: null,
  allowExternalLaunchGlobal: readString(STORAGE_KEYS.allowExternalLaunchGlobal) === 'true',
  domainPolicies: readDomainPolicies(readJson<unknown>(STORAGE_KEYS.domainPolicies, {})),
}));

export function isMirroring(): boolean {
  return !isLocalMode() && readString(STORAGE_KEYS.featureServerAppRegistry) === 'true';
}

function register(app: InstalledWebApp): void {
  // Re-registering picks up a changed title, icon or hosting mode.
  if (getApp(app.id)?.isPwa) unregisterWebApp(app.id);
  // A stored record can predate the rules or have been edited: such an app
  // stays listed in the App Store but cannot be launched.
  if (startUrlProblem(app.startUrl, pageOrigin())) return;
  registerWebApp({ id: app.id, title: app.title, iconUrl: app.iconUrl, themeColor: app.themeColor, embedPolicy: app.embedPolicy, startUrl: app.startUrl });
}

function save(apps: InstalledWebApp[]): void {
  writeJson(STORAGE_KEYS.installedPwas, apps);
  useWebAppStore.setState({ apps });
}

/** Runs a server change; its failure is kept for the banner and passed on. */
async function mirrored(change: (token: string | null) => Promise<void>): Promise<void> {
  if (!isMirroring()) return;
  try {
    await change(storedSessionToken());
  } catch (error) {
    const message = error instanceof Error && error.message ? error.message : 'app registry sync failed';
    useWebAppStore.setState({ lastServerSyncError: message });
    throw error instanceof Error ? error : new Error(message);
  }
}

export function isInstalled(id: string): boolean {
  return useWebAppStore.getState().apps.some((a) => a.id === id);
}

export function getInstalled(id: string): InstalledWebApp | undefined {
  return useWebAppStore.getState().apps.find((a) => a.id === id);
}

export async function install(app: InstalledWebApp): Promise<void> {
  if (isInstalled(app.id)) return;
  await mirrored((token) => upsertServerApp(app, token));
  save([...useWebAppStore.getState().apps, app]);
  register(app);
}

export async function uninstall(id: string): Promise<void> {
  await mirrored((token) => deleteServerApp(id, token));
  save(useWebAppStore.getState().apps.filter((a) => a.id !== id));
  unregisterWebApp(id);
}

/** Managed apps come from the device's assignments and stay on this device. */
export function installManaged(app: InstalledWebApp): void {
  if (isInstalled(app.id)) return;
  save([...useWebAppStore.getState().apps, app]);
  register(app);
}

export function uninstallManaged(id: string): void {
  save(useWebAppStore.getState().apps.filter((a) => a.id !== id));
  unregisterWebApp(id);
}

async function update(id: string, change: (app: InstalledWebApp) => InstalledWebApp): Promise<void> {
  const current = getInstalled(id);
  if (!current) return;
  const next = change(current);
  await mirrored((token) => upsertServerApp(next, token));
  save(useWebAppStore.getState().apps.map((a) => (a.id === id ? next : a)));
  register(next);
}

export function updateEmbedPolicy(id: string, embedPolicy: EmbedPolicy, hostingReason: HostingReason = 'operator_override'): Promise<void> {
  return update(id, (app) => ({ ...app, embedPolicy, hostingReason }));
}

export function updateAllowExternalLaunch(id: string, allow: boolean): Promise<void> {
  return update(id, (app) => ({ ...app, allowExternalLaunch: allow }));
}

export function updateRuntimeEmbedStatus(id: string, status: RuntimeEmbedStatus): Promise<void> {
  return update(id, (app) => ({ ...app, runtimeEmbedStatus: status, lastRuntimeCheckAt: new Date().toISOString() }));
}

/** Turning the switch off withdraws every app's own permission too. */
export function updateAllowExternalLaunchGlobal(allow: boolean): void {
  writeString(STORAGE_KEYS.allowExternalLaunchGlobal, allow ? 'true' : 'false');
  useWebAppStore.setState({ allowExternalLaunchGlobal: allow });
  if (!allow) save(useWebAppStore.getState().apps.map((a) => (a.allowExternalLaunch ? { ...a, allowExternalLaunch: false } : a)));
}

export function updateDomainPolicies(policies: DomainPolicies): void {
  const next = readDomainPolicies(policies);
  writeJson(STORAGE_KEYS.domainPolicies, next);
  useWebAppStore.setState({ domainPolicies: next });
}

export function clearSyncError(): void {
  useWebAppStore.setState({ lastServerSyncError: null });
}

/**
 * Takes the server's list, except on this device's first sync with a server
 * that has none: then the device's apps seed it. Once this device has synced
 * with that server, an empty list there was emptied on purpose and empties
 * this device too.
 */
export async function syncWithServer(): Promise<void> {
  if (!isMirroring()) return;
  const base = resolveAppRegistryBaseUrl();
  await mirrored(async (token) => {
    const server = await listServerApps(token);
    const local = useWebAppStore.getState().apps;
    const firstSync = readString(STORAGE_KEYS.serverAppRegistrySyncedWith) !== base;
    if (server.length === 0 && local.length > 0 && firstSync) {
      await replaceServerApps(local, token);
    } else {
      for (const app of local) if (!server.some((s) => s.id === app.id)) unregisterWebApp(app.id);
      save(server);
    }
    writeString(STORAGE_KEYS.serverAppRegistrySyncedWith, base);
  });
  for (const app of useWebAppStore.getState().apps) register(app);
}

/** Registers the stored apps with the desktop; called once at start-up. */
export function registerInstalledApps(): void {
  setIpcWebAppPredicate((id) => isInstalled(id));
  for (const app of useWebAppStore.getState().apps) register(app);
}

/** Registers the catalog's declared consents with the bus; the catalog is returned, or [] when unreadable. */
export async function loadCatalog(): Promise<CatalogEntry[]> {
  try {
    const entries = await fetchCatalog(storedSessionToken());
    for (const entry of entries) {
      if (!entry.ipcCapability) continue;
      // Installing from the catalog names the app after the entry's title.
      registerIpcConsent(entry.id, entry.ipcCapability);
      registerIpcConsent(slugId(entry.title), entry.ipcCapability);
    }
    setIpcCatalogReadable(true);
    return entries;
  } catch {
    setIpcCatalogReadable(false);
    return [];
  }
}

function loadFromServer(): void {
  void loadCatalog();
  syncWithServer().catch(() => {
    // Kept as the store's sync error; the App Store shows it.
  });
}

/**
 * At start-up: the stored apps appear at once; with a server, its catalog and
 * list follow, and again at each sign-in: what was read before it may have
 * come without the user's rights, or from before the program joined the server.
 * A renewed token is the same user with the same rights, so it reads nothing.
 */
export function startWebApps(): () => void {
  registerInstalledApps();
  if (isLocalMode()) {
    setIpcCatalogReadable(false);
    return () => {};
  }
  loadFromServer();
  return useSession.subscribe((state, previous) => {
    if (state.token && !previous.token) loadFromServer();
  });
}
