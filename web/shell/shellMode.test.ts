import { afterEach, describe, expect, it, vi } from 'vitest';
import { invoke, isNativeShell, NotInNativeShellError, type OrlindeBridge } from './bridge';
import { resolveShellMode, type ShellMode } from './shellMode';

function bridgeWith(invokeImpl: OrlindeBridge['invoke']): OrlindeBridge {
  return {
    invoke: vi.fn(invokeImpl),
    listen: vi.fn(async () => () => {}),
    convertFileSrc: (path) => path,
  };
}

describe('resolveShellMode', () => {
  const cases: Array<[string, OrlindeBridge | undefined, ShellMode]> = [
    ['no bridge: plain browser', undefined, 'browser'],
    ['runtime context says local', bridgeWith(async () => ({ mode: 'local', other: 1 })), 'local'],
    ['runtime context says server', bridgeWith(async () => ({ mode: 'server' })), 'server'],
    ['command rejects (not there yet)', bridgeWith(() => Promise.reject(new Error('unknown command'))), 'native shell'],
    ['invoke throws synchronously', bridgeWith(() => { throw new Error('boom'); }), 'native shell'],
    ['unknown mode value', bridgeWith(async () => ({ mode: 'kiosk' })), 'native shell'],
    ['mode with other casing', bridgeWith(async () => ({ mode: 'Local' })), 'native shell'],
    ['context without mode', bridgeWith(async () => ({})), 'native shell'],
    ['null context', bridgeWith(async () => null), 'native shell'],
    ['bare string instead of object', bridgeWith(async () => 'local'), 'native shell'],
  ];

  it.each(cases)('%s → %s', async (_name, bridge, expected) => {
    await expect(resolveShellMode(bridge)).resolves.toBe(expected);
    if (bridge) {
      expect(bridge.invoke).toHaveBeenCalledTimes(1);
      expect(bridge.invoke).toHaveBeenCalledWith('native_get_runtime_context');
    }
  });
});

describe('bridge wrapper', () => {
  afterEach(() => {
    vi.unstubAllGlobals();
  });

  it('rejects outside the native shell instead of throwing', async () => {
    expect(isNativeShell()).toBe(false);
    vi.stubGlobal('window', {});
    expect(isNativeShell()).toBe(false);
    const call = invoke('native_anything');
    await expect(call).rejects.toBeInstanceOf(NotInNativeShellError);
  });

  it('forwards command and arguments, and turns a synchronous throw into a rejection', async () => {
    const ok = bridgeWith(async (command, args) => ({ command, args }));
    vi.stubGlobal('window', { __ORLINDE__: ok });
    expect(isNativeShell()).toBe(true);
    await expect(invoke('native_echo', { a: 1 })).resolves.toEqual({ command: 'native_echo', args: { a: 1 } });

    vi.stubGlobal('window', { __ORLINDE__: bridgeWith(() => { throw new Error('sync'); }) });
    await expect(invoke('native_echo')).rejects.toThrow('sync');
  });
});
