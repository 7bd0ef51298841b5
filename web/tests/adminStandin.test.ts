// The stand-in's administration routes: the user directory, sessions, the
// organisation structure, scoped policies, app requests and the recovery
// export, driven over HTTP as the Admin Console drives them.
import { createHash } from 'node:crypto';
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { startWorkspaceProcess, workspaceClient, type Workspace, type WorkspaceProcess } from '../e2e/workspace';

let proc: WorkspaceProcess;
let ws: Workspace;
let admin: string;

beforeAll(async () => {
  proc = await startWorkspaceProcess();
  ws = workspaceClient(proc.origin);
});
afterAll(async () => {
  await proc?.stop();
});
beforeEach(async () => {
  await ws.reset();
  admin = (await login('admin', 'admin-password-1')).token;
});

async function call(method: string, path: string, token: string | null, body?: unknown, headers: Record<string, string> = {}) {
  const h: Record<string, string> = { ...headers };
  if (token) h.authorization = `Bearer ${token}`;
  if (body !== undefined) h['content-type'] = 'application/json';
  const res = await fetch(`${proc.origin}${path}`, { method, headers: h, body: body === undefined ? null : JSON.stringify(body) });
  const text = await res.text();
  return { status: res.status, body: text ? JSON.parse(text) : null };
}
const login = async (username: string, password: string) => (await call('POST', '/api/auth/login', null, { username, password })).body;
const sha = (s: string) => createHash('sha256').update(s).digest('hex');

describe('user directory', () => {
  it('creates, edits, disables and permanently deletes an account', async () => {
    const created = await call('POST', '/api/users', admin, {
      username: 'grace', email: 'grace@example.org', displayName: 'Grace', roles: ['dept-admins'],
      storageConfig: { nextcloudEnabled: true, nextcloudQuota: '5 GB' }, password: 'grace-password-1',
    });
    expect(created.status).toBe(201);
    const id = created.body.user.id;
    const grace = (await login('grace', 'grace-password-1')).token;
    expect(grace).toBeTruthy();
    expect((await call('GET', '/api/users', grace)).status).toBe(403);

    expect((await call('PUT', `/api/users/${id}`, admin, { displayName: 'Grace H.' })).body.user.displayName).toBe('Grace H.');
    expect((await call('POST', `/api/users/${id}/disable`, admin)).body.user.enabled).toBe(false);
    // Disabling ends the account's sessions.
    expect((await call('GET', '/api/auth/me', grace)).status).toBe(401);
    expect((await call('POST', '/api/auth/login', null, { username: 'grace', password: 'grace-password-1' })).status).toBe(403);
    expect((await call('POST', `/api/users/${id}/enable`, admin)).body.user.enabled).toBe(true);

    expect((await call('DELETE', `/api/users/${id}`, admin)).status).toBe(400);
    expect((await call('DELETE', `/api/users/${id}`, admin, undefined, { 'x-delete-mode': 'permanent' })).status).toBe(204);
    const names = (await call('GET', '/api/users', admin)).body.users.map((u: { username: string }) => u.username);
    expect(names).toEqual(['admin', 'ada']);
  });

  it.each([
    [{ username: 'x' }, 400],
    [{ username: 'ada', password: 'long-enough-pass' }, 409],
    [{ username: 'newbie' }, 400],
    [{ username: 'newbie', password: 'short' }, 400],
    [{ username: 'newbie', invite: { email: 'n@example.org' } }, 201],
  ])('create %j → %i', async (body, status) => {
    expect((await call('POST', '/api/users', admin, body)).status).toBe(status);
  });

  it('answers 501 for invitations and aliases where the deployment has none', async () => {
    expect((await call('POST', '/api/users/u-ada/invite', admin, { email: 'ada@example.org' })).status).toBe(202);
    expect((await call('POST', '/api/users/u-ada/aliases', admin, { alias: 'countess@example.org' })).body.aliases).toEqual(['countess@example.org']);
    await ws.reset({ directory: { invitesEnabled: false, aliasesEnabled: false } });
    admin = (await login('admin', 'admin-password-1')).token;
    expect((await call('POST', '/api/users/u-ada/invite', admin, { email: 'ada@example.org' })).status).toBe(501);
    expect((await call('GET', '/api/users/u-ada/aliases', admin)).status).toBe(501);
  });
});

