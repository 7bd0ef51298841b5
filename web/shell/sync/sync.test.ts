import { describe, expect, it } from 'vitest';
import { FileServiceError, isNetworkFailure, type FileOperation } from '../server/fileClient';
import { statsOf, type QueuedOperation } from './offlineQueue';
import { conflictCopyPath, nextBackoff, remoteChanges, replayOnce, type QueueStore, type SyncIo, type SyncStatus } from './syncEngine';

describe('conflict copies', () => {
  it.each([
    ['/home/user/notes.txt', '/home/user/notes (conflicted copy 2026-12-18).txt'],
    ['/home/user/archive.tar.gz', '/home/user/archive.tar (conflicted copy 2026-12-18).gz'],
    ['/home/user/README', '/home/user/README (conflicted copy 2026-12-18)'],
    ['/home/user/.bashrc', '/home/user/.bashrc (conflicted copy 2026-12-18)'],
    ['/home/user/v1.0/notes', '/home/user/v1.0/notes (conflicted copy 2026-12-18)'],
    ['/home/user/trailing.', '/home/user/trailing. (conflicted copy 2026-12-18)'],
  ])('%s → %s', (path, copy) => {
    expect(conflictCopyPath(path, '2026-12-18')).toBe(copy);
  });
});

describe('network failures', () => {
  it.each<[string, unknown, boolean]>([
    ['fetch type error', new TypeError('Failed to fetch'), true],
    ['firefox wording', new TypeError('NetworkError when attempting to fetch resource.'), true],
    ['webkit wording', new TypeError('Load failed'), true],
    ['refused', new Error('connect ECONNREFUSED 127.0.0.1:9'), true],
    ['time-out', new Error('Request timeout'), true],
    ['aborted', new DOMException('The operation was aborted.', 'AbortError'), true],
    ['other type error', new TypeError('x is not a function'), false],
    ['server refusal', new Error('file service request failed: status 500'), false],
    ['server refusal naming the network', new FileServiceError(503, 'network share offline'), false],
  ])('%s: %s', (_name, error, expected) => {
    expect(isNetworkFailure(error)).toBe(expected);
  });
});

describe('back-off', () => {
  it.each<[number, SyncStatus, number]>([
    [1000, 'error', 2000],
    [16000, 'error', 30000],
    [30000, 'error', 30000],
    [4000, 'idle', 4000],
    [4000, 'offline', 4000],
  ])('%d after %s → %d', (current, status, next) => {
    expect(nextBackoff(current, status)).toBe(next);
  });
});

describe('queue statistics', () => {
  it('counts pending below five attempts, failed from five, oldest pending first', () => {
    const op = (id: string, queuedAt: string, attempts: number) => ({ id, queuedAt, attempts, userId: 'u', type: 'mkdir', path: '/a', appId: 'x' }) as QueuedOperation;
    expect(statsOf([op('b', '2026-01-02', 0), op('a', '2026-01-01', 5), op('c', '2026-01-03', 4)])).toEqual({ pending: 2, failed: 1, oldestQueuedAt: '2026-01-02' });
    expect(statsOf([])).toEqual({ pending: 0, failed: 0, oldestQueuedAt: null });
  });
});

describe('remote changes', () => {
  it('nothing is created on the first listing; then created, modified and deleted', () => {
    const first = remoteChanges('/home/user', null, [{ name: 'a', modified: '1' }, { name: 'b', modified: '1' }], 'now');
    expect(first.changes).toEqual([]);
    const next = remoteChanges('/home/user', first.listing, [{ name: 'a', modified: '2' }, { name: 'c', modified: '1' }], 'now');
    expect(next.changes).toEqual([
      { path: '/home/user/a', kind: 'modified', at: '2' },
      { path: '/home/user/c', kind: 'created', at: '1' },
      { path: '/home/user/b', kind: 'deleted', at: 'now' },
    ]);
  });
});

// ---- replay ------------------------------------------------------------------------------

type Outcome = 'ok' | 'conflict' | 'refused' | 'network';

function replayWorld(ops: FileOperation[], outcomes: Record<string, Outcome[]>) {
  let n = 0;
  const stored: QueuedOperation[] = ops.map((op) => ({ ...op, id: `op${++n}`, userId: 'ann', queuedAt: `2026-01-01T00:00:0${n}Z`, attempts: 0 }));
  const log: string[] = [];
  const reports: string[] = [];
  const queue: QueueStore = {
    listPending: async (userId) => stored.filter((op) => op.userId === userId && op.attempts < 5),
    remove: async (op) => {
      stored.splice(stored.findIndex((o) => o.id === op.id), 1);
    },
    recordFailure: async (op, error) => {
      const s = stored.find((o) => o.id === op.id)!;
      s.attempts++;
      s.lastError = error;
    },
  };
  const io: SyncIo = {
    queue,
    userId: 'ann',
    send: async (op) => {
      const outcome = outcomes[op.path]?.shift() ?? 'ok';
      log.push(`${op.type} ${op.path} ${outcome}`);
      if (outcome === 'conflict') throw new FileServiceError(409, 'changed on the server');
      if (outcome === 'refused') throw new FileServiceError(500, 'status 500');
      if (outcome === 'network') throw new TypeError('Failed to fetch');
    },
    list: async () => null,
    report: (r) => reports.push(`${r.title}: ${r.body}`),
    onStatus: () => undefined,
    today: () => '2026-12-18',
    now: () => 'now',
  };
  return { io, stored, log, reports };
}

