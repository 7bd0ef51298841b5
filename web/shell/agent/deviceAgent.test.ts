import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createDeviceAgent, type AgentIo, type AuditEvent, type InstalledWebApp } from './deviceAgent';
import type { RegistryApp } from './reconcile';

const CAPS = { nativeFsRead: true, nativeNotifications: true, nativeTray: true, nativeAutostart: true, nativeFileDrop: false };

interface Call {
  method: string;
  path: string;
  body: unknown;
}

/** A server and a desktop in memory; the test changes `server` between ticks. */
function world() {
  const server = {
    policy: { heartbeatIntervalMs: 15000, policyRefreshIntervalMs: 30000, auditFlushIntervalMs: 30000, officeEditor: 'onlyoffice', shellCapabilities: CAPS } as Record<string, unknown>,
    assignments: [] as { appId: string; state: string }[],
    registry: [{ id: 'crm', title: 'CRM', startUrl: 'https://crm.example' }] as RegistryApp[],
    actions: [] as { id: string; type: string; payload?: unknown }[],
    failing: new Set<string>(),
  };
  const calls: Call[] = [];
  const audit: AuditEvent[] = [];
  const acks: { actionId: string; status: string; message: string }[] = [];
  const desktop = {
    installed: [] as InstalledWebApp[],
    blocked: [] as string[],
    managed: null as null | [string, boolean],
    notes: [] as [string, string][],
    quarantine: { active: false, reason: null as string | null },
    signedOut: [] as string[],
    autostart: false,
    order: [] as string[],
    connection: 'active',
    win: { openWindowCount: 2, activeWindowId: 'w-1' as string | null },
  };
  const device = () => ({ deviceId: 'dev-1', appAssignments: server.assignments });
  const io: AgentIo = {
    identity: async () => ({ deviceId: 'dev-1', platform: 'linux', hostname: 'box' }),
    recovery: async () => ({ lastBackupAt: new Date(Date.now() - 49 * 3600_000).toISOString(), backupStatus: 'healthy', restoreReadiness: 'ready', airgapExportAt: null, airgapImportAt: null }),
    autostartState: async () => ({ supported: true, enabled: desktop.autostart, source: 'xdg-autostart' }),
    setAutostart: async (enabled) => {
      desktop.autostart = enabled;
      return { supported: true, enabled, source: 'xdg-autostart' };
    },
    call: async (method, fullPath, body, failure) => {
      const [path, query = ''] = fullPath.split('?');
      calls.push({ method, path: path!, body });
      if (server.failing.has(path!)) throw new Error(`${failure} (500)`);
      switch (`${method} ${path}`) {
        case 'POST /api/devices/enroll':
          return { device: device(), policy: server.policy };
        case 'POST /api/devices/heartbeat':
        case 'POST /api/devices/policy/report':
        case 'GET /api/devices/me':
        case 'POST /api/devices/apps/report':
          return { device: device() };
        case 'GET /api/devices/policy':
          return { policy: server.policy };
        case 'POST /api/devices/audit':
          audit.push(...(body as { events: AuditEvent[] }).events);
          return {};
        case 'GET /api/app-registry/apps':
          return { apps: server.registry };
        case 'GET /api/devices/actions': {
          const actions = server.actions;
          server.actions = [];
          return { actions };
        }
        case 'POST /api/devices/actions/ack': {
          const actionId = new URLSearchParams(query).get('actionId')!;
          acks.push({ actionId, ...(body as { status: string; message: string }) });
          desktop.order.push(`ack ${actionId}`);
          return { action: {} };
        }
      }
      throw new Error(`unexpected ${method} ${path}`);
    },
    windows: () => desktop.win,
    connectionState: () => desktop.connection,
    installedApps: () => desktop.installed,
    installApp: (r) => {
      desktop.installed = [...desktop.installed, { id: r.id, title: String(r.title) }];
      agent.installedAppsChanged();
    },
    removeApp: (id) => {
      desktop.installed = desktop.installed.filter((a) => a.id !== id);
      agent.installedAppsChanged();
    },
    setBlockedApps: (ids) => void (desktop.blocked = ids),
    setManaged: (editor, drop) => void (desktop.managed = [editor, drop]),
    clearManaged: () => void (desktop.managed = null),
    notify: (title, body) => void desktop.notes.push([title, body]),
    setQuarantine: (active, reason) => void (desktop.quarantine = { active, reason }),
    signOut: (reason) => {
      desktop.signedOut.push(reason);
      desktop.order.push('sign-out');
    },
    now: () => Date.now(),
    setTimer: (run, ms) => setTimeout(run, ms),
    clearTimer: (h) => clearTimeout(h as ReturnType<typeof setTimeout>),
  };
  const agent = createDeviceAgent(io);
  const count = (path: string) => calls.filter((c) => c.path === path).length;
  return { server, calls, audit, acks, desktop, agent, count };
}