describe('sessions', () => {
  it('lists sessions without their tokens and revokes one and all of a user', async () => {
    const a1 = (await login('ada', 'ada-password-12')).token;
    const a2 = (await login('ada', 'ada-password-12')).token;
    const list = (await call('GET', '/api/auth/sessions', admin)).body.sessions;
    expect(list.filter((s: { username: string }) => s.username === 'ada')).toHaveLength(2);
    expect(JSON.stringify(list)).not.toContain(a1);
    const one = list.find((s: { username: string }) => s.username === 'ada').id;
    expect((await call('DELETE', `/api/auth/sessions/${one}`, admin)).status).toBe(204);
    expect((await call('DELETE', `/api/auth/sessions/${one}`, admin)).status).toBe(404);
    expect((await call('DELETE', '/api/auth/sessions/user/ada', admin)).body.revoked).toBe(1);
    expect([(await call('GET', '/api/auth/me', a1)).status, (await call('GET', '/api/auth/me', a2)).status]).toEqual([401, 401]);
    expect((await call('GET', '/api/auth/audit?limit=1', admin)).body.events.map((e: { type: string }) => e.type)).toEqual(['sessions_revoked']);
  });
});

describe('fleet administration', () => {
  async function enrol() {
    const ada = (await login('ada', 'ada-password-12')).token;
    await call('POST', '/api/devices/enroll', ada, { deviceId: 'dev-1', runtime: 'native-shell', platform: 'linux', hostname: 'box', appVersion: '0.0.0' });
    return ada;
  }

  it('keeps structure, placement and scoped policies', async () => {
    await enrol();
    expect((await call('POST', '/api/devices/organizations', admin, { organizationId: 'acme' })).status).toBe(201);
    expect((await call('POST', '/api/devices/organizations', admin, { organizationId: 'a' })).status).toBe(400);
    expect((await call('POST', '/api/devices/sites', admin, { siteId: 'berlin', organizationId: 'acme' })).body.site).toEqual({ siteId: 'berlin', organizationId: 'acme' });
    expect((await call('POST', '/api/devices/departments', admin, { departmentId: 'ops', siteId: 'berlin' })).body.department.organizationId).toBe('acme');
    expect((await call('GET', '/api/devices/sites?organizationId=acme', admin)).body.sites).toHaveLength(1);
    const placed = await call('POST', '/api/devices/placement/u-ada/dev-1', admin, { organizationId: 'acme', siteId: 'berlin', departmentId: 'ops' });
    expect(placed.body.device).toMatchObject({ organizationId: 'acme', siteId: 'berlin', departmentId: 'ops' });

    const path = '/api/devices/policy/assignments/site/berlin';
    expect((await call('GET', path, admin)).body.assignments).toEqual([]);
    await call('POST', path, admin, { heartbeatIntervalMs: 20000 });
    expect((await call('GET', path, admin)).body.assignments[0].policy).toEqual({ heartbeatIntervalMs: 20000 });
    expect((await call('DELETE', path, admin)).status).toBe(204);
    expect((await call('DELETE', path, admin)).status).toBe(404);
    expect((await call('GET', '/api/devices/policy/assignments/planet/x', admin)).status).toBe(400);
  });

  it('turns a device request into an assignment at the decided scope', async () => {
    const ada = await enrol();
    const req = (await call('POST', '/api/devices/apps/requests', ada, { deviceId: 'dev-1', appId: 'paint' })).body.request;
    expect((await call('GET', '/api/devices/apps/requests/u-ada/dev-1', admin)).body.requests.map((r: { id: string }) => r.id)).toEqual([req.id]);
    const decided = await call('POST', `/api/devices/apps/requests/${req.id}/decision`, admin, { status: 'approved', scopeType: 'user', scopeId: 'u-ada' });
    expect(decided.body.request.status).toBe('approved');
    expect(decided.body.device.appAssignments).toEqual([{ appId: 'paint', state: 'approved', scopeType: 'user', scopeId: 'u-ada' }]);
    const cleared = await call('DELETE', '/api/devices/apps/assignments/user/u-ada/u-ada/dev-1/paint', admin);
    expect(cleared.body.device.appAssignments).toEqual([]);
    expect((await call('DELETE', '/api/devices/apps/assignments/user/u-ada/u-ada/dev-1/paint', admin)).status).toBe(404);
  });

  it('exports recovery data with digests the verifier checks, and refuses a tampered bundle', async () => {
    await enrol();
    const bundle = (await call('GET', '/api/devices/recovery/export', admin)).body;
    expect(bundle.manifest.recordsSha256).toBe(sha(JSON.stringify(bundle.records)));
    const ok = await call('POST', '/api/devices/recovery/import/verify', admin, { bundle });
    expect(ok.body).toMatchObject({ valid: true, summary: { count: 1, matched: 1 }, verification: { signaturePresent: false } });
    const tampered = { ...bundle, records: [{ ...bundle.records[0], deviceId: 'dev-9' }] };
    const bad = await call('POST', '/api/devices/recovery/import/verify', admin, { bundle: tampered });
    expect(bad.status).toBe(422);
    expect(bad.body.errors).toEqual(['records digest does not match the manifest']);
    await ws.reset({ fleet: { recoveryExportEnabled: false } });
    admin = (await login('admin', 'admin-password-1')).token;
    expect((await call('GET', '/api/devices/recovery/export', admin)).status).toBe(404);
  });

  it('refuses fleet routes to a user without a fleet role', async () => {
    const ada = await enrol();
    expect((await call('GET', '/api/devices/organizations', ada)).status).toBe(403);
    expect((await call('GET', '/api/devices/recovery/export', ada)).status).toBe(403);
  });
});

