import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakePage, type FakePage } from '../testing/memoryStorage';
import { channelsOf, HANDOVER, handOver, openSettingsTab, openUrlInBrowser, takePending, valueOfEvent } from './handover';
import { openDroppedPaths, osFileDropAllowed, startLaunchFileWatcher } from './launchFiles';

let page: FakePage;
beforeEach(() => {
  page = installFakePage();
});
afterEach(() => {
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

describe('hand-over channels', () => {
  it('has one key and event per receiving request, each key unique', () => {
    const keys = Object.values(HANDOVER).map((c) => c.key);
    expect(new Set(keys).size).toBe(keys.length);
    expect(channelsOf('calendar').map((c) => c.event)).toEqual([
      'orlinde:calendar-open-event', 'orlinde:calendar-ics-import', 'orlinde:calendar-mail-prefill',
    ]);
    expect(HANDOVER.onlyofficeUrl).toMatchObject({ key: 'orlinde-workspace-onlyoffice-pending-url', event: 'orlinde:onlyoffice-open-url' });
  });

  it('sender stores, announces, then opens; the receiver consumes the key', () => {
    const order: string[] = [];
    window.addEventListener(HANDOVER.paint.event, () => order.push(`event, stored=${page.storage.getItem(HANDOVER.paint.key) !== null}`));
    handOver(HANDOVER.paint, { path: '/a.png' }, (id) => order.push(`open ${id}`));
    expect(order).toEqual(['event, stored=true', 'open paint']);
    expect(takePending(HANDOVER.paint)).toEqual({ path: '/a.png' });
    expect(page.storage.getItem(HANDOVER.paint.key)).toBeNull();
    expect(takePending(HANDOVER.paint)).toBeUndefined();
  });

  it('a running app consumes the key when it acts on an event', () => {
    handOver(HANDOVER.sheets, { path: '/a.owsheet' }, () => {});
    expect(valueOfEvent(HANDOVER.sheets, { path: '/a.owsheet' })).toEqual({ path: '/a.owsheet' });
    expect(page.storage.getItem(HANDOVER.sheets.key)).toBeNull();
  });

  it('an event without detail falls back to the stored value', () => {
    page.storage.setItem(HANDOVER.browserUrl.key, 'https://example.org/');
    expect(valueOfEvent(HANDOVER.browserUrl, undefined)).toBe('https://example.org/');
    expect(valueOfEvent(HANDOVER.browserUrl, {})).toBeUndefined();
  });

  it('an unreadable stored value is dropped, not kept for ever', () => {
    page.storage.setItem(HANDOVER.letters.key, '{broken');
    expect(takePending(HANDOVER.letters)).toBeUndefined();
    expect(page.storage.getItem(HANDOVER.letters.key)).toBeNull();
  });

  it('opens URLs in the browser as text, ignoring blank ones', () => {
    const open = vi.fn();
    openUrlInBrowser('   ', open);
    expect(open).not.toHaveBeenCalled();
    openUrlInBrowser('  https://example.org/x ', open);
    expect(page.storage.getItem('orlinde-workspace-browser-pending-url')).toBe('https://example.org/x');
    expect(open).toHaveBeenCalledWith('browser');
    expect(page.events).toEqual([{ type: 'orlinde:browser-open-url', detail: { url: 'https://example.org/x' } }]);
  });

  it('opens Settings at a tab', () => {
    const open = vi.fn();
    openSettingsTab('about', open);
    expect(page.storage.getItem('orlinde-workspace-settings-pending-tab')).toBe('about');
    expect(page.events).toEqual([{ type: 'orlinde:settings-navigate', detail: { tab: 'about' } }]);
  });
});

describe('files dropped on the window', () => {
  const deps = { readText: async () => 'text' };
  it.each([
    [null, null, false],
    ['true', null, true],
    ['true', 'true', true],
    ['true', 'false', false],
    ['false', 'true', false],
    ['TRUE', null, false],
  ])('user setting %s with policy %s allows drops: %s', async (user, policy, allowed) => {
    if (user !== null) page.storage.setItem('orlinde-workspace-os-file-drop-enabled', user);
    if (policy !== null) page.storage.setItem('orlinde-workspace-managed-os-file-drop-allowed', policy);
    expect(osFileDropAllowed()).toBe(allowed);
    const open = vi.fn();
    await openDroppedPaths({ paths: ['/a/b.owdoc'] }, open, deps);
    expect(open).toHaveBeenCalledTimes(allowed ? 1 : 0);
  });

  it('opens the first path that routes and ignores the rest', async () => {
    page.storage.setItem('orlinde-workspace-os-file-drop-enabled', 'true');
    const open = vi.fn();
    await expect(openDroppedPaths({ paths: ['/a/photo.png', '/a/b.owslide', '/a/c.owdoc'] }, open, deps)).resolves.toBe('slides');
    expect(open.mock.calls).toEqual([['slides']]);
    expect(page.storage.getItem('orlinde-workspace-letters-pending-open')).toBeNull();
  });
});

describe('launch files', () => {
  it('takes a path every second, opens each once, and reopens a path after another', async () => {
    vi.useFakeTimers();
    const answers: unknown[] = ['/a/one.owdoc', '/a/one.owdoc', null, ' /a/one.owdoc ', '/a/two.owsheet', '  ', '/a/one.owdoc', 'fail', '/a/x.png'];
    const invoke = vi.fn(async () => {
      const next = answers.shift() ?? null;
      if (next === 'fail') throw new Error('Command native_take_pending_open_path not found');
      return next;
    });
    installFakePage({ __ORLINDE__: { invoke, listen: async () => () => {}, convertFileSrc: (p: string) => p } });
    const open = vi.fn();
    const stop = startLaunchFileWatcher(open, { readText: async () => '' });
    await vi.advanceTimersByTimeAsync(0);
    expect(invoke).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(999);
    expect(invoke).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(invoke).toHaveBeenCalledTimes(2);
    await vi.advanceTimersByTimeAsync(8000);
    expect(open.mock.calls.map((c) => c[0])).toEqual(['letters', 'sheets', 'letters']);
    stop();
    const calls = invoke.mock.calls.length;
    await vi.advanceTimersByTimeAsync(5000);
    expect(invoke.mock.calls.length).toBe(calls);
  });

  it('does nothing outside the native shell', () => {
    const open = vi.fn();
    startLaunchFileWatcher(open, { readText: async () => '' })();
    expect(open).not.toHaveBeenCalled();
  });
});
