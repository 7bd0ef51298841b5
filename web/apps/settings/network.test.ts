import { describe, expect, it } from 'vitest';
import { allowedGroups, applyNetwork, checkBaseUrl, sensitiveChanges, type NetworkDraft, type NetworkGroup } from './network';

const STORED: NetworkDraft = {
  serverAuthoritativePermissions: false,
  serverFileWrites: true,
  serverFileReads: false,
  serverAppRegistry: false,
  authGate: true,
  policyBaseUrl: '',
  fileBaseUrl: '',
  appRegistryBaseUrl: '',
  authBaseUrl: 'https://auth.example',
  nextcloudIntegration: false,
  nextcloudBaseUrl: '',
  onlyofficeBaseUrl: '',
  officeEditor: 'collabora',
};

describe('who may change the network settings', () => {
  it.each<[string, { localOwner: boolean; roles: string[] | null }, NetworkGroup[]]>([
    ['no session in a browser or on a server', { localOwner: false, roles: null }, []],
    ['a plain user', { localOwner: false, roles: ['user'] }, []],
    ['an admin', { localOwner: false, roles: ['admin'] }, ['policy', 'registry', 'security']],
    ['a policy admin', { localOwner: false, roles: ['policy_admin'] }, ['policy']],
    ['a registry and security admin', { localOwner: false, roles: ['security_admin', 'app_registry_admin'] }, ['registry', 'security']],
    ['the owner of a local-mode program', { localOwner: true, roles: null }, ['policy', 'registry', 'security']],
  ])('%s', (_name, op, groups) => {
    expect(allowedGroups(op)).toEqual(groups);
  });
});

describe('base addresses', () => {
  it.each([
    ['', null],
    ['https://files.example/api', null],
    ['http://localhost:8080', null],
    ['http://127.0.0.1:9', null],
    ['http://files.example', 'must use https://'],
    ['ftp://files.example', 'must start with https://'],
    ['files.example', 'is not a valid address'],
  ])('%j', (text, error) => {
    const found = checkBaseUrl(text);
    if (error === null) expect(found).toBeNull();
    else expect(found).toContain(error);
  });

  it('names the changed auth, file and policy addresses only in the groups applied', () => {
    const draft = { ...STORED, authBaseUrl: 'https://other.example', fileBaseUrl: 'https://files.example', appRegistryBaseUrl: 'https://reg.example' };
    expect(sensitiveChanges(draft, STORED, ['policy', 'registry', 'security'])).toEqual(['authBaseUrl', 'fileBaseUrl']);
    expect(sensitiveChanges(draft, STORED, ['registry'])).toEqual([]);
    expect(sensitiveChanges({ ...STORED, authBaseUrl: ' https://auth.example ' }, STORED, ['security'])).toEqual([]);
  });
});

describe('applying', () => {
  const run = async (draft: NetworkDraft, groups: NetworkGroup[], sync: () => Promise<void> = async () => undefined) => {
    const stored: [NetworkGroup, object][] = [];
    const outcome = await applyNetwork(draft, groups, { store: (g, v) => void stored.push([g, v]), syncRegistry: sync });
    return { outcome, stored };
  };

  it('refuses without any of the three roles', async () => {
    const { outcome, stored } = await run(STORED, []);
    expect(outcome).toEqual({ ok: false, message: 'Admin/scoped operator role required to apply server migration settings.' });
    expect(stored).toEqual([]);
  });

  it('stores only the groups the user may change, and names them', async () => {
    const { outcome, stored } = await run({ ...STORED, serverFileReads: true, authGate: false }, ['policy', 'security']);
    expect(outcome).toEqual({ ok: true, applied: ['policy', 'security'], message: 'Phase 3 migration settings applied for: policy/file, security/auth.' });
    expect(stored.map(([g]) => g)).toEqual(['policy', 'security']);
    expect(stored[0]![1]).toEqual({ serverAuthoritativePermissions: false, serverFileWrites: true, serverFileReads: true, policyBaseUrl: '', fileBaseUrl: '' });
  });

  it('stores the registry values but reports only the failure when the sync fails', async () => {
    const { outcome, stored } = await run({ ...STORED, serverAppRegistry: true }, ['registry', 'security'], async () => Promise.reject(new Error('status 503')));
    expect(outcome).toEqual({ ok: false, message: 'App registry sync failed: status 503' });
    expect(stored.map(([g]) => g)).toEqual(['registry']);
  });

  it('refuses a plain-http address before storing anything', async () => {
    const { outcome, stored } = await run({ ...STORED, authBaseUrl: 'http://auth.example' }, ['policy', 'security']);
    expect(outcome.ok).toBe(false);
    expect(stored).toEqual([]);
  });
});
