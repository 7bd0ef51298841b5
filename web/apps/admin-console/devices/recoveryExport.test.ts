import { createHash } from 'node:crypto';
import { describe, expect, it, vi } from 'vitest';
import type { Device } from './classify';
import { buildRecoveryExport, importMessage, recoverySummary } from './recoveryExport';
import { sha256Hex, sha256HexSync } from './sha256';

const NOW = Date.parse('2026-06-01T12:00:00Z');
const H = 3600_000;
const ago = (ms: number) => new Date(NOW - ms).toISOString();
const nodeSha = (s: string) => createHash('sha256').update(s, 'utf8').digest('hex');

const devices: Device[] = [
  { userId: 'u1', deviceId: 'd1', organizationId: 'org-a', siteId: 's1', platform: 'linux', health: { recovery: { backupStatus: 'healthy', restoreReadiness: 'ready', lastBackupAt: ago(H) } } },
  { userId: 'u2', deviceId: 'd2', organizationId: 'org-a', siteId: 's2', health: {} },
  { userId: 'u3', deviceId: 'd3', organizationId: 'acme', siteId: 's3', health: { recovery: { backupStatus: 'warning', restoreReadiness: 'ready', lastBackupAt: ago(H) } } },
];

describe('sha256', () => {
  it.each(['', 'abc', 'ü€😀', 'x'.repeat(55), 'x'.repeat(56), 'x'.repeat(64), 'x'.repeat(1000)])('matches an independent digest of %j', async (s) => {
    expect(sha256HexSync(s)).toBe(nodeSha(s));
    expect(await sha256Hex(s)).toBe(nodeSha(s));
  });

  it('still gives SHA-256 when the page has no Web Crypto', async () => {
    vi.stubGlobal('crypto', undefined);
    try {
      expect(await sha256Hex('abc')).toBe(nodeSha('abc'));
    } finally {
      vi.unstubAllGlobals();
    }
  });
});

describe('the fallback export', () => {
  it('carries digests anyone can recompute from the file', async () => {
    const bundle = await buildRecoveryExport(devices, { organizationId: 'org-a', siteId: null }, NOW);
    const text = JSON.stringify(bundle, null, 2);
    const read = JSON.parse(text);
    expect(Object.keys(read)).toEqual(['exportedAt', 'filter', 'summary', 'records', 'manifest']);
    expect(read.records.map((r: { deviceId: string }) => r.deviceId)).toEqual(['d1', 'd2']);
    expect(read.summary).toEqual({ deviceCount: 2, healthy: 1, warning: 0, critical: 1 });
    expect(read.manifest.version).toBe('recovery-export/v1');
    expect(read.manifest.algorithm).toBe('sha256');
    expect(read.manifest.recordsSha256).toBe(nodeSha(JSON.stringify(read.records)));
    expect(read.manifest.bundleSha256).toBe(
      nodeSha(JSON.stringify({ exportedAt: read.exportedAt, filter: read.filter, recordsSha256: read.manifest.recordsSha256 })),
    );
    expect(Object.keys(read.records[0])).toEqual([
      'userId', 'deviceId', 'organizationId', 'siteId', 'platform', 'runtime', 'appVersion', 'presence',
      'effectiveConnectionState', 'enrolledAt', 'lastSeenAt', 'recovery', 'recoverySummary',
    ]);
  });

  it('filters by an organisation id without the usual prefix', async () => {
    const bundle = await buildRecoveryExport(devices, { organizationId: 'acme', siteId: null }, NOW);
    expect(bundle.records.map((r) => r.deviceId)).toEqual(['d3']);
    expect(bundle.summary.warning).toBe(1);
  });

  it.each([
    [undefined, 'critical', 'No recovery telemetry reported'],
    [{ backupStatus: 'healthy', restoreReadiness: 'ready', lastBackupAt: ago(H) }, 'healthy', 'Recovery telemetry is healthy'],
    [{ backupStatus: 'healthy', restoreReadiness: 'ready', lastBackupAt: null }, 'warning', 'No backup timestamp has been reported.'],
    [{ backupStatus: 'healthy', restoreReadiness: 'ready', lastBackupAt: ago(49 * H) }, 'warning', 'Last backup is older than 48 hours.'],
    [{ backupStatus: 'unknown', restoreReadiness: 'ready', lastBackupAt: ago(8 * 24 * H) }, 'critical', 'Last backup is older than 7 days.'],
    [{ backupStatus: 'healthy', restoreReadiness: 'unknown', lastBackupAt: ago(H) }, 'warning', 'Restore readiness has not been confirmed.'],
  ] as const)('summary of %j', (recovery, status, detail) => {
    expect(recoverySummary({ userId: 'u', deviceId: 'd', health: recovery ? { recovery } : {} }, NOW)).toEqual({ status, detail });
  });
});

describe('import verification message', () => {
  it.each([
    [{ valid: true, summary: { matched: 2, count: 3 }, verification: { signaturePresent: true, signatureValid: true } }, 'Recovery import verified (2/3 matched, signed).'],
    [{ valid: true, summary: { matched: 3, count: 3 }, verification: { signatureRequired: true, signaturePresent: false } }, 'Recovery import verified (3/3 matched, unsigned/invalid-signature).'],
    [{ valid: true, summary: { matched: 1, count: 1 }, verification: {} }, 'Recovery import verified (1/1 matched, unsigned).'],
    [{ valid: false, errors: ['records digest mismatch', 'unknown device u9/d9'] }, 'Recovery import invalid: records digest mismatch; unknown device u9/d9'],
    [{ valid: false, error: 'bundle is not JSON' }, 'Recovery import invalid: bundle is not JSON'],
  ])('%j', (answer, text) => expect(importMessage(answer)).toBe(text));
});