async function settle(ms = 0) {
  await vi.advanceTimersByTimeAsync(ms);
}

describe('device agent', () => {
  beforeEach(() => {
    vi.useFakeTimers();
    vi.setSystemTime(Date.parse('2026-12-18T12:00:00Z'));
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  it('enrols: heartbeat, policy, apps, then one audit batch', async () => {
    const w = world();
    w.server.assignments = [
      { appId: 'crm', state: 'required' },
      { appId: 'terminal', state: 'blocked' },
    ];
    await w.agent.start();
    await settle();
    expect(w.calls.map((c) => `${c.method} ${c.path}`)).toEqual([
      'POST /api/devices/enroll',
      'POST /api/devices/heartbeat',
      'GET /api/devices/policy',
      'POST /api/devices/policy/report',
      'GET /api/devices/me',
      'GET /api/app-registry/apps',
      'POST /api/devices/apps/report',
      'POST /api/devices/audit',
    ]);
    expect(w.calls[0]!.body).toEqual({ deviceId: 'dev-1', runtime: 'native-shell', platform: 'linux', hostname: 'box', appVersion: '0.0.0' });
    expect(w.desktop.installed.map((a) => a.id)).toEqual(['crm']);
    expect(w.desktop.blocked).toEqual(['terminal']);
    expect(w.desktop.managed).toEqual(['onlyoffice', false]);
    expect(w.desktop.autostart).toBe(true);
    const reported = (w.calls.find((c) => c.path === '/api/devices/apps/report')!.body as { apps: { appId: string }[] }).apps.map((a) => a.appId);
    expect(reported).toContain('crm');
    expect(reported).not.toContain('terminal');
    expect(w.audit.map((e) => e.type)).toEqual([
      'native_client_enrolled',
      'device_policy_fetched',
      'device_session_state_changed',
      'device_window_snapshot_changed',
      'device_installed_apps_snapshot_changed',
      'device_autostart_reconciled',
      'device_managed_apps_reconciled',
    ]);
    expect(w.audit.at(-1)!.details).toEqual({ installedAppIds: ['crm'], removedAppIds: [] });
    // Its own install did not start a second enrolment.
    expect(w.count('/api/devices/enroll')).toBe(1);
    w.agent.stop();
  });

  it('enrols again when the user installs a web app, not when the agent does', async () => {
    const w = world();
    await w.agent.start();
    await settle();
    w.desktop.installed = [...w.desktop.installed, { id: 'mine', title: 'Mine' }];
    w.agent.installedAppsChanged();
    await settle();
    expect(w.count('/api/devices/enroll')).toBe(2);
    w.agent.stop();
  });

  it('removes a blocked web app and skips a required one missing from the registry within one apps tick', async () => {
    const w = world();
    w.desktop.installed = [{ id: 'old', title: 'Old' }];
    await w.agent.start();
    await settle();
    w.server.assignments = [
      { appId: 'old', state: 'blocked' },
      { appId: 'ghost', state: 'required' },
    ];
    await settle(10000);
    expect(w.desktop.installed).toEqual([]);
    expect(w.audit.filter((e) => e.type === 'device_managed_apps_reconciled').at(-1)!.details).toEqual({ installedAppIds: [], removedAppIds: ['old'] });
    w.agent.stop();
  });

  it('follows the policy heartbeat interval after the next tick, and never runs hot on 0', async () => {
    const w = world();
    await w.agent.start();
    await settle();
    const base = w.count('/api/devices/heartbeat');
    w.server.policy = { ...w.server.policy, heartbeatIntervalMs: 60000 };
    await settle(30000); // policy refresh picks it up; the heartbeat armed at 15 s fires twice
    expect(w.count('/api/devices/heartbeat') - base).toBe(2);
    await settle(60000); // the next heartbeat comes 60 s after the one at 30 s
    expect(w.count('/api/devices/heartbeat') - base).toBe(3);
    w.server.policy = { ...w.server.policy, heartbeatIntervalMs: 0, policyRefreshIntervalMs: -1 };
    await settle(60000);
    const before = w.count('/api/devices/heartbeat');
    await settle(10000);
    expect(w.count('/api/devices/heartbeat') - before).toBeLessThanOrEqual(10);
    expect(w.count('/api/devices/heartbeat') - before).toBeGreaterThanOrEqual(9);
    w.agent.stop();
  });

  it('carries out remote actions in order and acknowledges each', async () => {
    const w = world();
    await w.agent.start();
    await settle();
    w.server.actions = [
      { id: 'a1', type: 'notify_user', payload: { title: 'Hi', body: 'Please save' } },
      { id: 'a2', type: 'notify_user' },
      { id: 'a3', type: 'quarantine_device', payload: {} },
      { id: 'a4', type: 'validate_recovery_telemetry' },
      { id: 'a5', type: 'wipe_everything', payload: { x: 1 } },
      { id: 'a6', type: 'clear_quarantine' },
      { id: 'a7', type: 'force_sign_out' },
    ];
    await settle(5000);
    expect(w.desktop.notes).toEqual([
      ['Hi', 'Please save'],
      ['Administrator message', 'A remote action was sent to this device.'],
    ]);
    expect(w.acks).toEqual([
      { actionId: 'a1', status: 'acknowledged', message: 'Action executed successfully.' },
      { actionId: 'a2', status: 'acknowledged', message: 'Action executed successfully.' },
      { actionId: 'a3', status: 'acknowledged', message: 'Action executed successfully.' },
      { actionId: 'a4', status: 'acknowledged', message: 'Recovery telemetry validation detected warning/critical signals.' },
      { actionId: 'a5', status: 'acknowledged', message: 'Action executed successfully.' },
      { actionId: 'a6', status: 'acknowledged', message: 'Action executed successfully.' },
      { actionId: 'a7', status: 'acknowledged', message: 'Action executed successfully.' },
    ]);
    expect(w.audit.find((e) => e.type === 'device_recovery_telemetry_validated')!.details).toMatchObject({ isFresh: false, isHealthy: false, lastBackupAgeHours: 49 });
    expect(w.audit.filter((e) => e.type === 'device_remote_action_executed').map((e) => e.details.actionType)).toEqual([
      'notify_user', 'notify_user', 'quarantine_device', 'validate_recovery_telemetry', 'wipe_everything', 'clear_quarantine', 'force_sign_out',
    ]);
    expect(w.desktop.quarantine).toEqual({ active: false, reason: null });
    expect(w.desktop.order.slice(-2)).toEqual(['ack a7', 'sign-out']);
    expect(w.desktop.signedOut).toEqual(['This workstation was signed out remotely by an administrator.']);
    w.agent.stop();
  });

  it('quarantines with the default reason, and reports a failing action as failed', async () => {
    const w = world();
    await w.agent.start();
    await settle();
    w.server.failing.add('/api/devices/policy');
    w.server.actions = [
      { id: 'q', type: 'quarantine_device' },
      { id: 'r', type: 'refresh_policy' },
    ];
    await settle(5000);
    expect(w.desktop.quarantine).toEqual({ active: true, reason: 'This workstation was quarantined remotely by an administrator.' });
    expect(w.acks.at(-1)).toEqual({ actionId: 'r', status: 'failed', message: 'device policy fetch failed (500)' });
    expect(w.audit.find((e) => e.type === 'device_remote_action_failed')!.details).toEqual({ actionId: 'r', actionType: 'refresh_policy', error: 'device policy fetch failed (500)' });
    w.agent.stop();
  });

  it('keeps running its loops when enrolment fails, and stops them all at sign-out', async () => {
    const w = world();
    w.server.failing.add('/api/devices/enroll');
    await w.agent.start();
    await settle(15000);
    expect(w.count('/api/devices/heartbeat')).toBe(1);
    w.agent.stop();
    expect(w.desktop.managed).toBeNull();
    const seen = w.calls.length;
    await settle(120000);
    expect(w.calls.length).toBe(seen);
  });

  it('sends session and window changes at once, and nothing when neither changed', async () => {
    const w = world();
    await w.agent.start();
    await settle();
    const before = w.audit.length;
    w.agent.observe();
    await settle();
    expect(w.audit.length).toBe(before);
    w.desktop.connection = 'taken-over';
    w.desktop.win = { openWindowCount: 0, activeWindowId: null };
    w.agent.observe();
    await settle();
    expect(w.audit.slice(before)).toEqual([
      expect.objectContaining({ type: 'device_session_state_changed', details: { connectionState: 'taken-over' } }),
      expect.objectContaining({ type: 'device_window_snapshot_changed', details: { openWindowCount: 0, activeWindowId: null } }),
    ]);
    w.agent.stop();
  });
});
