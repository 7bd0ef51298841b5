import { describe, expect, it } from 'vitest';
import { displayNameOf, localUser, roleTitle, userInitial } from './sessionUser';
import { connectionBadge, queueBadge, type ShellStatus } from './shellStatus';

const base: ShellStatus = {
  serverMode: true,
  sessionOwned: true, online: true, sessionSyncing: false, offlineChangesWaiting: false,
  queue: { pending: 0, failed: 0, syncing: false, error: false },
};

describe('top-bar badges', () => {
  it.each<[string, Partial<ShellStatus>, string, string]>([
    ['another device owns the session', { sessionOwned: false, online: false }, 'Session inactive', 'amber'],
    ['offline with changes waiting', { online: false, offlineChangesWaiting: true }, 'Offline sync queued', 'red'],
    ['offline', { online: false }, 'Offline', 'red'],
    ['syncing', { sessionSyncing: true }, 'Syncing session', 'blue'],
    ['all well', {}, 'Session synced', 'green'],
  ])('connection: %s', (_name, s, text, tone) => {
    expect(connectionBadge({ ...base, ...s })).toMatchObject({ text, tone });
  });

  it('says nothing of a session without a server', () => {
    expect(connectionBadge({ ...base, serverMode: false, sessionOwned: false })).toBeNull();
  });

  it.each([
    [{ pending: 0, failed: 0, syncing: false, error: false }, null],
    [{ pending: 3, failed: 0, syncing: false, error: false }, { text: '⏳ 3 queued', tone: 'amber', title: '3 file operation(s) queued' }],
    [{ pending: 2, failed: 1, syncing: true, error: false }, { text: '⟳ 2 queued', tone: 'blue', title: '2 file operation(s) queued, 1 failed' }],
    [{ pending: 1, failed: 1, syncing: true, error: true }, { text: '⟳ 1 queued', tone: 'red', title: '1 file operation(s) queued, 1 failed' }],
  ])('queue %j', (queue, badge) => {
    expect(queueBadge(queue)).toEqual(badge);
  });
});

describe('user', () => {
  it.each([
    [' alice ', '/home/bob', 'alice'],
    ['', '/home/bob/', 'bob'],
    [null, null, 'local'],
  ])('local user from %j and %j is %s', (name, home, expected) => {
    expect(localUser(name, home)).toEqual({ id: `local-${expected}`, username: expected, displayName: expected, roles: ['user'] });
  });

  it.each([
    [{ id: '1', username: 'ann', displayName: 'ann Lee', roles: [] }, 'A', 'ann Lee'],
    [{ id: '1', username: 'ann', displayName: ' ', roles: [] }, 'A', 'ann'],
    [null, 'U', 'User'],
  ])('%j shows %s', (user, initial, name) => {
    expect(userInitial(user)).toBe(initial);
    expect(displayNameOf(user)).toBe(name);
  });

  it.each([
    ['admin', 'Platform Admin'],
    ['site_admin:berlin', 'Site Admin · berlin'],
    ['data_steward', 'Data Steward'],
  ])('role %s reads %s', (role, title) => {
    expect(roleTitle(role)).toBe(title);
  });
});
