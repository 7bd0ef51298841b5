import { describe, expect, it } from 'vitest';
import { classify, compliance, editorStatus, fleetView, NO_FILTER, policyDrift, recoveryReadiness, type Device } from './classify';

const NOW = Date.parse('2026-06-01T12:00:00Z');
const ago = (ms: number) => new Date(NOW - ms).toISOString();
const H = 3600_000;
const policy = { heartbeatIntervalMs: 15000, policyRefreshIntervalMs: 30000, auditFlushIntervalMs: 30000, officeEditor: 'collabora', shellCapabilities: {} };

function device(over: Partial<Device> = {}): Device {
  return {
    userId: 'u1',
    deviceId: 'd1',
    hostname: 'host-1',
    presence: 'online',
    lastSeenAt: ago(1000),
    lastPolicyFetchAt: ago(1000),
    lastAuditAt: ago(1000),
    health: { recovery: { backupStatus: 'healthy', restoreReadiness: 'ready', lastBackupAt: ago(H) } },
    policy,
    reportedPolicy: policy,
    ...over,
  };
}

describe('compliance', () => {
  it.each([
    ['current', {}, 'compliant', 'Healthy'],
    ['no health', { health: null }, 'non_compliant', 'No heartbeat'],
    ['offline', { presence: 'offline' }, 'non_compliant', 'Offline'],
    ['stale presence', { presence: 'stale' }, 'degraded', 'Needs attention'],
    // 15 s heartbeat: the floor of 45 s decides, not 3 × 15 s.
    ['silent 45 s', { lastSeenAt: ago(45000) }, 'compliant', 'Healthy'],
    ['silent 45.001 s', { lastSeenAt: ago(45001) }, 'degraded', 'Needs attention'],
    ['60 s heartbeat, silent 170 s', { lastSeenAt: ago(170000), policy: { ...policy, heartbeatIntervalMs: 60000 }, reportedPolicy: { ...policy, heartbeatIntervalMs: 60000 } }, 'compliant', 'Healthy'],
    ['policy fetch 90 s', { lastPolicyFetchAt: ago(90000) }, 'compliant', 'Healthy'],
    ['policy fetch 91 s', { lastPolicyFetchAt: ago(91000) }, 'degraded', 'Needs attention'],
    ['never fetched', { lastPolicyFetchAt: null }, 'degraded', 'Needs attention'],
    ['never audited', { lastAuditAt: undefined }, 'degraded', 'Needs attention'],
    ['no reported policy', { reportedPolicy: null }, 'degraded', 'Policy drift'],
    ['drift and stale', { presence: 'stale', reportedPolicy: { ...policy, officeEditor: 'onlyoffice' } }, 'degraded', 'Policy drift'],
  ] as const)('%s', (_, over, status, label) => {
    const v = compliance(device(over as Partial<Device>), NOW);
    expect([v.status, v.label]).toEqual([status, label]);
  });

  it('uses the agent defaults when no policy is assigned', () => {
    // Nothing assigned: the agent runs 15 s / 30 s / 30 s, so 45 s and 90 s floors apply.
    const bare = { policy: null, reportedPolicy: { shellCapabilities: {} } };
    expect(compliance(device({ ...bare, lastSeenAt: ago(44000), lastAuditAt: ago(89000) }), NOW).status).toBe('compliant');
    expect(compliance(device({ ...bare, lastSeenAt: ago(46000) }), NOW).status).toBe('degraded');
  });
});

describe('policy drift', () => {
  it.each([
    ['same', policy, []],
    ['none reported', null, ['No reported policy from client']],
    ['two fields, in field order', { ...policy, officeEditor: 'onlyoffice', heartbeatIntervalMs: 20000 }, [
      'heartbeatIntervalMs: assigned 15000, reported 20000',
      'officeEditor: assigned collabora, reported onlyoffice',
    ]],
    // An absent file drop is allowed; an absent autostart is off: neither differs from the defaults.
    ['absent switches', { ...policy, shellCapabilities: undefined }, []],
    ['file drop off', { ...policy, shellCapabilities: { nativeFileDrop: false } }, ['nativeFileDrop: assigned true, reported false']],
    ['tray on', { ...policy, shellCapabilities: { nativeTray: true } }, ['nativeTray: assigned false, reported true']],
  ] as const)('%s', (_, reported, lines) => {
    expect(policyDrift(device({ reportedPolicy: reported as Device['reportedPolicy'] & object }))).toEqual(lines);
  });
});

