import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakePage, type FakePage } from '../testing/memoryStorage';
import { DEFAULT_GRANTS, GRANTABLE_CAPABILITIES } from './capabilities';
import { AUDIT_LIMIT, compareImport, exportHash, prependAudit, readAudit, readGrantTable, validateImport, type AuditRecord } from './grants';

const TABLE_KEY = 'orlinde-workspace-sdk-permissions';
const AUDIT_KEY = 'orlinde-workspace-sdk-permissions-audit';
const SWITCH_KEY = 'orlinde-workspace-feature-server-authoritative-permissions';

const defaultsOf = (appId: string) => DEFAULT_GRANTS.find((e) => e.appId === appId)!.capabilities;

describe('reading the grant table', () => {
  it.each([
    ['missing', null],
    ['unreadable', '{oops'],
    ['empty', '[]'],
    ['not a list', '{"appId":"files"}'],
  ])('%s gives the defaults', (_, raw) => {
    expect(readGrantTable(raw)).toEqual(DEFAULT_GRANTS);
  });

  it('keeps what it can, and every default app it does not mention keeps its defaults', () => {
    const table = readGrantTable(
      JSON.stringify([
        { appId: 'files', capabilities: ['fs.read', 'ai.admin', 'teleport'] },
        { appId: 42, capabilities: ['fs.read'] },
        'x',
        { appId: 'wiki', capabilities: 'fs.read' },
        { appId: 'sheets', capabilities: [] },
      ]),
    );
    expect(table.find((e) => e.appId === 'files')!.capabilities).toEqual(['fs.read']);
    expect(table.find((e) => e.appId === 'wiki')!.capabilities).toEqual([]);
    // An emptied entry is a deliberate removal, not a gap to fill.
    expect(table.find((e) => e.appId === 'sheets')!.capabilities).toEqual([]);
    expect(table.find((e) => e.appId === 'mail')!.capabilities).toEqual(defaultsOf('mail'));
    expect(table.map((e) => e.appId)).toHaveLength(DEFAULT_GRANTS.length + 1);
  });
});

/** Written apart from the module: BigInt arithmetic over the code units. */
function referenceFnv(text: string): string {
  let h = 0x811c9dc5n;
  for (const unit of Array.from({ length: text.length }, (_, i) => text.charCodeAt(i))) {
    h ^= BigInt(unit);
    h = (h * 0x01000193n) % 0x100000000n;
  }
  return h.toString(16).padStart(8, '0');
}

describe('export hash', () => {
  it.each([
    ['the defaults', DEFAULT_GRANTS],
    ['no entries', []],
    ['unsorted input and non-ASCII ids', [{ appId: 'zürich-☃', capabilities: ['windows.open', 'fs.read'] }, { appId: 'alpha', capabilities: ['ipc.send'] }]],
  ] as const)('matches an independent FNV-1a for %s', (_, entries) => {
    const normal = [...entries]
      .map((e) => ({ appId: e.appId, capabilities: [...e.capabilities].sort() }))
      .sort((a, b) => (a.appId < b.appId ? -1 : a.appId > b.appId ? 1 : 0));
    const hash = exportHash(entries as never);
    expect(hash).toMatch(/^[0-9a-f]{8}$/);
    expect(hash).toBe(referenceFnv(JSON.stringify(normal)));
  });

  it('does not depend on the order of entries or capabilities', () => {
    const a = exportHash([{ appId: 'b', capabilities: ['fs.write', 'fs.read'] }, { appId: 'a', capabilities: [] }]);
    const b = exportHash([{ appId: 'a', capabilities: [] }, { appId: 'b', capabilities: ['fs.read', 'fs.write'] }]);
    expect(a).toBe(b);
  });
});

