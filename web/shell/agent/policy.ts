// The device policy as the agent uses it: whatever the server sends is read
// defensively, and timer periods stay within what a timer can honour.
export interface ShellCapabilities {
  nativeFsRead: boolean;
  nativeNotifications: boolean;
  nativeTray: boolean;
  nativeAutostart: boolean;
  nativeFileDrop: boolean;
}

export type OfficeEditor = 'onlyoffice' | 'collabora';

export interface DevicePolicy {
  heartbeatIntervalMs: number;
  policyRefreshIntervalMs: number;
  auditFlushIntervalMs: number;
  officeEditor: OfficeEditor;
  shellCapabilities: ShellCapabilities;
}

export const DEFAULT_HEARTBEAT_MS = 15000;
export const DEFAULT_POLICY_REFRESH_MS = 30000;
export const DEFAULT_AUDIT_FLUSH_MS = 30000;

/** Below this a loop would hammer the server; a policy of 0 or less must not mean "as fast as possible". */
export const MIN_INTERVAL_MS = 1000;
/** Timers take a signed 32-bit delay; anything longer fires at once. */
export const MAX_INTERVAL_MS = 2 ** 31 - 1;

export function clampInterval(ms: number): number {
  if (!Number.isFinite(ms)) return MIN_INTERVAL_MS;
  return Math.min(MAX_INTERVAL_MS, Math.max(MIN_INTERVAL_MS, Math.round(ms)));
}

const finiteOr = (value: unknown, fallback: number) => (typeof value === 'number' && Number.isFinite(value) ? value : fallback);

/** The policy the server sent, or null when it has no capabilities (a failed fetch). */
export function normalisePolicy(raw: unknown): DevicePolicy | null {
  if (typeof raw !== 'object' || raw === null) return null;
  const r = raw as Record<string, unknown>;
  const caps = r.shellCapabilities;
  if (typeof caps !== 'object' || caps === null || Array.isArray(caps)) return null;
  const c = caps as Record<string, unknown>;
  return {
    heartbeatIntervalMs: finiteOr(r.heartbeatIntervalMs, DEFAULT_HEARTBEAT_MS),
    policyRefreshIntervalMs: finiteOr(r.policyRefreshIntervalMs, DEFAULT_POLICY_REFRESH_MS),
    auditFlushIntervalMs: finiteOr(r.auditFlushIntervalMs, DEFAULT_AUDIT_FLUSH_MS),
    officeEditor: r.officeEditor === 'onlyoffice' ? 'onlyoffice' : 'collabora',
    shellCapabilities: {
      nativeFsRead: c.nativeFsRead === true,
      nativeNotifications: c.nativeNotifications === true,
      nativeTray: c.nativeTray === true,
      nativeAutostart: c.nativeAutostart === true,
      nativeFileDrop: c.nativeFileDrop !== false,
    },
  };
}

/** What counts as "the policy changed" for the audit trail. */
export function policySignature(p: DevicePolicy): string {
  return [p.heartbeatIntervalMs, p.policyRefreshIntervalMs, p.auditFlushIntervalMs, p.officeEditor, p.shellCapabilities.nativeAutostart].join(':');
}
