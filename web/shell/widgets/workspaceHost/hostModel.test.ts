import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { HANDOVER, HOST_CLOSE_EVENTS } from '../../apps/handover';
import { installFakePage, type FakePage } from '../../testing/memoryStorage';
import { closeHost, hostHandoverNames, hostStateLabel, openHostUrl, stateOfStatusReply, takePendingUrl, urlOfOpenEvent, type HostState } from './hostModel';

let page: FakePage;
beforeEach(() => {
  page = installFakePage();
});
afterEach(() => vi.unstubAllGlobals());

const names = hostHandoverNames('collabora');

describe('URL hand-over of the hosts', () => {
  it.each([
    ['collabora', HANDOVER.collaboraUrl, HOST_CLOSE_EVENTS.collabora],
    ['onlyoffice', HANDOVER.onlyofficeUrl, HOST_CLOSE_EVENTS.onlyoffice],
    ['nextcloud', HANDOVER.nextcloudUrl, HOST_CLOSE_EVENTS.nextcloud],
  ])('%s uses the names its app record and the Files app use', (name, channel, close) => {
    expect(hostHandoverNames(name)).toEqual({ pendingKey: channel.key, openEvent: channel.event, closeEvent: close });
  });

  it('opens the app, stores the trimmed URL and announces it; a blank URL does nothing', () => {
    const order: string[] = [];
    openHostUrl((id) => order.push(`open ${id}`), 'collabora', names, '   ');
    expect(order).toEqual([]);
    window.addEventListener(names.openEvent, () => order.push(`event, stored ${page.storage.getItem(names.pendingKey)}`));
    openHostUrl((id) => order.push(`open ${id}`), 'collabora', names, ' https://office.example/e?x=1 ');
    expect(order).toEqual(['open collabora', 'event, stored https://office.example/e?x=1']);
    expect(page.events.at(-1)).toEqual({ type: names.openEvent, detail: { url: 'https://office.example/e?x=1' } });
  });

  it('takes a pending URL once and leaves a blank one unused', () => {
    expect(takePendingUrl(names)).toBeNull();
    page.storage.setItem(names.pendingKey, '  ');
    expect(takePendingUrl(names)).toBeNull();
    page.storage.setItem(names.pendingKey, ' https://a.example/ ');
    expect(takePendingUrl(names)).toBe('https://a.example/');
    expect(takePendingUrl(names)).toBeNull();
  });

  it.each([
    ['the URL of the event', { url: ' https://event.example/ ' }, 'https://stored.example/', 'https://event.example/'],
    ['the stored URL for an event without one', null, 'https://stored.example/', 'https://stored.example/'],
    ['the stored URL for a blank one', { url: '' }, 'https://stored.example/', 'https://stored.example/'],
    ['nothing at all', {}, null, null],
  ])('an open event takes %s and consumes the key', (_, detail, stored, url) => {
    if (stored) page.storage.setItem(names.pendingKey, stored);
    expect(urlOfOpenEvent(names, detail)).toBe(url);
    expect(page.storage.getItem(names.pendingKey)).toBeNull();
  });

  it('closing forgets the pending URL, announces it and closes only the windows of that app', () => {
    page.storage.setItem(names.pendingKey, 'https://a.example/');
    const closed: number[] = [];
    closeHost('collabora', names, [{ id: 1, appId: 'collabora' }, { id: 2, appId: 'onlyoffice' }, { id: 3, appId: 'collabora' }], (id) => closed.push(id));
    expect(closed).toEqual([1, 3]);
    expect(page.storage.getItem(names.pendingKey)).toBeNull();
    expect(page.events.map((e) => e.type)).toEqual([names.closeEvent]);
  });
});

describe('host states', () => {
  it.each([
    ['idle', false, 'Idle'],
    ['idle', true, 'Embedded'],
    ['loading', false, 'Loading'],
    ['stalled', false, 'Needs reload'],
    ['ready', true, 'Connected'],
    ['error', false, 'Error'],
  ] as const)('%s (in the shell: %s) reads %j', (state: HostState, inShell, label) => {
    expect(hostStateLabel(state, inShell)).toBe(label);
  });

  const probe = { readyStates: ['ready'], errorStates: ['error', 'failed'] };
  it.each([
    [{ status: 'ready' }, 'ready'],
    [{ status: 'failed' }, 'error'],
    [{ status: 'loading' }, null],
    [{ status: 'READY' }, null],
    [{ state: 'ready' }, null],
    [{ status: 1 }, null],
    ['ready', null],
    [null, null],
  ])('a status reply %j means %s', (body, outcome) => {
    expect(stateOfStatusReply(body, probe)).toBe(outcome);
  });
});