describe('import validation', () => {
  it.each([
    ['not JSON', '{', ['Invalid JSON payload.']],
    ['a string', '"x"', ['Payload must be a JSON object or array.']],
    ['null', 'null', ['Payload must be a JSON object or array.']],
    ['another schema', '{"schemaVersion":"2.0","entries":[]}', ['Unsupported schemaVersion. Expected "1.0".']],
    ['entries not a list', '{"entries":{}}', ['Policy entries must be an array.']],
    ['an object without entries', '{"hash":"x"}', ['Policy entries must be an array.']],
    ['a non-object entry', '[1]', ['Each entry must be an object.']],
    ['a blank app id', '[{"appId":"  ","capabilities":[]}]', ['Each entry requires a non-empty appId.']],
    ['no capability list', '[{"appId":"wiki"}]', ['Entry "wiki" requires capabilities array.']],
    ['the admin capability', '[{"appId":"wiki","capabilities":["ai.admin"]}]', ['Entry "wiki" contains unknown capabilities.']],
    ['several faults', '[1,2,{"appId":"a"},{"appId":"b","capabilities":["x"]}]', ['Each entry must be an object.', 'Entry "a" requires capabilities array.', 'Entry "b" contains unknown capabilities.']],
  ])('%s', (_, text, errors) => {
    expect(validateImport(text)).toEqual({ valid: false, errors });
  });

  it('accepts a bare list or an export, removing duplicates', () => {
    const text = JSON.stringify({ schemaVersion: '1.0', entries: [{ appId: 'b', capabilities: ['fs.write', 'fs.read', 'fs.read'] }, { appId: 'a', capabilities: [] }, { appId: 'b', capabilities: ['ipc.send'] }] });
    expect(validateImport(text)).toEqual({
      valid: true,
      entries: [{ appId: 'a', capabilities: [] }, { appId: 'b', capabilities: ['fs.read', 'fs.write', 'ipc.send'] }],
    });
  });

  it('counts additions, removals and unchanged pairs over both tables', () => {
    const current = [{ appId: 'a', capabilities: ['fs.read', 'fs.write'] }, { appId: 'gone', capabilities: ['ipc.send'] }] as const;
    const incoming = [{ appId: 'a', capabilities: ['fs.read', 'ai.chat'] }, { appId: 'new', capabilities: ['ipc.receive'] }] as const;
    expect(compareImport(current as never, incoming as never)).toEqual({ additions: 2, removals: 2, unchanged: 1 });
  });
});

describe('audit log', () => {
  const record = (n: number): AuditRecord => ({ id: `audit-${n}`, appId: 'a', capability: 'fs.read', allowed: true, actor: 'x', changedAt: new Date(n).toISOString() });

  it('keeps 500 records, newest first, dropping the oldest', () => {
    let log: AuditRecord[] = [];
    for (let i = 1; i <= AUDIT_LIMIT; i++) log = prependAudit(log, [record(i)]);
    log = prependAudit(log, [record(501)]);
    expect(log).toHaveLength(500);
    expect(log[0]!.id).toBe('audit-501');
    expect(log.at(-1)!.id).toBe('audit-2');
  });

  it('drops records of the wrong shape on reading', () => {
    const stored = [record(1), { ...record(2), capability: 'teleport' }, { ...record(3), allowed: 'yes' }, 7];
    expect(readAudit(JSON.stringify(stored))).toEqual([record(1)]);
    expect(readAudit('nope')).toEqual([]);
  });
});