const w = (path: string, content = 'x'): FileOperation => ({ type: 'write', path, content, appId: 'text-editor' });

describe('replay', () => {
  it('replays in order and empties the queue', async () => {
    const t = replayWorld([w('/a'), { type: 'mkdir', path: '/d', appId: 'files' }, { type: 'rename', path: '/a', newName: 'b', appId: 'files' }], {});
    expect(await replayOnce(t.io)).toEqual({ replayed: 3, status: 'idle' });
    expect(t.log).toEqual(['write /a ok', 'mkdir /d ok', 'rename /a ok']);
    expect(t.stored).toEqual([]);
  });

  it('only the owner replays: another user\'s operations stay', async () => {
    const t = replayWorld([w('/a')], {});
    t.stored[0]!.userId = 'bob';
    expect(await replayOnce(t.io)).toEqual({ replayed: 0, status: 'idle' });
    expect(t.stored).toHaveLength(1);
  });

  it('a conflicting write keeps the content in a copy and is removed', async () => {
    const t = replayWorld([w('/home/user/n.txt', 'mine')], { '/home/user/n.txt': ['conflict'] });
    expect(await replayOnce(t.io)).toEqual({ replayed: 0, status: 'idle' });
    expect(t.log).toEqual(['write /home/user/n.txt conflict', 'write /home/user/n (conflicted copy 2026-12-18).txt ok']);
    expect(t.reports).toEqual(['Sync Conflict: Conflict detected for /home/user/n.txt. Conflict copy created.']);
    expect(t.stored).toEqual([]);
  });

  it('a conflicting rename is skipped without a copy', async () => {
    const t = replayWorld([{ type: 'rename', path: '/a', newName: 'b', appId: 'files' }], { '/a': ['conflict'] });
    await replayOnce(t.io);
    expect(t.log).toEqual(['rename /a conflict']);
    expect(t.reports).toEqual(['Sync Conflict: Conflict detected for /a. Operation skipped.']);
    expect(t.stored).toEqual([]);
  });

  it('a conflict whose copy fails stays queued, and later operations on the path wait for it', async () => {
    const copy = conflictCopyPath('/n.txt', '2026-12-18');
    const t = replayWorld([w('/n.txt', 'v1'), w('/n.txt', 'v2'), w('/other')], { '/n.txt': ['conflict'], [copy]: ['refused'] });
    expect(await replayOnce(t.io)).toEqual({ replayed: 1, status: 'error' });
    expect(t.log).toEqual(['write /n.txt conflict', `write ${copy} refused`, 'write /other ok']);
    expect(t.reports).toEqual([]);
    expect(t.stored.map((op) => [op.type === 'write' ? op.content : null, op.attempts])).toEqual([['v1', 1], ['v2', 0]]);
  });

  it('a refused operation is recorded and holds back its path only', async () => {
    const t = replayWorld([w('/a', 'v1'), w('/a', 'v2'), w('/b')], { '/a': ['refused'] });
    expect(await replayOnce(t.io)).toEqual({ replayed: 1, status: 'error' });
    expect(t.stored.map((op) => [op.path, op.attempts, op.lastError])).toEqual([
      ['/a', 1, 'Replay failed for write /a'],
      ['/a', 0, undefined],
    ]);
  });

  it('a 409 is read from the status, not from the words', async () => {
    const t = replayWorld([w('/a')], {});
    t.io.send = async () => {
      throw new Error('file service request failed: conflict of interest (status 409)');
    };
    await replayOnce(t.io);
    expect(t.reports).toEqual([]);
    expect(t.stored[0]!.attempts).toBe(1);
  });

  it('the network failing stops the pass, goes offline and costs no attempt', async () => {
    const t = replayWorld([w('/a'), w('/b')], { '/a': ['network'] });
    expect(await replayOnce(t.io)).toEqual({ replayed: 0, status: 'offline' });
    expect(t.log).toEqual(['write /a network']);
    expect(t.stored.map((op) => op.attempts)).toEqual([0, 0]);
  });

  it('five failures leave the operation failed and no longer replayed', async () => {
    const t = replayWorld([w('/a')], { '/a': ['refused', 'refused', 'refused', 'refused', 'refused'] });
    for (let i = 0; i < 6; i++) await replayOnce(t.io);
    expect(t.log).toHaveLength(5);
    expect(t.stored[0]!.attempts).toBe(5);
  });
});
