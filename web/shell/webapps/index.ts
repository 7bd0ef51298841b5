// What the App Store uses of installed web apps: the store, the installs, the
// server's catalog, and who may edit it.
import { useSession } from '../session/sessionUser';

export {
  clearSyncError,
  isInstalled,
  loadCatalog,
  syncWithServer,
  uninstall,
  updateAllowExternalLaunch,
  updateAllowExternalLaunchGlobal,
  updateDomainPolicies,
  updateEmbedPolicy,
  useWebAppStore,
} from './installedApps';
export { catalogIcon, catalogInstalledId, installFromCatalog, installFromUrl } from './installFlow';
export type { InstallOutcome } from './installFlow';
export type { CatalogEntry } from './registryClient';
export {
  deleteCatalogEntry,
  fetchDeviceAssignments,
  fetchManagedRequests,
  fetchRecommended,
  requestManagedApp,
  saveCatalogEntry,
} from './storeClient';
export type { ManagedRequest, Recommendation } from './storeClient';
export { parseDomainText, slugId } from './webAppModel';
export type { EmbedPolicy, HostingReason, InstalledWebApp } from './webAppModel';

export const CATALOG_ADMIN_ROLE = 'app_registry_admin';

/** The signed-in user's token, and whether they administer the catalog. */
export function useCatalogAccess(): { token: string | null; admin: boolean } {
  const token = useSession((s) => s.token);
  const admin = useSession((s) => !!s.user?.roles.includes(CATALOG_ADMIN_ROLE));
  return { token, admin };
}
