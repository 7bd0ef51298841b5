// The capability registry: which app may do what. The local grant table
// decides unless the server-authoritative switch hands the decision to the
// workspace server's permission authority. Every grant change is audited.
import { randomUuid } from './ids';
import { resolvePolicyBaseUrl } from '../server/serverClient';
import { readString, removeKey, STORAGE_KEYS, writeJson } from '../storage';
import { CAPABILITIES, CAPABILITY_DESCRIPTIONS, isCapability, isGrantable, type Capability, type GrantEntry } from './capabilities';
import {
  auditRecords,
  buildExport,
  compareImport,
  diffGrants,
  holds,
  offerLaterDefaults,
  prependAudit,
  readAudit,
  readGrantTable,
  sortAudit,
  sortGrants,
  tableFromImport,
  validateImport,
  withGrant,
  type AuditRecord,
  type ImportComparison,
  type PolicyExport,
} from './grants';

export function permissionDeniedText(appId: string, capability: string): string {
  return `Permission denied: "${appId}" lacks capability "${capability}"`;
}

export class PermissionDeniedError extends Error {
  override name = 'PermissionDeniedError';
  constructor(
    readonly appId: string,
    readonly capability: string,
  ) {
    super(permissionDeniedText(appId, capability));
  }
}

// ---- permission authority -------------------------------------------------------

export interface AuthorityDecision {
  appId: string;
  capability: string;
  actor: string;
  allowed: boolean;
  evaluatedAt: string;
  source: string;
  requestId?: string;
}

export interface PermissionAuthority {
  evaluate(request: { appId: string; capability: string; actor: string }): Promise<AuthorityDecision>;
}

export const AUTHORITY_401 = 'permission authority evaluate failed: status 401';

function isDecision(v: unknown): v is AuthorityDecision {
  if (typeof v !== 'object' || v === null) return false;
  const r = v as Record<string, unknown>;
  const texts = ['appId', 'capability', 'actor', 'evaluatedAt', 'source'].every((k) => typeof r[k] === 'string');
  return texts && typeof r.allowed === 'boolean' && (r.requestId === undefined || typeof r.requestId === 'string');
}

/** The authority at the policy base URL (else the page origin), with the session's token when one is given. */
export function httpPermissionAuthority(token: () => string | null = () => null): PermissionAuthority {
  return {
    async evaluate(request) {
      const t = token();
      const response = await fetch(`${resolvePolicyBaseUrl()}/policy/evaluate`, {
        method: 'POST',
        headers: { 'content-type': 'application/json', ...(t ? { authorization: `Bearer ${t}` } : {}) },
        body: JSON.stringify(request),
      });
      const text = await response.text();
      let body: unknown = {};
      if (text.trim()) {
        try {
          body = JSON.parse(text);
        } catch {
          throw new Error('permission authority returned non-json response');
        }
      }
      if (!response.ok) {
        const errors = typeof body === 'object' && body !== null ? (body as { errors?: unknown }).errors : undefined;
        const joined = Array.isArray(errors) ? errors.filter((e) => typeof e === 'string').join(' ') : '';
        throw new Error(`permission authority evaluate failed: ${joined || `status ${response.status}`}`);
      }
      if (!isDecision(body)) throw new Error('permission authority evaluate returned invalid response');
      return body;
    },
  };
}

// ---- state -----------------------------------------------------------------------

let authority: PermissionAuthority | null = null;
let serverAuthoritativeAtStart = false;

/** Sign-in sets these: the start-up switch and the authority client. */
export function configurePermissionAuthority(options: { serverAuthoritative?: boolean; authority?: PermissionAuthority | null }): void {
  if (options.serverAuthoritative !== undefined) serverAuthoritativeAtStart = options.serverAuthoritative;
  if (options.authority !== undefined) authority = options.authority;
}

export function isServerAuthoritative(): boolean {
  return serverAuthoritativeAtStart || readString(STORAGE_KEYS.featureServerAuthoritativePermissions) === 'true';
}

function readOffered(): string[] {
  try {
    const value: unknown = JSON.parse(readString(STORAGE_KEYS.sdkPermissionsOffered) ?? '[]');
    return Array.isArray(value) ? value.filter((k): k is string => typeof k === 'string') : [];
  } catch {
    return [];
  }
}