describe('governance', () => {
  it('keeps bundles and their assignments, and drops the assignments of a deleted bundle', async () => {
    const bundle = { id: 'office', name: 'Office', description: 'Docs', appIds: ['sheets', 'mail'] };
    expect((await call('POST', '/api/app-bundles', admin, bundle)).status).toBe(201);
    expect((await call('POST', '/api/app-bundles', admin, bundle)).status).toBe(409);
    expect((await call('POST', '/api/app-bundles', admin, { ...bundle, id: 'x', name: '' })).status).toBe(400);
    expect((await call('PUT', '/api/app-bundles/office', admin, { ...bundle, name: 'Office suite' })).body.bundle.name).toBe('Office suite');
    const a = (await call('POST', '/api/app-bundles/assignments', admin, { bundleId: 'office', subjectType: 'group', subjectId: '/staff' })).body.assignment;
    expect((await call('GET', '/api/app-bundles/assignments', admin)).body.assignments).toEqual([a]);
    expect((await call('POST', '/api/app-bundles/assignments', admin, { bundleId: 'nope', subjectType: 'group', subjectId: '/staff' })).status).toBe(404);
    expect((await call('DELETE', '/api/app-bundles/office', admin)).status).toBe(204);
    expect((await call('GET', '/api/app-bundles/assignments', admin)).body.assignments).toEqual([]);
    expect((await call('GET', '/api/keycloak/groups', admin)).body.groups).toEqual([{ path: '/staff' }, { path: '/staff/engineering' }]);
  });

  it('never answers a provider key, only whether one is stored', async () => {
    const p = { id: 'oa', type: 'openai', providerClass: 'external_public', baseUrl: 'https://api.example.test', apiKey: 'sk-secret-123', enabled: true };
    const registered = await call('POST', '/api/ai/providers/register', admin, p);
    expect(registered.body.provider).toEqual({ id: 'oa', type: 'openai', providerClass: 'external_public', baseUrl: 'https://api.example.test', enabled: true, hasApiKey: true });
    await call('PUT', '/api/ai/providers/oa', admin, { enabled: false });
    const listed = await call('GET', '/api/ai/providers', admin);
    expect(JSON.stringify(listed.body)).not.toContain('sk-secret');
    expect(listed.body.providers[0].enabled).toBe(false);
    expect((await call('POST', '/api/ai/providers/register', admin, { ...p, type: 'mystery' })).status).toBe(400);
    const ada = (await login('ada', 'ada-password-12')).token;
    expect((await call('GET', '/api/ai/providers', ada)).status).toBe(403);
  });

  it('keeps model status, the AI policy and the audit totals', async () => {
    await call('POST', '/api/ai/models/register', admin, { modelId: 'llama3', displayName: 'Llama 3', provider: 'local', providerClass: 'local' });
    expect((await call('PUT', '/api/ai/models/llama3', admin, { status: 'approved' })).body.model.status).toBe('approved');
    expect((await call('PUT', '/api/ai/models/llama3', admin, { status: 'maybe' })).status).toBe(400);
    expect((await call('PUT', '/api/ai/policy', admin, { externalAiEnabled: true })).body.externalAiEnabled).toBe(true);
    await ws.reset({ governance: { aiAudit: [{ userId: 'ada', promptTokens: 10, completionTokens: 5, policyDecision: 'allowed' }, { userId: 'bob', promptTokens: 3, policyDecision: 'denied' }] } });
    admin = (await login('admin', 'admin-password-1')).token;
    expect((await call('GET', '/api/ai/audit', admin)).body.stats).toEqual({ totalRequests: 2, totalTokens: 18, deniedRequests: 1 });
  });

  it('lets every user read the wallpaper policy and only administrators set it', async () => {
    const ada = (await login('ada', 'ada-password-12')).token;
    expect((await call('PUT', '/policy/wallpaper', ada, { mode: 'corporate_enforced' })).status).toBe(403);
    expect((await call('PUT', '/policy/wallpaper', admin, { mode: 'sideways' })).status).toBe(400);
    await call('PUT', '/policy/wallpaper', admin, { mode: 'corporate_enforced', corporateLight: 'ocean', corporateDark: '' });
    expect((await call('GET', '/policy/wallpaper', ada)).body).toEqual({ mode: 'corporate_enforced', corporateLight: 'ocean', corporateDark: null });
  });
});
