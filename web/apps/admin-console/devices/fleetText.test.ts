import { describe, expect, it } from 'vitest';
import { assignmentMessage, bulkRefreshText, intervalEntry, placeDepartment, placeSite } from './fleetText';

const structure = {
  sites: [
    { siteId: 'site-a1', organizationId: 'org-a' },
    { siteId: 'site-a2', organizationId: 'org-a' },
  ],
  departments: [{ departmentId: 'dept-1', siteId: 'site-a1' }],
};

describe('placement', () => {
  it.each([
    ['org-a', 'site-a2', 'site-a2'],
    ['org-a', 'site-x', 'site-a1'],
    ['org-new', 'site-a1', 'site-new'],
    // No "org-" prefix: nothing to rewrite, so no invented "site-" id.
    ['acme', 'site-a1', ''],
    ['organisation-b', 'site-a1', ''],
  ])('%s with %s → %j', (org, site, placed) => expect(placeSite(structure, org, site)).toBe(placed));
  it('clears a department outside the site', () => {
    expect(placeDepartment(structure, 'site-a1', 'dept-1')).toBe('dept-1');
    expect(placeDepartment(structure, 'site-a2', 'dept-1')).toBe('');
  });
});

describe('messages', () => {
  it.each([
    [1, 1, 'Refresh Policy queued for 1 device.'],
    [3, 3, 'Refresh Policy queued for 3 devices.'],
    [2, 3, 'Refresh Policy queued for 2/3 devices (1 failed).'],
    [0, 0, 'No writable devices match the current filters.'],
  ])('bulk %i/%i', (ok, total, text) => expect(bulkRefreshText(ok, total)).toBe(text));

  it.each([
    [{ scope: 'site', app: 'mail', state: 'approved' }, 'Saved Site approved for mail'],
    [{ scope: 'site', app: 'mail', state: 'none' }, 'Cleared Site assignment for mail'],
    [
      { scope: 'user', app: 'mail', state: 'approved', effective: { state: 'blocked', scopeType: 'device', scopeId: 'u1:d1' } },
      'Saved User approved for mail. Effective state remains blocked from device • u1:d1',
    ],
    [{ scope: 'user', app: 'mail', state: 'approved', effective: { state: 'approved', scopeType: 'user', scopeId: 'u1' } }, 'Saved User approved for mail'],
  ] as const)('%j', (args, text) => expect(assignmentMessage(args)).toBe(text));

  it.each([
    ['', 1000],
    ['0', 1000],
    ['500', 1000],
    ['15000', 15000],
    ['1500.4', 1500],
    ['x', 1000],
  ])('interval %j → %i', (text, ms) => expect(intervalEntry(text)).toBe(ms));
});
