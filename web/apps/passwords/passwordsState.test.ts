import { afterEach, describe, expect, it, vi } from 'vitest';
import { installFakePage } from '../../shell/testing/memoryStorage';

vi.setConfig({ testTimeout: 60_000 });

/** A fresh page in local mode whose shell answers from these maps, or fails. */
async function freshPage(files: Record<string, string>, secrets: Record<string, string>, failReads = false, noKeyring = false) {
  vi.resetModules();
  installFakePage({
    __ORLINDE__: {
      async invoke(command: string, args: Record<string, string> = {}) {
        if (command === 'native_get_runtime_context') return { shellMode: 'local' };
        if (command === 'native_read_config_file') {
          if (failReads) throw 'Failed to read config: permission denied';
          return files[args.name!] ?? null;
        }
        if (command === 'native_write_config_file') return void (files[args.name!] = args.content!);
        if (noKeyring && command.startsWith('native_secret_')) throw 'The name org.freedesktop.secrets was not provided by any .service files';
        if (command === 'native_secret_get') return secrets[args.account!] ?? null;
        if (command === 'native_secret_set') return void (secrets[args.account!] = args.secret!);
        if (command === 'native_secret_delete') return void delete secrets[args.account!];
        throw `Command ${command} not found`;
      },
    },
  });
  const bridge = await import('../../shell/bridge');
  await bridge.resolveShellMode();
  return (await import('./passwordsState')).usePasswords;
}

afterEach(() => {
  vi.unstubAllGlobals();
});

describe('the app at start', () => {
  it('creates when there is no vault, opens with a remembered key, else asks; any failure asks', async () => {
    const files: Record<string, string> = {};
    const secrets: Record<string, string> = {};
    let state = await freshPage(files, secrets);
    await state.getState().start();
    expect(state.getState()).toMatchObject({ phase: 'create', canRemember: true });
    await state.getState().create('master password', true);
    await state.getState().save({ id: 'e1', type: 'note', name: 'n', notes: '', createdAt: 1, updatedAt: 1 });
    expect(state.getState().entries.map((e) => e.name)).toEqual(['n']);

    state = await freshPage(files, secrets);
    await state.getState().start();
    expect(state.getState().phase).toBe('ready');
    expect(state.getState().entries.map((e) => e.name)).toEqual(['n']);

    // Unlocking without "Remember" forgets the key: the next start asks.
    state.getState().lock();
    expect(state.getState()).toMatchObject({ phase: 'unlock', entries: [] });
    await state.getState().unlock('master password', false);
    expect(secrets).toEqual({});
    state = await freshPage(files, secrets);
    await state.getState().start();
    expect(state.getState().phase).toBe('unlock');

    state = await freshPage(files, secrets, true);
    await state.getState().start();
    expect(state.getState().phase).toBe('unlock');
  });

  it('says that a damaged vault file is there, and keeps it aside when a new vault is made', async () => {
    const damaged = '{"header": {"version": 1, "kdf": ';
    const files: Record<string, string> = { 'passwords-vault.json': damaged };
    const state = await freshPage(files, {});
    await state.getState().start();
    expect(state.getState()).toMatchObject({ phase: 'create', damaged: true });

    await state.getState().create('master password', false);
    const kept = Object.keys(files).filter((name) => name.startsWith('passwords-vault-unreadable-'));
    expect(kept).toHaveLength(1);
    expect(files[kept[0]!]).toBe(damaged);
    expect(JSON.parse(files['passwords-vault.json']!).header.version).toBe(1);
    expect(state.getState()).toMatchObject({ phase: 'ready', damaged: false, notices: [`The damaged vault file was kept as ${kept[0]}, beside the new vault.`] });

    // A missing file is a first start, with nothing to warn about.
    const fresh = await freshPage({}, {});
    await fresh.getState().start();
    expect(fresh.getState()).toMatchObject({ phase: 'create', damaged: false });
  });

  it('tells when "Remember on this device" cannot keep the key, and opens the vault all the same', async () => {
    const { REMEMBER_FAILED } = await import('./passwordsState');
    const files: Record<string, string> = {};
    let state = await freshPage(files, {}, false, true);
    await state.getState().start();
    await state.getState().create('master password', true);
    expect(state.getState()).toMatchObject({ phase: 'ready', notices: [REMEMBER_FAILED] });

    state.getState().lock();
    expect(state.getState().notices).toEqual([]);
    await state.getState().unlock('master password', true);
    expect(state.getState()).toMatchObject({ phase: 'ready', notices: [REMEMBER_FAILED] });
    // Not asking to remember needs no keyring and says nothing.
    state.getState().lock();
    await state.getState().unlock('master password', false);
    expect(state.getState().notices).toEqual([]);

    state = await freshPage(files, {}, false, true);
    await state.getState().start();
    expect(state.getState().phase).toBe('unlock');
  });
});
