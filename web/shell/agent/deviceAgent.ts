// The device agent of a managed desktop: it enrols the device with the
// workspace server, reports its health, applies the device policy and the
// administrators' app assignments, and carries out remote actions. Every
// server failure is swallowed: the loops keep their intervals and try again.
import { clampInterval, DEFAULT_HEARTBEAT_MS, DEFAULT_POLICY_REFRESH_MS, normalisePolicy, policySignature, type DevicePolicy } from './policy';
import { appReport, assignmentsOf, blockedBuiltIns, planManagedApps, type RegistryApp } from './reconcile';
import { validateRecovery, type RecoveryTelemetry } from './recovery';

export interface DeviceIdentity {
  deviceId: string;
  platform: string;
  hostname: string;
}

export interface AutostartState {
  supported: boolean;
  enabled: boolean;
  source: string;
}

export interface WindowSnapshot {
  openWindowCount: number;
  activeWindowId: number | string | null;
}

export interface InstalledWebApp {
  id: string;
  title: string;
}

export interface AuditEvent {
  type: string;
  at: string;
  details: Record<string, unknown>;
}

/** Everything the agent touches outside itself. */
export interface AgentIo {
  identity(): Promise<DeviceIdentity>;
  recovery(): Promise<RecoveryTelemetry>;
  autostartState(): Promise<AutostartState>;
  setAutostart(enabled: boolean): Promise<AutostartState>;
  /** A JSON call to the auth server with the bearer token; throws with `failure` on a status outside 2xx. */
  call(method: 'GET' | 'POST', path: string, body: unknown, failure: string): Promise<unknown>;
  windows(): WindowSnapshot;
  connectionState(): string;
  installedApps(): InstalledWebApp[];
  installApp(record: RegistryApp): void;
  removeApp(appId: string): void;
  setBlockedApps(ids: string[]): void;
  setManaged(officeEditor: string, fileDropAllowed: boolean): void;
  clearManaged(): void;
  notify(title: string, body: string): void;
  setQuarantine(active: boolean, reason: string | null): void;
  signOut(reason: string): void;
  now(): number;
  setTimer(run: () => void, ms: number): unknown;
  clearTimer(handle: unknown): void;
}

export const ACTIONS_PERIOD_MS = 5000;
export const DEVICE_STATE_PERIOD_MS = 5000;
export const MANAGED_APPS_PERIOD_MS = 10000;

const windowSignature = (w: WindowSnapshot) => `${w.openWindowCount}:${w.activeWindowId ?? 'none'}`;
const appListSignature = (apps: readonly InstalledWebApp[]) => apps.map((a) => a.id).sort().join(',');

function policyDetails(p: DevicePolicy) {
  return {
    heartbeatIntervalMs: p.heartbeatIntervalMs,
    policyRefreshIntervalMs: p.policyRefreshIntervalMs,
    auditFlushIntervalMs: p.auditFlushIntervalMs,
    officeEditor: p.officeEditor,
    nativeAutostart: p.shellCapabilities.nativeAutostart,
  };
}

interface ActionRequest {
  id: string;
  type: string;
  payload: Record<string, unknown>;
}

function parseActions(body: unknown): ActionRequest[] {
  const list = typeof body === 'object' && body !== null ? (body as Record<string, unknown>).actions : null;
  if (!Array.isArray(list)) return [];
  return list.flatMap((item) => {
    if (typeof item !== 'object' || item === null) return [];
    const r = item as Record<string, unknown>;
    if (typeof r.id !== 'string' || typeof r.type !== 'string') return [];
    const payload = typeof r.payload === 'object' && r.payload !== null ? (r.payload as Record<string, unknown>) : {};
    return [{ id: r.id, type: r.type, payload }];
  });
}

const text = (value: unknown, fallback: string) => (typeof value === 'string' && value.trim() ? value : fallback);

export const FORCED_SIGN_OUT_TEXT = 'This workstation was signed out remotely by an administrator.';
export const DEFAULT_QUARANTINE_REASON = 'This workstation was quarantined remotely by an administrator.';

