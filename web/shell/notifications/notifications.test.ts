import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakePage, type FakePage } from '../testing/memoryStorage';
import { addEntry, badgeText, bellTooltip, formatAge, LOG_LIMIT, parseLog, unreadCount, type LoggedNotification } from './notificationLog';
import type { NotificationEntry } from './notifications';

const entry = (id: string, extra: Partial<NotificationEntry> = {}): NotificationEntry => ({
  id, title: `T${id}`, body: 'b', variant: 'info', createdAt: '2026-03-01T10:00:00.000Z', ...extra,
});

describe('notification log rules', () => {
  it('puts new entries first, unread, drops the oldest beyond 100 and ignores a known id', () => {
    let log: LoggedNotification[] = [];
    for (let i = 1; i <= LOG_LIMIT; i++) log = addEntry(log, entry(String(i)))!;
    expect(log).toHaveLength(100);
    log = addEntry(log, entry('101'))!;
    expect(log).toHaveLength(100);
    expect(log[0]).toMatchObject({ id: '101', read: false });
    expect(log.at(-1)!.id).toBe('2');
    expect(addEntry(log, entry('50'))).toBeNull();
  });

  it('reads a stored log defensively', () => {
    const stored = [{ ...entry('a'), read: true }, { ...entry('b'), variant: 'loud' }, { id: 3 }, 'x'];
    expect(parseLog(stored).map((e) => [e.id, e.variant, e.read])).toEqual([['a', 'info', true], ['b', 'info', false]]);
    expect(parseLog({ entries: [] })).toEqual([]);
    expect(parseLog(Array.from({ length: 120 }, (_, i) => entry(String(i))))).toHaveLength(100);
  });

  it.each([
    [0, null, 'Notifications'],
    [1, '1', '1 unread notification'],
    [9, '9', '9 unread notifications'],
    [12, '9+', '12 unread notifications'],
  ])('%i unread: badge %j, tooltip %j', (n, badge, tooltip) => {
    expect(badgeText(n)).toBe(badge);
    expect(bellTooltip(n)).toBe(tooltip);
  });

  it('counts unread entries', () => {
    expect(unreadCount([{ ...entry('a'), read: true }, { ...entry('b'), read: false }])).toBe(1);
  });

  const now = Date.parse('2026-03-02T12:00:00Z');
  const ago = (ms: number) => new Date(now - ms).toISOString();
  it.each([
    [ago(59_000), 'just now'],
    [ago(90_000), '2 min ago'],
    [ago(59 * 60_000), '59 min ago'],
    [ago(3 * 3600_000), '3h ago'],
    [ago(23 * 3600_000), '23h ago'],
    ['not a time', ''],
  ])('created at %s shows %j', (createdAt, text) => {
    expect(formatAge(createdAt, now, 'en-US')).toBe(text);
  });

  it('shows the date of an entry a day and a half old', () => {
    const text = formatAge(ago(36 * 3600_000), now, 'en-US');
    expect(text).toMatch(/^Mar 1, \d{2}:00/);
  });
});

describe('notifications module and log', () => {
  let page: FakePage;
  beforeEach(() => {
    vi.resetModules();
    page = installFakePage();
  });
  afterEach(() => vi.unstubAllGlobals());

  it('refuses apps that may not notify, with no entry made', async () => {
    const { notifications } = await import('./notifications');
    await expect(notifications.show({ title: 'x', body: 'y' }, 'wiki')).rejects.toThrow('Permission denied: "wiki" lacks capability "notifications.show"');
    expect(notifications.list()).toEqual([]);
  });

  it('makes the entry at once, with a fresh id, and logs it', async () => {
    const { notifications } = await import('./notifications');
    const log = await import('./notificationLog');
    log.startNotificationLog();
    const seen: string[] = [];
    notifications.on((e) => seen.push(e.id));
    const a = await notifications.show({ title: 'Saved', body: 'ok', variant: 'success' }, 'files');
    const b = await notifications.show({ title: 'Other', body: '', variant: 'loud' as 'info' }, 'calendar');
    expect(a.id).toMatch(/^notif-[0-9a-f-]{36}$/);
    expect(a.id).not.toBe(b.id);
    expect(b.variant).toBe('info');
    expect(seen).toEqual([a.id, b.id]);
    expect(notifications.list().map((e) => e.id)).toEqual([b.id, a.id]);
    expect(JSON.parse(page.storage.getItem('orlinde-workspace-notification-log')!).map((e: { id: string }) => e.id)).toEqual([b.id, a.id]);
  });

  it('does not wait for the native notification, nor fail with it', async () => {
    let invoked = 0;
    vi.stubGlobal('window', Object.assign(page.window, {
      __ORLINDE__: { invoke: () => { invoked++; return new Promise((_r, reject) => setTimeout(() => reject('notify-send failed'), 50)); }, listen: async () => () => {}, convertFileSrc: String },
    }));
    const { notifications } = await import('./notifications');
    const shown = await notifications.show({ title: 'x', body: 'y' }, 'chat');
    expect(invoked).toBe(1);
    expect(notifications.list()).toEqual([shown]);
    await new Promise((r) => setTimeout(r, 80));
  });

  it('stores only real changes: mark read, dismiss, clear', async () => {
    const { useNotificationLog } = await import('./notificationLog');
    const log = useNotificationLog.getState();
    log.add(entry('a'));
    log.add(entry('b'));
    const writes = () => page.storage.writes.filter(([k]) => k === 'orlinde-workspace-notification-log').length;
    log.markAllRead();
    const afterRead = writes();
    log.markAllRead();
    log.dismiss('nope');
    expect(writes()).toBe(afterRead);
    log.dismiss('a');
    expect(useNotificationLog.getState().entries.map((e) => e.id)).toEqual(['b']);
    log.clearAll();
    const afterClear = writes();
    log.clearAll();
    expect(writes()).toBe(afterClear);
    expect(page.storage.getItem('orlinde-workspace-notification-log')).toBe('[]');
  });
});

describe('notification log subscription', () => {
  beforeEach(() => {
    vi.resetModules();
    installFakePage();
  });
  afterEach(() => vi.unstubAllGlobals());

  it('calls at once and on every change, until removed', async () => {
    const { notificationLog, useNotificationLog } = await import('./notificationLog');
    const seen: number[] = [];
    const off = notificationLog.subscribe((list) => seen.push(list.length));
    useNotificationLog.getState().add(entry('a'));
    useNotificationLog.getState().add(entry('b'));
    expect(notificationLog.unreadCount()).toBe(2);
    off();
    notificationLog.clearAll();
    expect(seen).toEqual([0, 1, 2]);
  });
});

describe('ids without randomUUID', () => {
  afterEach(() => vi.unstubAllGlobals());
  it('are version-4 UUIDs from random values', async () => {
    const { randomUuid } = await import('./notifications');
    const real = globalThis.crypto;
    vi.stubGlobal('crypto', { getRandomValues: (a: Uint8Array<ArrayBuffer>) => real.getRandomValues(a) });
    const ids = new Set(Array.from({ length: 50 }, () => randomUuid()));
    expect(ids.size).toBe(50);
    for (const id of ids) expect(id).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
  });
});
