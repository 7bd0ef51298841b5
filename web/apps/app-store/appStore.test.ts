import { describe, expect, it } from 'vitest';
import type { CatalogEntry } from '../../shell/webapps';
import { narrowestAssignment } from '../../shell/agent/reconcile';
import {
  catalogButton,
  catalogSections,
  draftProblem,
  effectiveLine,
  EMPTY_DRAFT,
  entryOf,
  idFromTitle,
  latestRequest,
  managedButton,
  readAssignments,
  recommendationBadge,
  statusBadge,
} from './appStoreModel';

const entry = (patch: Partial<CatalogEntry>): CatalogEntry => ({
  id: 'x', title: 'X', description: '', iconUrl: '', themeColor: '', appType: 'web-app', systemAppId: null, serviceConfig: null, webAppConfig: null, health: null, ...patch,
});
const service = (deploymentStatus: string, patch: Partial<CatalogEntry> = {}) => entry({ appType: 'self-hosted-service', serviceConfig: { externalUrl: 'https://s.test', deploymentStatus }, ...patch });

describe('catalog cards', () => {
  it.each([
    ['a web app', entry({}), false, 'Web App', 'Install'],
    ['an installed web app', entry({}), true, 'Web App', 'Installed'],
    ['a service not deployed', service('pending'), false, 'Not Available', 'Unavailable'],
    ['a deployed service without health', service('deployed'), false, 'Deployed', 'Install'],
    ['a healthy service', service('deployed', { health: { healthy: true } }), false, 'Running', 'Install'],
    ['a service that is down', service('deployed', { health: { healthy: false } }), true, 'Down', 'Installed'],
    ['a built-in service', service('pending', { systemAppId: 'files' }), true, 'Not Available', 'Built-in'],
  ])('%s', (_, e, installed, badge, button) => {
    expect([statusBadge(e), catalogButton(e, () => installed)]).toEqual([badge, button]);
  });

  it.each([
    ['user', 'Assigned to you'],
    ['group:Design', 'From Design'],
    ['policy', 'policy'],
  ])('recommendation source %s reads %s', (source, badge) => {
    expect(recommendationBadge(source)).toBe(badge);
  });

  it('keeps the server’s order of recommendations and shows each entry once', () => {
    const list = [entry({ id: 'a' }), service('deployed', { id: 's' }), entry({ id: 'b' })];
    const sections = catalogSections(list, [{ appId: 'b', source: 'user' }, { appId: 'gone', source: 'user' }, { appId: 'a', source: 'group:Ops' }, { appId: 'b', source: 'x' }]);
    expect(sections.recommended.map((r) => [r.entry.id, r.source])).toEqual([['b', 'user'], ['a', 'group:Ops']]);
    expect([sections.services.map((e) => e.id), sections.webApps.map((e) => e.id)]).toEqual([['s'], []]);
  });
});

describe('catalog editor', () => {
  const draft = { ...EMPTY_DRAFT, id: 'notes', title: 'Notes', startUrl: 'https://notes.test/' };
  it.each([
    ['a complete draft', draft, null],
    ['no id', { ...draft, id: ' ' }, 'ID is required.'],
    ['an id with capitals', { ...draft, id: 'Notes' }, 'ID must be lowercase letters, numbers, and hyphens.'],
    ['an id starting with a hyphen', { ...draft, id: '-notes' }, 'ID must be lowercase letters, numbers, and hyphens.'],
    ['no title', { ...draft, title: '' }, 'Title is required.'],
    ['a javascript: start URL', { ...draft, startUrl: 'javascript:alert(1)' }, 'Start URL must be http:// or https://.'],
  ])('%s', (_, d, problem) => {
    expect(draftProblem(d)).toBe(problem);
  });

  it('derives the id from the title and saves the whole entry, keeping declared consent', () => {
    expect(idFromTitle('My Notes!')).toBe('my-notes');
    const previous = entry({ id: 'notes', ipcCapability: { send: ['ipc-lab'], receive: true, accepts: [] } });
    expect(entryOf({ ...draft, themeColor: ' ' }, previous)).toEqual({
      id: 'notes', title: 'Notes', description: '', iconUrl: '', themeColor: '#666', appType: 'web-app', systemAppId: null, serviceConfig: null, health: null,
      webAppConfig: { verifiedStartUrl: 'https://notes.test/', embedVerified: false, catalogVisibility: 'visible', selfServiceInstall: true },
      ipcCapability: { send: ['ipc-lab'], receive: true, accepts: [] },
    });
  });
});

describe('managed apps', () => {
  const assignments = readAssignments([
    { appId: 'terminal', state: 'blocked', scopeType: 'global', scopeId: 'all' },
    { appId: 'terminal', state: 'approved', scopeType: 'user', scopeId: 'ada' },
    { appId: 'terminal', state: 'required', scopeType: 'organization', scopeId: 'acme' },
    { appId: 'mail', state: 'required', scopeType: 'department', scopeId: 'ops' },
    { appId: 'paint', state: 'blocked', scopeType: 'device', scopeId: 'dev-1' },
    { appId: 'chat', state: 'approved', scopeType: 'team', scopeId: 'x' },
    { appId: 'chat', state: 'blocked', scopeType: 'site', scopeId: 'berlin' },
    { appId: 'files' },
    'junk',
  ]);
  const requests = [
    { appId: 'terminal', status: 'rejected', requestedAt: '2026-01-02T10:00:00Z' },
    { appId: 'paint', status: 'rejected', requestedAt: '2026-01-01T10:00:00Z' },
    { appId: 'paint', status: 'pending', requestedAt: '2026-01-03T10:00:00Z' },
    { appId: 'paint', status: 'approved', requestedAt: 'not a time' },
    { appId: 'files', status: 'rejected', requestedAt: '2026-01-03T10:00:00Z' },
  ];

  it.each([
    // [app, effective line, latest request status, button]
    ['terminal', 'Effective approved from user • ada', 'rejected', 'Already allowed'],
    ['mail', 'Effective required from department • ops', null, 'Already allowed'],
    ['paint', 'Effective blocked from device • dev-1', 'pending', 'Pending'],
    ['chat', 'Effective blocked from site • berlin', null, 'Request Access'],
    ['files', 'No managed assignment yet', 'rejected', 'Request Access'],
    ['settings', 'No managed assignment yet', null, 'Request Access'],
  ])('%s', (appId, line, status, button) => {
    const effective = narrowestAssignment(assignments, appId);
    const latest = latestRequest(requests, appId);
    expect([effectiveLine(effective), latest?.status ?? null, managedButton(effective, latest)]).toEqual([line, status, button]);
  });
});
