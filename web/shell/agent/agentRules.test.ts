import { describe, expect, it } from 'vitest';
import { clampInterval, MAX_INTERVAL_MS, MIN_INTERVAL_MS, normalisePolicy, policySignature } from './policy';
import { appReport, assignmentsOf, blockedBuiltIns, planManagedApps } from './reconcile';
import { parseRecovery, validateRecovery } from './recovery';

const caps = { nativeFsRead: true, nativeNotifications: true, nativeTray: true, nativeAutostart: true, nativeFileDrop: true };

describe('device policy', () => {
  it.each<[string, unknown, unknown]>([
    ['nothing', null, null],
    ['no capabilities', { heartbeatIntervalMs: 1000 }, null],
    ['capabilities that are a list', { shellCapabilities: [] }, null],
    [
      'empty capabilities take the defaults: only an explicit true grants, only an explicit false denies the file drop',
      { shellCapabilities: {} },
      { heartbeatIntervalMs: 15000, policyRefreshIntervalMs: 30000, auditFlushIntervalMs: 30000, officeEditor: 'collabora', shellCapabilities: { nativeFsRead: false, nativeNotifications: false, nativeTray: false, nativeAutostart: false, nativeFileDrop: true } },
    ],
    [
      'truthy non-booleans count as absent',
      { officeEditor: 'OnlyOffice', heartbeatIntervalMs: '60000', shellCapabilities: { nativeAutostart: 'true', nativeFileDrop: 0 } },
      { heartbeatIntervalMs: 15000, policyRefreshIntervalMs: 30000, auditFlushIntervalMs: 30000, officeEditor: 'collabora', shellCapabilities: { nativeFsRead: false, nativeNotifications: false, nativeTray: false, nativeAutostart: false, nativeFileDrop: true } },
    ],
    [
      'a full policy',
      { heartbeatIntervalMs: 60000, policyRefreshIntervalMs: 5000, auditFlushIntervalMs: 1, officeEditor: 'onlyoffice', shellCapabilities: { ...caps, nativeFileDrop: false } },
      { heartbeatIntervalMs: 60000, policyRefreshIntervalMs: 5000, auditFlushIntervalMs: 1, officeEditor: 'onlyoffice', shellCapabilities: { ...caps, nativeFileDrop: false } },
    ],
    ['an infinite interval', { heartbeatIntervalMs: Infinity, shellCapabilities: caps }, expect.objectContaining({ heartbeatIntervalMs: 15000 })],
  ])('%s', (_name, raw, expected) => {
    expect(normalisePolicy(raw)).toEqual(expected);
  });

  it('signs the intervals, the editor and the autostart flag', () => {
    const p = normalisePolicy({ heartbeatIntervalMs: 60000, officeEditor: 'onlyoffice', shellCapabilities: caps })!;
    expect(policySignature(p)).toBe('60000:30000:30000:onlyoffice:true');
    expect(policySignature({ ...p, shellCapabilities: { ...caps, nativeTray: false } })).toBe(policySignature(p));
  });

  it.each([
    [0, MIN_INTERVAL_MS],
    [-5, MIN_INTERVAL_MS],
    [NaN, MIN_INTERVAL_MS],
    [999.6, MIN_INTERVAL_MS],
    [15000, 15000],
    [2 ** 31 - 1, MAX_INTERVAL_MS],
    [2 ** 31, MAX_INTERVAL_MS],
    [Infinity, MIN_INTERVAL_MS],
  ])('clamps %d ms to %d ms', (ms, clamped) => {
    expect(clampInterval(ms)).toBe(clamped);
  });
});