function loadTable(): GrantEntry[] {
  const table = readGrantTable(readString(STORAGE_KEYS.sdkPermissions));
  const offered = readOffered();
  const next = offerLaterDefaults(table, offered, loadAudit);
  if (next.offered.length === offered.length) return table;
  // Marked first: the commit below reads the table again.
  writeJson(STORAGE_KEYS.sdkPermissionsOffered, next.offered);
  if (next.granted.length) commit(next.table, 'desktop-update');
  return next.table;
}

function loadAudit(): AuditRecord[] {
  return readAudit(readString(STORAGE_KEYS.sdkPermissionsAudit));
}

type ChangeListener = () => void;
const listeners = new Set<ChangeListener>();

/** Called after every change of the table or the audit (Settings re-reads). */
export function onPermissionsChange(listener: ChangeListener): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

/** Audits what changed, then saves the table; returns how many pairs changed. */
function commit(next: GrantEntry[], actor: string): number {
  const before = loadTable();
  const changes = diffGrants(before, next);
  if (changes.length) {
    const records = auditRecords(changes, actor, new Date().toISOString(), randomUuid);
    writeJson(STORAGE_KEYS.sdkPermissionsAudit, prependAudit(loadAudit(), records));
  }
  writeJson(STORAGE_KEYS.sdkPermissions, sortGrants(next));
  for (const l of [...listeners]) l();
  return changes.length;
}

// ---- checks ----------------------------------------------------------------------

/** The local table alone, synchronously: for subscriptions that cannot wait. */
export function checkLocal(appId: string, capability: Capability): void {
  if (!holds(loadTable(), appId, capability)) throw new PermissionDeniedError(appId, capability);
}

export function hasCapability(appId: string, capability: Capability): boolean {
  return holds(loadTable(), appId, capability);
}

/** Resolves when the app holds the capability, else fails with the denial text. */
export async function check(appId: string, capability: Capability, actor: string = appId): Promise<void> {
  if (!isServerAuthoritative()) {
    checkLocal(appId, capability);
    return;
  }
  if (!authority) throw new Error('Server-authoritative permissions enabled but permission authority client is not configured');
  let decision: AuthorityDecision;
  try {
    decision = await authority.evaluate({ appId, capability, actor });
  } catch (error) {
    // A signed-out or expired session must not lock every app out.
    if (error instanceof Error && error.message === AUTHORITY_401) {
      checkLocal(appId, capability);
      return;
    }
    throw error;
  }
  if (!decision.allowed) throw new PermissionDeniedError(appId, capability);
}

// ---- administration ----------------------------------------------------------------

export function listCapabilities(): Capability[] {
  return [...CAPABILITIES];
}

export function describeCapability(capability: string): string | undefined {
  return isCapability(capability) ? CAPABILITY_DESCRIPTIONS[capability] : undefined;
}

export function listGrants(): GrantEntry[] {
  return sortGrants(loadTable());
}

export function setGrant(appId: string, capability: Capability, allowed: boolean): void {
  if (!isGrantable(capability)) throw new Error(`Unknown capability: ${capability}`);
  commit(withGrant(loadTable(), appId, capability, allowed), 'settings-ui');
}

export function exportPolicy(): PolicyExport {
  return buildExport(loadTable(), new Date().toISOString());
}

export type ImportPreview = { valid: true; entries: GrantEntry[]; comparison: ImportComparison } | { valid: false; errors: string[] };

export function previewImport(text: string): ImportPreview {
  const result = validateImport(text);
  if (!result.valid) return result;
  return { valid: true, entries: result.entries, comparison: compareImport(loadTable(), result.entries) };
}

/** Replaces the table with the import; returns the number of changed pairs. */
export function applyImport(text: string): number {
  const result = validateImport(text);
  if (!result.valid) throw new Error(result.errors.join(' '));
  return commit(tableFromImport(loadTable(), result.entries), 'settings-ui-import');
}

export function resetToDefaults(): number {
  return commit(readGrantTable(null), 'settings-ui-reset');
}

export function listAudit(): AuditRecord[] {
  return sortAudit(loadAudit());
}

export function clearAudit(): void {
  removeKey(STORAGE_KEYS.sdkPermissionsAudit);
  for (const l of [...listeners]) l();
}