describe('the registry', () => {
  let page: FakePage;
  beforeEach(() => {
    vi.resetModules();
    page = installFakePage();
  });
  afterEach(() => {
    vi.unstubAllGlobals();
    vi.restoreAllMocks();
  });

  it('refuses with the denial text; installed web apps hold nothing', async () => {
    const { check, checkLocal } = await import('./permissions');
    await expect(check('files', 'fs.write')).resolves.toBeUndefined();
    await expect(check('wiki', 'fs.read')).rejects.toThrow('Permission denied: "wiki" lacks capability "fs.read"');
    expect(() => checkLocal('photos', 'fs.write')).toThrow('Permission denied: "photos" lacks capability "fs.write"');
  });

  it('audits each changed pair once per change, and re-applying an export changes nothing', async () => {
    const reg = await import('./permissions');
    page.storage.setItem(TABLE_KEY, JSON.stringify([{ appId: 'files', capabilities: ['fs.read'] }]));
    reg.setGrant('wiki', 'ipc.send', true);
    reg.setGrant('files', 'fs.read', false);
    reg.setGrant('files', 'fs.read', false);
    const audit = reg.listAudit();
    expect(audit.map((r) => [r.appId, r.capability, r.allowed, r.actor])).toEqual([
      ['files', 'fs.read', false, 'settings-ui'],
      ['wiki', 'ipc.send', true, 'settings-ui'],
    ]);
    expect(audit[0]!.id).toMatch(/^audit-[0-9a-f-]{36}$/);
    // Withdrawn stays withdrawn after a reload.
    await expect(reg.check('files', 'fs.read')).rejects.toThrow('lacks capability');

    const exported = reg.exportPolicy();
    expect(exported.schemaVersion).toBe('1.0');
    expect(exported.entries.map((e) => e.appId)).toEqual([...exported.entries.map((e) => e.appId)].sort());
    const text = JSON.stringify(exported);
    expect(reg.previewImport(text)).toMatchObject({ valid: true, comparison: { additions: 0, removals: 0 } });
    expect(reg.applyImport(text)).toBe(0);
    expect(reg.listAudit()).toHaveLength(2);
  });

  it('applies an import: absent apps lose everything, and reset brings the defaults back', async () => {
    const reg = await import('./permissions');
    reg.applyImport(JSON.stringify([{ appId: 'wiki', capabilities: ['fs.read'] }]));
    expect(reg.hasCapability('wiki', 'fs.read')).toBe(true);
    expect(reg.hasCapability('files', 'fs.read')).toBe(false);
    expect(reg.listAudit().every((r) => r.actor === 'settings-ui-import')).toBe(true);
    expect(() => reg.applyImport('[{"appId":"x"},{"appId":"y","capabilities":["ai.admin"]}]')).toThrow(
      'Entry "x" requires capabilities array. Entry "y" contains unknown capabilities.',
    );
    const changed = reg.resetToDefaults();
    expect(changed).toBeGreaterThan(0);
    expect(reg.hasCapability('files', 'fs.read')).toBe(true);
    expect(reg.hasCapability('wiki', 'fs.read')).toBe(false);
    expect(reg.listAudit()[0]!.actor).toBe('settings-ui-reset');
    reg.clearAudit();
    expect(page.storage.getItem(AUDIT_KEY)).toBeNull();
  });

  it('offers what a later version added to an app once, over a saved table, and never over the user', async () => {
    page.storage.setItem(
      TABLE_KEY,
      JSON.stringify([
        { appId: 'mail', capabilities: ['ai.chat'] },
        { appId: 'screenshots', capabilities: [] },
        { appId: 'files', capabilities: ['fs.read'] },
      ]),
    );
    const reg = await import('./permissions');
    expect(reg.hasCapability('mail', 'fs.read')).toBe(true);
    // An emptied entry was the user's removal.
    expect(reg.hasCapability('screenshots', 'fs.write')).toBe(false);
    expect(reg.listAudit().map((r) => [r.appId, r.capability, r.allowed, r.actor])).toEqual([
      ['mail', 'fs.read', true, 'desktop-update'],
      ['mail', 'fs.write', true, 'desktop-update'],
    ]);
    // Offered once: withdrawn afterwards, it stays withdrawn.
    reg.setGrant('mail', 'fs.read', false);
    vi.resetModules();
    const again = await import('./permissions');
    expect(again.hasCapability('mail', 'fs.read')).toBe(false);
    expect(again.listAudit()).toHaveLength(3);
  });

  it('does not offer a later default the audit shows the user withdrew', async () => {
    page.storage.setItem(TABLE_KEY, JSON.stringify([{ appId: 'screenshots', capabilities: ['windows.open'] }]));
    const withdrawn: AuditRecord = { id: 'audit-1', appId: 'screenshots', capability: 'fs.write', allowed: false, actor: 'settings-ui', changedAt: '2026-12-01T00:00:00.000Z' };
    page.storage.setItem(AUDIT_KEY, JSON.stringify([withdrawn]));
    const reg = await import('./permissions');
    expect(reg.hasCapability('screenshots', 'fs.read')).toBe(true);
    expect(reg.hasCapability('screenshots', 'fs.write')).toBe(false);
    expect(reg.hasCapability('screenshots', 'windows.open')).toBe(true);
  });

  it('lists every grantable capability, not the admin one', async () => {
    const reg = await import('./permissions');
    expect(reg.listCapabilities()).toContain('ai.admin');
    expect(GRANTABLE_CAPABILITIES).not.toContain('ai.admin');
    expect(reg.describeCapability('windows.manage')).toBe('Focus/minimize/maximize/close windows');
    expect(reg.describeCapability('nope')).toBeUndefined();
  });

  describe('server-authoritative', () => {
    const answer = (status: number, body: string) => vi.fn(async () => new Response(body, { status }));

    it.each([
      ['a 401 without errors falls back to the local table', answer(401, ''), 'wiki', null, 'Permission denied: "wiki" lacks capability "fs.read"'],
      ['a 401 lets a locally granted app through', answer(401, '{}'), 'files', null, null],
      ['other failures name the errors', answer(503, '{"errors":["authority","down"]}'), 'files', null, 'permission authority evaluate failed: authority down'],
      ['a 500 without errors names the status', answer(500, ''), 'files', null, 'permission authority evaluate failed: status 500'],
      ['a body that is not JSON', answer(200, '<html>'), 'files', null, 'permission authority returned non-json response'],
      ['an incomplete answer', answer(200, '{"allowed":true}'), 'files', null, 'permission authority evaluate returned invalid response'],
      ['a refusal', answer(200, JSON.stringify({ appId: 'files', capability: 'fs.read', actor: 'bot', evaluatedAt: 'now', source: 'opa', allowed: false })), 'files', 'bot', 'Permission denied: "files" lacks capability "fs.read"'],
      ['a permission the table lacks', answer(200, JSON.stringify({ appId: 'wiki', capability: 'fs.read', actor: 'wiki', evaluatedAt: 'now', source: 'opa', allowed: true, requestId: 'r1' })), 'wiki', null, null],
    ])('%s', async (_, fetchMock, appId, actor, failure) => {
      vi.stubGlobal('fetch', fetchMock);
      page.storage.setItem(SWITCH_KEY, 'true');
      const reg = await import('./permissions');
      reg.configurePermissionAuthority({ authority: reg.httpPermissionAuthority(() => 'tok') });
      const result = reg.check(appId, 'fs.read', actor ?? undefined);
      if (failure) await expect(result).rejects.toThrow(failure);
      else await expect(result).resolves.toBeUndefined();
      const [url, init] = fetchMock.mock.calls[0] as unknown as [string, RequestInit];
      expect(url).toBe('http://127.0.0.1:5173/policy/evaluate');
      expect(JSON.parse(init.body as string)).toEqual({ appId, capability: 'fs.read', actor: actor ?? appId });
      expect((init.headers as Record<string, string>).authorization).toBe('Bearer tok');
    });

    it('fails when no authority is configured', async () => {
      page.storage.setItem(SWITCH_KEY, 'true');
      const reg = await import('./permissions');
      await expect(reg.check('files', 'fs.read')).rejects.toThrow('Server-authoritative permissions enabled but permission authority client is not configured');
    });
  });
});