describe('managed apps', () => {
  const registry = [
    { id: 'crm', title: 'CRM', url: 'https://crm.example' },
    { id: 'wiki', title: 'Wiki', url: 'https://wiki.example' },
  ];

  it('reads assignments, ignoring unknown states and malformed entries', () => {
    expect(assignmentsOf({ appAssignments: [{ appId: 'crm', state: 'required' }, { appId: 'x', state: 'pending' }, { state: 'blocked' }, null] })).toEqual([{ appId: 'crm', state: 'required' }]);
    expect(assignmentsOf(null)).toEqual([]);
  });

  it('blocks only built-ins, sorted and once', () => {
    const a = assignmentsOf({ appAssignments: [{ appId: 'terminal', state: 'blocked' }, { appId: 'crm', state: 'blocked' }, { appId: 'chat', state: 'blocked' }, { appId: 'files', state: 'approved' }, { appId: 'chat', state: 'blocked' }] });
    expect(blockedBuiltIns(a)).toEqual(['chat', 'terminal']);
  });

  it.each<[string, { appId: string; state: string }[], string[], string[], string[]]>([
    ['a required app from the registry is installed', [{ appId: 'crm', state: 'required' }], [], ['crm'], []],
    ['an approved app too', [{ appId: 'wiki', state: 'approved' }], [], ['wiki'], []],
    ['an installed one is left alone', [{ appId: 'crm', state: 'required' }], ['crm'], [], []],
    ['a required app missing from the registry is not installed', [{ appId: 'gone', state: 'required' }], [], [], []],
    ['a blocked installed app is removed', [{ appId: 'gone', state: 'blocked' }], ['gone'], [], ['gone']],
    ['a blocked app that is not installed needs nothing', [{ appId: 'crm', state: 'blocked' }], [], [], []],
    ['built-ins are never installed or removed here', [{ appId: 'files', state: 'required' }, { appId: 'chat', state: 'blocked' }], ['chat'], [], []],
  ])('%s', (_name, raw, installed, install, remove) => {
    const plan = planManagedApps(assignmentsOf({ appAssignments: raw }), registry, installed);
    expect(plan.install.map((r) => r.id)).toEqual(install);
    expect(plan.remove).toEqual(remove);
  });

  it('installs a copy of the registry record', () => {
    const plan = planManagedApps([{ appId: 'crm', state: 'required' }], registry, []);
    expect(plan.install[0]).toEqual(registry[0]);
    expect(plan.install[0]).not.toBe(registry[0]);
  });

  it('reports the unblocked built-ins and the installed web apps by id', () => {
    const report = appReport(['terminal', 'chat'], [{ id: 'crm', title: 'CRM' }, { id: 'zz', title: 'Z' }]);
    const ids = report.map((r) => r.appId);
    expect(ids).toEqual([...ids].sort());
    expect(ids).not.toContain('terminal');
    expect(ids).not.toContain('chat');
    expect(report.find((r) => r.appId === 'crm')).toEqual({ appId: 'crm', title: 'CRM', source: 'pwa' });
    expect(report.find((r) => r.appId === 'browser')).toEqual({ appId: 'browser', title: 'Web Browser', source: 'system' });
    expect(report).toHaveLength(16 + 2);
  });
});

describe('recovery telemetry', () => {
  const now = Date.parse('2026-12-18T12:00:00Z');
  const hoursAgo = (h: number) => new Date(now - h * 3600_000).toISOString();
  const healthy = (lastBackupAt: string | null) => parseRecovery({ lastBackupAt, backupStatus: 'healthy', restoreReadiness: 'ready' });

  it.each<[string, ReturnType<typeof parseRecovery>, boolean, boolean, number | null]>([
    ['a backup an hour old', healthy(hoursAgo(1)), true, true, 1],
    ['exactly 48 hours old', healthy(hoursAgo(48)), true, true, 48],
    ['48 hours and a second', healthy(new Date(now - 48 * 3600_000 - 1000).toISOString()), false, false, 48],
    ['49 hours old, status healthy', healthy(hoursAgo(49)), false, false, 49],
    ['never backed up', healthy(null), false, false, null],
    ['an unreadable date', healthy('yesterday'), false, false, null],
    ['fresh but degraded', parseRecovery({ lastBackupAt: hoursAgo(2), backupStatus: 'degraded', restoreReadiness: 'ready' }), true, false, 2],
    ['fresh but not ready', parseRecovery({ lastBackupAt: hoursAgo(2), backupStatus: 'healthy', restoreReadiness: 'unknown' }), true, false, 2],
  ])('%s', (_name, t, fresh, healthyResult, age) => {
    const v = validateRecovery(t, now);
    expect([v.isFresh, v.isHealthy, v.lastBackupAgeHours]).toEqual([fresh, healthyResult, age]);
  });

  it('reads missing telemetry as unknown', () => {
    expect(parseRecovery(undefined)).toEqual({ lastBackupAt: null, backupStatus: 'unknown', restoreReadiness: 'unknown', airgapExportAt: null, airgapImportAt: null });
  });
});
