// The Network panel's settings: which addresses and switches exist, who may
// change which group, and what applying a draft does.
import { isLoopbackHost } from './serverAddress';

export type NetworkGroup = 'policy' | 'registry' | 'security';

export const GROUP_ROLES: Record<NetworkGroup, string> = {
  policy: 'policy_admin',
  registry: 'app_registry_admin',
  security: 'security_admin',
};

export const GROUP_NAMES: Record<NetworkGroup, string> = {
  policy: 'policy/file',
  registry: 'app-registry',
  security: 'security/auth',
};

export interface NetworkDraft {
  serverAuthoritativePermissions: boolean;
  serverFileWrites: boolean;
  serverFileReads: boolean;
  serverAppRegistry: boolean;
  authGate: boolean;
  policyBaseUrl: string;
  fileBaseUrl: string;
  appRegistryBaseUrl: string;
  authBaseUrl: string;
  nextcloudIntegration: boolean;
  nextcloudBaseUrl: string;
  onlyofficeBaseUrl: string;
  officeEditor: 'collabora' | 'onlyoffice';
}

export const FIELD_GROUP: Record<keyof NetworkDraft, NetworkGroup> = {
  serverAuthoritativePermissions: 'policy',
  serverFileWrites: 'policy',
  serverFileReads: 'policy',
  policyBaseUrl: 'policy',
  fileBaseUrl: 'policy',
  serverAppRegistry: 'registry',
  appRegistryBaseUrl: 'registry',
  authGate: 'security',
  authBaseUrl: 'security',
  nextcloudIntegration: 'security',
  nextcloudBaseUrl: 'security',
  onlyofficeBaseUrl: 'security',
  officeEditor: 'security',
};

export interface Operator {
  /** The program in local mode: the machine's own user administers it. */
  localOwner: boolean;
  /** The signed-in user's roles, or null without a session. */
  roles: readonly string[] | null;
}

/**
 * The groups this user may change. Unlike the desktop's other role checks this
 * one does not open up when the sign-in gate is off: these settings decide
 * where the desktop sends its token and files.
 */
export function allowedGroups(op: Operator): NetworkGroup[] {
  const all: NetworkGroup[] = ['policy', 'registry', 'security'];
  if (op.localOwner) return all;
  const roles = op.roles ?? [];
  if (roles.includes('admin')) return all;
  return all.filter((g) => roles.includes(GROUP_ROLES[g]));
}

/** An empty address (the page's own server) or an http(s) address; plain http only on this machine. */
export function checkBaseUrl(text: string): string | null {
  const value = text.trim();
  if (!value) return null;
  let url: URL;
  try {
    url = new URL(value);
  } catch {
    return `"${value}" is not a valid address.`;
  }
  if (url.protocol !== 'https:' && url.protocol !== 'http:') return `"${value}" must start with https://.`;
  if (url.protocol === 'http:' && !isLoopbackHost(url.hostname)) return `"${value}" must use https:// (plain http only on this computer).`;
  return null;
}

const SENSITIVE: readonly (keyof NetworkDraft)[] = ['authBaseUrl', 'fileBaseUrl', 'policyBaseUrl'];

/** The addresses among the groups being applied whose change ends the session. */
export function sensitiveChanges(draft: NetworkDraft, stored: NetworkDraft, groups: readonly NetworkGroup[]): (keyof NetworkDraft)[] {
  return SENSITIVE.filter((k) => groups.includes(FIELD_GROUP[k]) && String(draft[k]).trim() !== String(stored[k]).trim());
}

export interface ApplyIo {
  store(group: NetworkGroup, values: Partial<NetworkDraft>): void;
  syncRegistry(): Promise<void>;
}

export type ApplyOutcome = { ok: true; applied: NetworkGroup[]; message: string } | { ok: false; message: string };

function pick(draft: NetworkDraft, group: NetworkGroup): Partial<NetworkDraft> {
  const values: Partial<NetworkDraft> = {};
  for (const key of Object.keys(FIELD_GROUP) as (keyof NetworkDraft)[]) {
    if (FIELD_GROUP[key] === group) (values as Record<string, unknown>)[key] = draft[key];
  }
  return values;
}

/** Stores each group the user may change, in order; a failed registry sync stops there. */
export async function applyNetwork(draft: NetworkDraft, groups: readonly NetworkGroup[], io: ApplyIo): Promise<ApplyOutcome> {
  if (groups.length === 0) return { ok: false, message: 'Admin/scoped operator role required to apply server migration settings.' };
  for (const key of Object.keys(FIELD_GROUP) as (keyof NetworkDraft)[]) {
    if (!groups.includes(FIELD_GROUP[key]) || typeof draft[key] !== 'string' || key === 'officeEditor') continue;
    const error = checkBaseUrl(draft[key] as string);
    if (error) return { ok: false, message: error };
  }
  const applied: NetworkGroup[] = [];
  for (const group of ['policy', 'registry', 'security'] as const) {
    if (!groups.includes(group)) continue;
    io.store(group, pick(draft, group));
    if (group === 'registry' && draft.serverAppRegistry) {
      try {
        await io.syncRegistry();
      } catch (e) {
        return { ok: false, message: `App registry sync failed: ${e instanceof Error ? e.message : String(e)}` };
      }
    }
    applied.push(group);
  }
  return { ok: true, applied, message: `Phase 3 migration settings applied for: ${applied.map((g) => GROUP_NAMES[g]).join(', ')}.` };
}