describe('message bus', () => {
  beforeEach(() => {
    vi.resetModules();
    installFakePage();
  });
  afterEach(() => vi.unstubAllGlobals());

  it('delivers between granted apps, honouring consent and subscriber identity', async () => {
    const { ipc, registerIpcConsent } = await import('./ipc');
    const got: unknown[] = [];
    expect(() => ipc.on('ipc-lab', () => {}, 'hello-workspace')).toThrow('IPC subscription mismatch: app "hello-workspace" cannot subscribe as "ipc-lab"');
    const off = ipc.on('ipc-lab', (m) => void got.push([m.sender, m.data]), 'ipc-lab');
    await ipc.send('ipc-lab', { n: 1 }, 'hello-workspace');
    expect(got).toEqual([['hello-workspace', { n: 1 }]]);
    await expect(ipc.send('ipc-lab', 1, 'wiki')).rejects.toThrow('Permission denied: "wiki" lacks capability "ipc.send"');
    await expect(ipc.send('files', 1, 'ipc-lab')).rejects.toThrow('Permission denied: "files" lacks capability "ipc.receive"');
    registerIpcConsent('ipc-lab', { send: [], receive: false, accepts: ['hello-workspace'] });
    await expect(ipc.send('ipc-lab', 2, 'hello-workspace')).rejects.toThrow('IPC denied: "hello-workspace" and "ipc-lab" have not both consented to this peer');
    off();
    expect(() => ipc.on('wiki', () => {}, 'wiki')).toThrow('lacks capability "ipc.receive"');
  });
});

