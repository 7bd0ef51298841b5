import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakePage } from '../testing/memoryStorage';

/** A session for `appId` whose posts are collected; answers arrive after the calls settle. */
async function sessionFor(appId: string) {
  const { createBridgeSession } = await import('./bridgeProtocol');
  const posted: unknown[] = [];
  const session = createBridgeSession({ appId, post: (m) => posted.push(m), appToken: () => 'app-tok' });
  const send = async (message: unknown) => {
    session.handle(message);
    await new Promise((resolve) => setTimeout(resolve, 0));
    await new Promise((resolve) => setTimeout(resolve, 0));
  };
  return { session, posted, send };
}

describe('bridge protocol', () => {
  beforeEach(() => {
    vi.resetModules();
    installFakePage();
    vi.stubGlobal('document', { documentElement: { getAttribute: (name: string) => (name === 'data-theme' ? 'dark' : null) } });
  });
  afterEach(() => vi.unstubAllGlobals());

  it.each([
    ['a later version with an id', { v: '2', kind: 'sdk-call', id: 'a', module: 'system', method: 'getTheme' }, [{ kind: 'sdk-response', id: 'a', ok: false, error: { code: 'unknown_version', message: 'unsupported bridge version 2' } }]],
    ['a numeric version', { v: 1, kind: 'sdk-call', id: 'a', module: 'system', method: 'getTheme' }, [{ kind: 'sdk-response', id: 'a', ok: false, error: { code: 'unknown_version', message: 'unsupported bridge version 1' } }]],
    ['a later version without an id', { v: '2', kind: 'sdk-call', module: 'system', method: 'getTheme' }, []],
    ['a call without an id', { v: '1', kind: 'sdk-call', module: 'system', method: 'getTheme' }, []],
    ['a call with an empty id', { kind: 'sdk-call', id: '', module: 'system', method: 'getTheme' }, []],
    ['an array', [{ kind: 'sdk-call', id: 'a' }], []],
    ['an unknown kind', { kind: 'sdk-poke', id: 'a' }, []],
    ['the theme, version given', { v: '1', kind: 'sdk-call', id: 'a', module: 'system', method: 'getTheme' }, [{ kind: 'sdk-response', id: 'a', ok: true, value: 'dark' }]],
    ['the token', { kind: 'sdk-call', id: 't', module: 'ext', method: 'getToken' }, [{ kind: 'sdk-response', id: 't', ok: true, value: 'app-tok' }]],
    ['an unknown method', { kind: 'sdk-call', id: 'u', module: 'fs', method: 'readDir' }, [{ kind: 'sdk-response', id: 'u', ok: false, error: { code: 'invalid_args', message: 'unknown method fs.readDir' } }]],
    ['a send without a recipient', { kind: 'sdk-call', id: 's', module: 'ipc', method: 'send', args: ['  ', 1] }, [{ kind: 'sdk-response', id: 's', ok: false, error: { code: 'invalid_args', message: 'ipc.send: recipient must be a non-empty string' } }]],
    ['args that are not a list', { kind: 'sdk-call', id: 's', module: 'ipc', method: 'send', args: { 0: 'ipc-lab' } }, [{ kind: 'sdk-response', id: 's', ok: false, error: { code: 'invalid_args', message: 'ipc.send: recipient must be a non-empty string' } }]],
    ['a notification that is not an object', { kind: 'sdk-call', id: 'n', module: 'notifications', method: 'show', args: ['hi'] }, [{ kind: 'sdk-response', id: 'n', ok: false, error: { code: 'invalid_args', message: 'notifications.show: payload must be an object' } }]],
    ['another event', { kind: 'sdk-subscribe', id: 'x', module: 'windows', event: 'focus' }, [{ kind: 'sdk-response', id: 'x', ok: false, error: { code: 'invalid_args', message: 'only ipc/message and system/theme are subscribable' } }]],
  ])('%s', async (_, message, expected) => {
    const { posted, send } = await sessionFor('pwa-fixture');
    await send(message);
    expect(posted).toEqual(expected);
  });

  it('sends as the hosted app, whatever the message says, and maps refusals', async () => {
    const { setGrant } = await import('../sdk/permissions');
    const { ipc, setIpcWebAppPredicate, registerIpcConsent } = await import('../sdk/ipc');
    const { posted, send } = await sessionFor('pwa-fixture');
    const got: unknown[] = [];
    ipc.on('ipc-lab', (m) => void got.push([m.sender, m.data]), 'ipc-lab');

    await send({ kind: 'sdk-call', id: '1', module: 'ipc', method: 'send', args: ['ipc-lab', { hi: 1 }], appId: 'hello-workspace', sender: 'hello-workspace' });
    expect(posted.pop()).toEqual({ kind: 'sdk-response', id: '1', ok: false, error: { code: 'permission_denied', message: 'Permission denied: "pwa-fixture" lacks capability "ipc.send"' } });

    setGrant('pwa-fixture', 'ipc.send', true);
    setIpcWebAppPredicate((id) => id === 'pwa-fixture');
    await send({ kind: 'sdk-call', id: '2', module: 'ipc', method: 'send', args: ['ipc-lab', 2] });
    expect(posted.pop()).toMatchObject({ id: '2', ok: false, error: { code: 'permission_denied', message: expect.stringContaining('IPC denied') } });

    registerIpcConsent('pwa-fixture', { send: ['ipc-lab'], receive: false, accepts: [] });
    await send({ kind: 'sdk-call', id: '3', module: 'ipc', method: 'send', args: ['ipc-lab', 3] });
    expect(posted.pop()).toEqual({ kind: 'sdk-response', id: '3', ok: true });
    expect(got).toEqual([['pwa-fixture', 3]]);
  });

  it('keeps only the title, body and variant of a notification, and hides the machine', async () => {
    const { setGrant } = await import('../sdk/permissions');
    const { notifications } = await import('../sdk');
    setGrant('pwa-fixture', 'notifications.show', true);
    const shown = vi.spyOn(notifications, 'show').mockImplementation(async (p) => p as never);
    const { posted, send } = await sessionFor('pwa-fixture');
    await send({ kind: 'sdk-call', id: 'n', module: 'notifications', method: 'show', args: [{ title: 'T', body: 'B', variant: 'error', actions: [{ label: 'x' }], target: { kind: 'calendar-event' }, appId: 'files' }] });
    expect(shown).toHaveBeenCalledWith({ title: 'T', body: 'B', variant: 'error' }, 'pwa-fixture');
    expect(posted.pop()).toMatchObject({ ok: true });

    await send({ kind: 'sdk-call', id: 'c', module: 'system', method: 'getRuntimeContext' });
    expect(posted.pop()).toMatchObject({ ok: true, value: { homeDirectory: null, userName: null, hostname: null } });
  });

  it('answers a subscription once, ignores a reused id, and stops delivering after unsubscribe or close', async () => {
    const { setGrant } = await import('../sdk/permissions');
    const { ipc } = await import('../sdk/ipc');
    setGrant('pwa-fixture', 'ipc.receive', true);
    const { session, posted, send } = await sessionFor('pwa-fixture');
    await send({ kind: 'sdk-subscribe', id: 's1', module: 'ipc', event: 'message' });
    await send({ kind: 'sdk-subscribe', id: 's1', module: 'ipc', event: 'message' });
    expect(posted).toEqual([{ kind: 'sdk-response', id: 's1', ok: true }]);
    await ipc.send('pwa-fixture', 'one', 'hello-workspace');
    expect(posted.slice(1)).toEqual([{ kind: 'sdk-event', module: 'ipc', event: 'message', payload: expect.objectContaining({ sender: 'hello-workspace', recipient: 'pwa-fixture', data: 'one' }) }]);
    await send({ kind: 'sdk-unsubscribe', id: 's1' });
    await ipc.send('pwa-fixture', 'two', 'hello-workspace');
    expect(posted).toHaveLength(2);

    await send({ kind: 'sdk-subscribe', id: 's2', module: 'ipc', event: 'message' });
    session.close();
    await ipc.send('pwa-fixture', 'three', 'hello-workspace');
    expect(posted.map((m) => (m as { kind: string }).kind)).toEqual(['sdk-response', 'sdk-event', 'sdk-response']);
  });
});