export interface DeviceAgent {
  /** Resolves once the identity is known and the loops are armed; enrolment runs beside them. */
  start(): Promise<void>;
  stop(): void;
  /** Enrol again (the installed web apps changed). */
  enrol(): Promise<void>;
  /** Tell the agent the connection state or the windows may have changed. */
  observe(): void;
  /** The installed web apps changed; enrols again unless the agent made the change. */
  installedAppsChanged(): void;
}

export function createDeviceAgent(io: AgentIo): DeviceAgent {
  let running = false;
  let identity: DeviceIdentity | null = null;
  let heartbeatMs = DEFAULT_HEARTBEAT_MS;
  let refreshMs = DEFAULT_POLICY_REFRESH_MS;
  let policySig: string | null = null;
  let connection: string | null = null;
  let windowSig: string | null = null;
  let appsSig: string | null = null;
  /** The app list as the agent's own installs and removals left it. */
  let ownAppsSig: string | null = null;
  const timers = new Map<string, unknown>();

  const q = () => `deviceId=${encodeURIComponent(identity!.deviceId)}`;
  const event = (type: string, details: Record<string, unknown>): AuditEvent => ({ type, at: new Date(io.now()).toISOString(), details });

  async function audit(events: AuditEvent[]): Promise<void> {
    if (!identity || events.length === 0) return;
    try {
      await io.call('POST', '/api/devices/audit', { deviceId: identity.deviceId, events }, 'device audit append failed');
    } catch {
      // the audit trail is best effort
    }
  }

  function applyPolicy(p: DevicePolicy): void {
    heartbeatMs = p.heartbeatIntervalMs;
    refreshMs = p.policyRefreshIntervalMs;
    io.setManaged(p.officeEditor, p.shellCapabilities.nativeFileDrop);
  }

  function applyBlocked(device: unknown): void {
    io.setBlockedApps(blockedBuiltIns(assignmentsOf(device)));
  }

  const deviceOf = (body: unknown) => (typeof body === 'object' && body !== null ? (body as Record<string, unknown>).device : undefined);

  async function health() {
    let recovery: RecoveryTelemetry;
    try {
      recovery = await io.recovery();
    } catch {
      recovery = { lastBackupAt: null, backupStatus: 'unknown', restoreReadiness: 'unknown', airgapExportAt: null, airgapImportAt: null };
    }
    const w = io.windows();
    return { runtime: 'native-shell', openWindowCount: w.openWindowCount, activeWindowId: w.activeWindowId, connectionState: io.connectionState(), recovery };
  }

  async function heartbeat(): Promise<void> {
    await io.call('POST', '/api/devices/heartbeat', { deviceId: identity!.deviceId, health: await health() }, 'device heartbeat failed');
  }

  async function fetchPolicy(): Promise<DevicePolicy> {
    const body = await io.call('GET', `/api/devices/policy?${q()}`, undefined, 'device policy fetch failed');
    const policy = normalisePolicy(typeof body === 'object' && body !== null ? (body as Record<string, unknown>).policy : null);
    if (!policy) throw new Error('device policy fetch failed (invalid policy)');
    return policy;
  }

  async function reportPolicy(p: DevicePolicy): Promise<void> {
    try {
      await io.call('POST', `/api/devices/policy/report?${q()}`, p, 'device policy report failed');
    } catch {
      // reported again at the next refresh
    }
  }

  async function reconcileAutostart(p: DevicePolicy): Promise<AuditEvent[]> {
    const desired = p.shellCapabilities.nativeAutostart;
    try {
      const state = await io.autostartState();
      if (!state.supported || state.enabled === desired) return [];
      const applied = await io.setAutostart(desired);
      return [event('device_autostart_reconciled', { desiredEnabled: desired, previousEnabled: state.enabled, appliedEnabled: applied.enabled, source: applied.source })];
    } catch (e) {
      return [event('device_autostart_reconcile_failed', { desiredEnabled: desired, error: e instanceof Error ? e.message : String(e) })];
    }
  }

  async function registry(): Promise<RegistryApp[]> {
    try {
      const body = await io.call('GET', '/api/app-registry/apps', undefined, 'app registry list failed');
      const apps = typeof body === 'object' && body !== null ? (body as Record<string, unknown>).apps : null;
      return Array.isArray(apps) ? apps.filter((a): a is RegistryApp => typeof a === 'object' && a !== null && typeof (a as RegistryApp).id === 'string') : [];
    } catch {
      return [];
    }
  }

  /** Installs and removes what the assignments ask; answers what changed. */
  async function reconcileApps(): Promise<{ installedAppIds: string[]; removedAppIds: string[] }> {
    const device = deviceOf(await io.call('GET', `/api/devices/me?${q()}`, undefined, 'device state fetch failed'));
    const assignments = assignmentsOf(device);
    const plan = planManagedApps(assignments, await registry(), io.installedApps().map((a) => a.id));
    // Set before the store changes, so that its listener recognises the change as ours.
    const after = new Set(io.installedApps().map((a) => a.id));
    for (const r of plan.install) after.add(r.id);
    for (const id of plan.remove) after.delete(id);
    ownAppsSig = [...after].sort().join(',');
    for (const record of plan.install) io.installApp(record);
    for (const id of plan.remove) io.removeApp(id);
    const blocked = blockedBuiltIns(assignments);
    io.setBlockedApps(blocked);
    const reported = await io.call('POST', `/api/devices/apps/report?${q()}`, { apps: appReport(blocked, io.installedApps()) }, 'device app report failed');
    applyBlocked(deviceOf(reported));
    return { installedAppIds: plan.install.map((r) => r.id), removedAppIds: plan.remove };
  }

  function snapshotEvents(): AuditEvent[] {
    const apps = io.installedApps();
    const ids = apps.map((a) => a.id).sort();
    return [event('device_installed_apps_snapshot_changed', { appIds: ids, appCount: ids.length })];
  }

  async function enrol(): Promise<void> {
    if (!running || !identity) return;
    try {
      const body = await io.call(
        'POST',
        '/api/devices/enroll',
        { deviceId: identity.deviceId, runtime: 'native-shell', platform: identity.platform, hostname: identity.hostname, appVersion: '0.0.0' },
        'device enroll failed',
      );
      const b = (typeof body === 'object' && body !== null ? body : {}) as Record<string, unknown>;
      const enrolled = normalisePolicy(b.policy);
      if (enrolled) applyPolicy(enrolled);
      applyBlocked(b.device);
      await heartbeat();
      const policy = await fetchPolicy();
      applyPolicy(policy);
      await reportPolicy(policy);
      const autostart = await reconcileAutostart(policy);
      const changed = await reconcileApps();
      if (!running) return;
      policySig = policySignature(policy);
      connection = io.connectionState();
      const w = io.windows();
      windowSig = windowSignature(w);
      appsSig = appListSignature(io.installedApps());
      const events = [
        event('native_client_enrolled', { platform: identity.platform }),
        event('device_policy_fetched', policyDetails(policy)),
        event('device_session_state_changed', { connectionState: connection }),
        event('device_window_snapshot_changed', { openWindowCount: w.openWindowCount, activeWindowId: w.activeWindowId }),
        ...snapshotEvents(),
        ...autostart,
      ];
      if (changed.installedAppIds.length || changed.removedAppIds.length) events.push(event('device_managed_apps_reconciled', changed));
      await audit(events);
    } catch {
      // enrolment ends here; the loops still run
    }
  }

  async function runAction(action: ActionRequest): Promise<void> {
    const events: AuditEvent[] = [];
    let message = 'Action executed successfully.';
    let signOutAfter = false;
    switch (action.type) {
      case 'notify_user':
        io.notify(text(action.payload.title, 'Administrator message'), text(action.payload.body, 'A remote action was sent to this device.'));
        break;
      case 'refresh_policy': {
        const policy = await fetchPolicy();
        applyPolicy(policy);
        await io.call('POST', `/api/devices/policy/report?${q()}`, policy, 'device policy report failed');
        break;
      }
      case 'quarantine_device':
        io.setQuarantine(true, text(action.payload.reason, DEFAULT_QUARANTINE_REASON));
        break;
      case 'clear_quarantine':
        io.setQuarantine(false, null);
        break;
      case 'validate_recovery_telemetry': {
        const v = validateRecovery(await io.recovery(), io.now());
        message = v.isHealthy ? 'Recovery telemetry validated as healthy.' : 'Recovery telemetry validation detected warning/critical signals.';
        events.push(event('device_recovery_telemetry_validated', { ...v }));
        break;
      }
      case 'force_sign_out':
        signOutAfter = true;
        break;
      default:
        // An action this version does not know is acknowledged like any other:
        // the audit event below names its type for the administrator.
        break;
    }
    await audit([...events, event('device_remote_action_executed', { actionId: action.id, actionType: action.type })]);
    await ack(action.id, 'acknowledged', message);
    if (signOutAfter) io.signOut(FORCED_SIGN_OUT_TEXT);
  }

  async function ack(actionId: string, status: 'acknowledged' | 'failed', message: string): Promise<void> {
    await io.call('POST', `/api/devices/actions/ack?${q()}&actionId=${encodeURIComponent(actionId)}`, { status, message }, 'device action ack failed');
  }

  async function actionsTick(): Promise<void> {
    const actions = parseActions(await io.call('GET', `/api/devices/actions?${q()}`, undefined, 'device actions claim failed'));
    for (const action of actions) {
      if (!running) return;
      try {
        await runAction(action);
      } catch (e) {
        const error = e instanceof Error ? e.message : String(e);
        await audit([event('device_remote_action_failed', { actionId: action.id, actionType: action.type, error })]);
        await ack(action.id, 'failed', error).catch(() => undefined);
      }
    }
  }

  async function policyTick(): Promise<void> {
    const policy = await fetchPolicy();
    applyPolicy(policy);
    await reportPolicy(policy);
    const events = await reconcileAutostart(policy);
    const sig = policySignature(policy);
    if (sig !== policySig) {
      policySig = sig;
      events.unshift(event('device_policy_fetched', policyDetails(policy)));
    }
    await audit(events);
  }

  async function deviceStateTick(): Promise<void> {
    applyBlocked(deviceOf(await io.call('GET', `/api/devices/me?${q()}`, undefined, 'device state fetch failed')));
  }

  async function managedAppsTick(): Promise<void> {
    const changed = await reconcileApps();
    const events: AuditEvent[] = [];
    const sig = appListSignature(io.installedApps());
    if (sig !== appsSig) {
      appsSig = sig;
      events.push(...snapshotEvents());
    }
    if (changed.installedAppIds.length || changed.removedAppIds.length) events.push(event('device_managed_apps_reconciled', changed));
    await audit(events);
  }

  function loop(name: string, period: () => number, work: () => Promise<void>): void {
    const arm = () => {
      if (!running) return;
      timers.set(
        name,
        io.setTimer(() => {
          void work()
            .catch(() => undefined)
            .finally(arm);
        }, clampInterval(period())),
      );
    };
    arm();
  }

  return {
    async start() {
      if (running) return;
      running = true;
      try {
        identity = await io.identity();
      } catch {
        running = false;
        return;
      }
      if (!running) return;
      loop('actions', () => ACTIONS_PERIOD_MS, actionsTick);
      loop('heartbeat', () => heartbeatMs, heartbeat);
      loop('policy', () => refreshMs, policyTick);
      loop('device', () => DEVICE_STATE_PERIOD_MS, deviceStateTick);
      loop('apps', () => MANAGED_APPS_PERIOD_MS, managedAppsTick);
      void enrol();
    },
    stop() {
      running = false;
      for (const handle of timers.values()) io.clearTimer(handle);
      timers.clear();
      identity = null;
      heartbeatMs = DEFAULT_HEARTBEAT_MS;
      refreshMs = DEFAULT_POLICY_REFRESH_MS;
      policySig = connection = windowSig = appsSig = ownAppsSig = null;
      io.setBlockedApps([]);
      io.clearManaged();
    },
    enrol,
    observe() {
      if (!running || !identity || connection === null) return;
      const events: AuditEvent[] = [];
      const state = io.connectionState();
      if (state !== connection) {
        connection = state;
        events.push(event('device_session_state_changed', { connectionState: state }));
      }
      const w = io.windows();
      const sig = windowSignature(w);
      if (sig !== windowSig) {
        windowSig = sig;
        events.push(event('device_window_snapshot_changed', { openWindowCount: w.openWindowCount, activeWindowId: w.activeWindowId }));
      }
      void audit(events);
    },
    installedAppsChanged() {
      if (!running || !identity) return;
      const sig = appListSignature(io.installedApps());
      if (sig === ownAppsSig) return;
      ownAppsSig = sig;
      void enrol();
    },
  };
}