describe('bus consent', () => {
  beforeEach(() => {
    vi.resetModules();
    installFakePage();
  });
  afterEach(() => vi.unstubAllGlobals());

  const open = { send: ['*'], receive: true, accepts: [] as string[] };
  type Setup = { consents?: Record<string, { send: string[]; receive: boolean; accepts: string[] }>; webApps?: string[]; catalogReadable?: boolean };

  it.each<[string, Setup, string, string, boolean]>([
    ['two built-in apps that declared nothing', {}, 'hello-workspace', 'ipc-lab', true],
    ['a sender whose send list lacks the recipient', { consents: { 'hello-workspace': { ...open, send: ['files'] } } }, 'hello-workspace', 'ipc-lab', false],
    ['a recipient that receives nothing, whatever it accepts', { consents: { 'ipc-lab': { send: [], receive: false, accepts: ['hello-workspace'] } } }, 'hello-workspace', 'ipc-lab', false],
    ['a recipient that does not accept the sender', { consents: { 'ipc-lab': { send: [], receive: true, accepts: ['files'] } } }, 'hello-workspace', 'ipc-lab', false],
    ['both consenting', { consents: { 'hello-workspace': { send: ['ipc-lab'], receive: true, accepts: [] }, 'ipc-lab': { send: [], receive: true, accepts: ['hello-workspace'] } } }, 'hello-workspace', 'ipc-lab', true],
    ['a web app the catalog does not describe, as sender', { webApps: ['pwa-wiki'] }, 'pwa-wiki', 'ipc-lab', false],
    ['a web app the catalog does not describe, as recipient', { webApps: ['pwa-wiki'] }, 'ipc-lab', 'pwa-wiki', false],
    ['a described web app', { webApps: ['pwa-wiki'], consents: { 'pwa-wiki': { send: ['ipc-lab'], receive: true, accepts: [] } } }, 'pwa-wiki', 'ipc-lab', true],
    ['a described web app while the catalog cannot be read', { webApps: ['pwa-wiki'], catalogReadable: false, consents: { 'pwa-wiki': { send: ['ipc-lab'], receive: true, accepts: [] } } }, 'pwa-wiki', 'ipc-lab', false],
    ['built-in apps while the catalog cannot be read', { webApps: ['pwa-wiki'], catalogReadable: false }, 'hello-workspace', 'ipc-lab', true],
  ])('%s', async (_, setup, sender, recipient, allowed) => {
    const bus = await import('./ipc');
    for (const [id, consent] of Object.entries(setup.consents ?? {})) bus.registerIpcConsent(id, consent);
    bus.setIpcWebAppPredicate((id) => (setup.webApps ?? []).includes(id));
    bus.setIpcCatalogReadable(setup.catalogReadable ?? true);
    expect(bus.consentAllows(sender, recipient)).toBe(allowed);
  });

  it('checks the sender, then the recipient, then consent; a later registration replaces the earlier one', async () => {
    const bus = await import('./ipc');
    const reg = await import('./permissions');
    bus.setIpcWebAppPredicate((id) => id === 'pwa-wiki');
    // Neither holds its capability and the consent is unknown: the sender's capability is named first.
    await expect(bus.ipc.send('pwa-wiki', 1, 'pwa-wiki')).rejects.toThrow('"pwa-wiki" lacks capability "ipc.send"');
    reg.setGrant('pwa-wiki', 'ipc.send', true);
    await expect(bus.ipc.send('pwa-other', 1, 'pwa-wiki')).rejects.toThrow('"pwa-other" lacks capability "ipc.receive"');
    await expect(bus.ipc.send('ipc-lab', 1, 'pwa-wiki')).rejects.toBeInstanceOf(bus.IpcConsentError);
    bus.registerIpcConsent('pwa-wiki', { send: [], receive: false, accepts: [] });
    bus.registerIpcConsent('pwa-wiki', { send: ['ipc-lab'], receive: false, accepts: [] });
    await expect(bus.ipc.send('ipc-lab', 1, 'pwa-wiki')).resolves.toBeUndefined();
  });

  it('runs the handlers in turn; one that throws fails the send after the earlier ones ran', async () => {
    const { ipc } = await import('./ipc');
    const order: string[] = [];
    ipc.on('ipc-lab', async () => {
      await Promise.resolve();
      order.push('first');
    }, 'ipc-lab');
    const offSecond = ipc.on('ipc-lab', () => {
      order.push('second');
      throw new Error('boom');
    }, 'ipc-lab');
    const offThird = ipc.on('ipc-lab', () => void order.push('third'), 'ipc-lab');
    await expect(ipc.send('ipc-lab', 1, 'hello-workspace')).rejects.toThrow('boom');
    expect(order).toEqual(['first', 'second']);
    offSecond();
    offThird();
    await ipc.send('ipc-lab', 2, 'hello-workspace');
    expect(order).toEqual(['first', 'second', 'first']);
  });
});