describe('recovery readiness', () => {
  const rec = (r: object | null) => device({ health: r === null ? {} : { recovery: r } });
  const ok = { backupStatus: 'healthy', restoreReadiness: 'ready', lastBackupAt: ago(H) };
  it.each([
    ['healthy', ok, 'healthy', 'Backup, restore readiness, and air-gap telemetry are current.'],
    ['no telemetry', null, 'critical', 'No recovery telemetry'],
    ['backup critical', { ...ok, backupStatus: 'critical' }, 'critical', 'Backup pipeline reports a critical state.'],
    ['backup unknown', { ...ok, backupStatus: 'unknown' }, 'warning', 'Backup pipeline requires attention or is not yet configured.'],
    ['restore not ready', { ...ok, restoreReadiness: 'not_ready' }, 'critical', 'Restore readiness is not ready.'],
    ['restore unknown', { ...ok, restoreReadiness: 'unknown' }, 'warning', 'Restore readiness has not been confirmed.'],
    ['48 h old', { ...ok, lastBackupAt: ago(48 * H) }, 'healthy', 'Backup, restore readiness, and air-gap telemetry are current.'],
    ['48 h + 1 s', { ...ok, lastBackupAt: ago(48 * H + 1000) }, 'warning', 'Last backup is older than 48 hours.'],
    ['7 days + 1 s', { ...ok, lastBackupAt: ago(168 * H + 1000) }, 'critical', 'Last backup is older than 7 days.'],
    ['no timestamp', { ...ok, lastBackupAt: null }, 'warning', 'No backup timestamp has been reported.'],
    // The first critical wins over an earlier warning.
    ['unknown backup, 8 days', { ...ok, backupStatus: 'unknown', lastBackupAt: ago(192 * H) }, 'critical', 'Last backup is older than 7 days.'],
  ] as const)('%s', (_, r, status, detail) => {
    const v = recoveryReadiness(rec(r), NOW);
    expect([v.status, v.detail]).toEqual([status, detail]);
  });
});

describe('editor status', () => {
  it.each([
    [policy, null, 'pending', 'Awaiting client policy report'],
    [policy, { ...policy, officeEditor: 'onlyoffice' }, 'warning', 'Editor policy drift'],
    [{ ...policy, officeEditor: 'onlyoffice' }, { ...policy, officeEditor: 'onlyoffice' }, 'ready', 'ONLYOFFICE active'],
    [null, { shellCapabilities: {} }, 'ready', 'Collabora active'],
  ] as const)('%j / %j', (assigned, reported, status, label) => {
    const v = editorStatus(device({ policy: assigned, reportedPolicy: reported }));
    expect([v.status, v.label]).toEqual([status, label]);
  });
});

describe('fleet list filter and sort', () => {
  const fleet = [
    device({ deviceId: 'ok-old', hostname: 'b', lastSeenAt: ago(5000) }),
    device({ deviceId: 'ok-new', hostname: 'c', lastSeenAt: ago(2000) }),
    device({ deviceId: 'ok-tie', hostname: 'a', lastSeenAt: ago(2000) }),
    device({ deviceId: 'offline', presence: 'offline', organizationId: 'org-north' }),
    device({ deviceId: 'no-rec', health: {}, platform: 'Linux' }),
    device({ deviceId: 'drift', reportedPolicy: { ...policy, officeEditor: 'onlyoffice' } }),
    device({ deviceId: 'pending', reportedPolicy: null }),
  ].map((d) => classify(d, NOW));
  const ids = (f = NO_FILTER, s: Parameters<typeof fleetView>[2] = 'severity') => fleetView(fleet, f, s).map((c) => c.device.deviceId);

  it('puts recovery first, then compliance, then editor, then the newest, then the name', () => {
    expect(ids()).toEqual(['no-rec', 'offline', 'drift', 'pending', 'ok-tie', 'ok-new', 'ok-old']);
  });
  it.each([
    [{ text: 'NORTH' }, ['offline']],
    [{ text: 'linux' }, ['no-rec']],
    [{ editor: 'drift' }, ['drift']],
    [{ editor: 'pending' }, ['pending']],
    [{ editor: 'onlyoffice' }, []],
    [{ recovery: 'critical' }, ['no-rec']],
    [{ compliance: 'degraded' }, ['drift', 'pending']],
  ] as const)('filter %j', (f, expected) => {
    expect(ids({ ...NO_FILTER, ...f })).toEqual(expected);
  });
  it('sorts by name and by last seen', () => {
    expect(ids(NO_FILTER, 'name_asc').slice(0, 3)).toEqual(['ok-tie', 'ok-old', 'ok-new']);
    expect(ids(NO_FILTER, 'last_seen_desc').slice(-1)).toEqual(['ok-old']);
  });
});
