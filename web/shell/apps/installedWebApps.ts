// The web apps installed on this device, kept in local storage and registered
// with the app registry so launchers show them.
import { readJson, STORAGE_KEYS, writeJson } from '../storage';
import { registerWebApp, unregisterWebApp, useInstalledApps } from './appRegistry';

export interface InstalledWebAppRecord {
  id: string;
  title: string;
  startUrl: string;
  iconUrl: string;
  themeColor: string;
  embedPolicy: 'iframe' | 'external';
  [field: string]: unknown;
}

const EXTERNAL = new Set(['external', 'adapter', 'newtab', 'popup']);

/** A stored or served record, or null when it lacks an id or a start address. */
export function normaliseWebApp(raw: unknown): InstalledWebAppRecord | null {
  if (typeof raw !== 'object' || raw === null) return null;
  const r = raw as Record<string, unknown>;
  const id = typeof r.id === 'string' ? r.id.trim() : '';
  const startUrl = typeof r.startUrl === 'string' ? r.startUrl.trim() : '';
  if (!id || !startUrl) return null;
  return {
    ...r,
    id,
    startUrl,
    title: typeof r.title === 'string' && r.title.trim() ? r.title : id,
    iconUrl: typeof r.iconUrl === 'string' ? r.iconUrl : '',
    themeColor: typeof r.themeColor === 'string' && r.themeColor ? r.themeColor : '#4A90D9',
    embedPolicy: typeof r.embedPolicy === 'string' && EXTERNAL.has(r.embedPolicy) ? 'external' : 'iframe',
  };
}

export function readInstalledWebApps(): InstalledWebAppRecord[] {
  const list = readJson<unknown>(STORAGE_KEYS.installedPwas, []);
  if (!Array.isArray(list)) return [];
  return list.map(normaliseWebApp).filter((r): r is InstalledWebAppRecord => r !== null);
}

function register(record: InstalledWebAppRecord): void {
  registerWebApp({ id: record.id, title: record.title, iconUrl: record.iconUrl, themeColor: record.themeColor, embedPolicy: record.embedPolicy, startUrl: record.startUrl });
}

/** Registers every stored app; run once the desktop starts. */
export function registerInstalledWebApps(): void {
  for (const record of readInstalledWebApps()) register(record);
}

/** Installs a record handed down by the device's administrators (never mirrored back to the server). */
export function installManagedWebApp(raw: unknown): void {
  const record = normaliseWebApp(raw);
  if (!record) return;
  const list = readInstalledWebApps();
  if (list.some((r) => r.id === record.id)) return;
  writeJson(STORAGE_KEYS.installedPwas, [...list, { ...record, installedAt: new Date().toISOString() }]);
  register(record);
}

export function uninstallManagedWebApp(appId: string): void {
  const list = readInstalledWebApps();
  writeJson(STORAGE_KEYS.installedPwas, list.filter((r) => r.id !== appId));
  unregisterWebApp(appId);
}

export { useInstalledApps };
