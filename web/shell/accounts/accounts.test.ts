import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  accountsGeneration,
  deleteAccountSecret,
  listAccounts,
  parseAccountsFile,
  removeAccount,
  saveAccount,
  setAccountSecret,
  getAccountSecret,
  type LocalAccount,
} from './accountStore';
import {
  accountFromForm,
  accountLine,
  emptyAccountForm,
  formFromAccount,
  insecureUrlWarning,
  mailSecurityForPort,
  portInput,
  saveAccountForm,
  validateAccountForm,
  withProtocol,
  type AccountForm,
} from './accountForm';
import { basicAuthHeader, davRequest, resolveHref } from './dav';
import { installFakeShell } from './testing/fakeShell';

afterEach(() => vi.unstubAllGlobals());

const imap: LocalAccount = { id: 'acct-1', protocol: 'imap', label: 'Work mail', username: 'me', host: 'imap.x.test', port: 993, tls: 'tls' };
const caldav: LocalAccount = { id: 'acct-2', protocol: 'caldav', label: 'Cal', username: 'me', serverUrl: 'https://dav.x.test/' };

describe('accounts.json', () => {
  it.each([
    ['no file', null],
    ['empty text', ''],
    ['not JSON', '{accounts: ['],
    ['accounts is a number', '{"accounts": 3}'],
    ['a bare array', '[{"id":"a"}]'],
    ['JSON null', 'null'],
  ])('%s reads as no accounts', (_, text) => {
    expect(parseAccountsFile(text)).toEqual([]);
  });

  it('is written whole with two-space indentation, new accounts last, edits in place', async () => {
    const shell = await installFakeShell();
    await saveAccount(imap);
    await saveAccount(caldav);
    await saveAccount({ ...imap, label: 'Renamed' });
    const text = shell.files.get('accounts.json')!;
    expect(text.endsWith('\n')).toBe(false);
    expect(text).toBe(JSON.stringify({ accounts: [{ ...imap, label: 'Renamed' }, caldav] }, null, 2));
    expect(text.split('\n')[1]).toBe('  "accounts": [');
    expect(await listAccounts()).toEqual([{ ...imap, label: 'Renamed' }, caldav]);
  });

  it('keeps only the fields of the record’s own transport, in file order', async () => {
    const shell = await installFakeShell();
    await saveAccount(imap);
    // An IMAP account switched to CalDAV in the form
    const form = { ...formFromAccount(imap), protocol: 'caldav' as const, serverUrl: ' https://dav.x.test ' };
    await saveAccount(accountFromForm(form));
    const stored = JSON.parse(shell.files.get('accounts.json')!).accounts[0];
    expect(Object.keys(stored)).toEqual(['id', 'protocol', 'label', 'username', 'serverUrl']);
    expect(stored.serverUrl).toBe('https://dav.x.test');
  });

  it('reads nothing outside local mode', async () => {
    const shell = await installFakeShell({ mode: 'server' });
    shell.files.set('accounts.json', JSON.stringify({ accounts: [imap] }));
    expect(await listAccounts()).toEqual([]);
    expect(shell.calls.map(([c]) => c)).not.toContain('native_read_config_file');
  });

  it('replaces an unreadable file on the next save', async () => {
    const shell = await installFakeShell();
    shell.files.set('accounts.json', 'garbage');
    await saveAccount(caldav);
    expect(JSON.parse(shell.files.get('accounts.json')!)).toEqual({ accounts: [caldav] });
  });

  it('does not lose one of two saves made at once', async () => {
    await installFakeShell();
    await Promise.all([saveAccount(imap), saveAccount(caldav)]);
    expect((await listAccounts()).map((a) => a.id)).toEqual(['acct-1', 'acct-2']);
  });
});

describe('the accounts generation', () => {
  it.each([
    ['saving an account', () => saveAccount(imap), undefined],
    ['removing an account', () => removeAccount('acct-1'), undefined],
    ['setting a password', () => setAccountSecret('acct-1', 'pw'), undefined],
    ['deleting a password', () => deleteAccountSecret('acct-1'), undefined],
    ['a save whose write fails', () => saveAccount(imap), 'native_write_config_file'],
    ['a password that cannot be stored', () => setAccountSecret('acct-1', 'pw'), 'native_secret_set'],
  ] as const)('moves on once %s has finished', async (_, change, failing) => {
    const shell = await installFakeShell();
    if (failing) shell.failing.set(failing, 'refused');
    const before = accountsGeneration();
    const done = change().catch(() => undefined);
    // Not before: a read made meanwhile may still see the old state.
    expect(accountsGeneration()).toBe(before);
    await done;
    expect(accountsGeneration()).toBeGreaterThan(before);
  });

  it('stays put on reads', async () => {
    await installFakeShell();
    const before = accountsGeneration();
    await listAccounts();
    await getAccountSecret('acct-1');
    expect(accountsGeneration()).toBe(before);
  });
});

describe('account passwords', () => {
  it('live under "<id>:<kind>" in the credential store, never in the file', async () => {
    const shell = await installFakeShell();
    await saveAccountForm({ ...formFromAccount(caldav), password: 'pässword' }, { saveAccount, setAccountSecret });
    expect(shell.secrets.get('acct-2:password')).toBe('pässword');
    expect(shell.files.get('accounts.json')).not.toContain('pässword');
    await setAccountSecret('acct-2', 'tok', 'token');
    expect(await getAccountSecret('acct-2', 'token')).toBe('tok');
    expect(await getAccountSecret('acct-9')).toBeNull();
  });

  it('a blank password when editing keeps the stored one; a new account needs one', async () => {
    const shell = await installFakeShell();
    shell.secrets.set('acct-2:password', 'old');
    await saveAccountForm({ ...formFromAccount(caldav), label: 'New name' }, { saveAccount, setAccountSecret });
    expect(shell.secrets.get('acct-2:password')).toBe('old');
    const fresh = { ...formFromAccount(caldav), id: null };
    await expect(saveAccountForm(fresh, { saveAccount, setAccountSecret })).rejects.toThrow('Enter the password.');
  });

  it('removing an account drops its record and its password; a failing delete of the password is ignored', async () => {
    const shell = await installFakeShell();
    await saveAccount(imap);
    await saveAccount(caldav);
    shell.secrets.set('acct-1:password', 'x');
    await removeAccount('acct-1');
    expect((await listAccounts()).map((a) => a.id)).toEqual(['acct-2']);
    expect(shell.secrets.has('acct-1:password')).toBe(false);
    await removeAccount('acct-never-had-a-password');
    shell.failing.set('native_secret_delete', 'keychain delete error: locked');
    await expect(removeAccount('acct-2')).resolves.toBeUndefined();
    expect(await listAccounts()).toEqual([]);
  });

  it('a failing file write reaches the caller as the command’s text', async () => {
    const shell = await installFakeShell();
    shell.failing.set('native_write_config_file', 'Failed to write config /h/.orlinde-workspace/accounts.json: disk full');
    await expect(saveAccount(imap)).rejects.toThrow('Failed to write config /h/.orlinde-workspace/accounts.json: disk full');
  });
});

describe('the account form', () => {
  const dav = (over: Partial<AccountForm>): AccountForm => ({
    ...emptyAccountForm(),
    label: 'Cal',
    serverUrl: 'https://dav.x.test',
    username: 'me',
    password: 'pw',
    ...over,
  });
  const mail = (over: Partial<AccountForm>): AccountForm => dav({ protocol: 'imap', serverUrl: '', host: 'imap.x.test', port: '993', ...over });

  it.each<[string, AccountForm, string | null]>([
    ['blank name first, whatever else is missing', { ...emptyAccountForm(), label: '  ' }, 'Enter a name for this account.'],
    ['DAV without URL', dav({ serverUrl: ' ' }), 'Enter the server URL.'],
    ['DAV with another scheme', dav({ serverUrl: 'ftp://x' }), 'Server URL must start with http:// or https://.'],
    ['DAV scheme in capitals', dav({ serverUrl: 'HTTPS://X.test' }), null],
    ['mail without host', mail({ host: '' }), 'Enter the server host.'],
    ['port 0', mail({ port: '0' }), 'Enter a valid port (1–65535).'],
    ['port 65536', mail({ port: '65536' }), 'Enter a valid port (1–65535).'],
    ['empty port', mail({ port: '' }), 'Enter a valid port (1–65535).'],
    ['port 65535', mail({ port: '65535' }), null],
    ['mail with a URL but no host: the URL does not count', mail({ host: '', serverUrl: 'https://x' }), 'Enter the server host.'],
    ['no username', dav({ username: ' ' }), 'Enter the username.'],
    ['new account without password', dav({ password: '' }), 'Enter the password.'],
    ['edited account without password', dav({ id: 'acct-1', password: '' }), null],
  ])('%s', (_, form, expected) => {
    expect(validateAccountForm(form)).toBe(expected);
  });

  it('fills the usual port for a mail type only while the port is empty', () => {
    expect(withProtocol(emptyAccountForm(), 'imap').port).toBe('993');
    expect(withProtocol(emptyAccountForm(), 'smtp').port).toBe('587');
    expect(withProtocol({ ...emptyAccountForm(), port: '2525' }, 'smtp').port).toBe('2525');
    expect(withProtocol(emptyAccountForm(), 'carddav').port).toBe('');
    expect(portInput('9a9-3 ')).toBe('993');
  });

  it.each<['imap' | 'smtp', number, 'tls' | 'starttls']>([
    ['imap', 993, 'tls'],
    ['imap', 143, 'tls'],
    ['smtp', 465, 'tls'],
    ['smtp', 587, 'starttls'],
    ['smtp', 25, 'starttls'],
  ])('%s on %i is shown and stored as %s, as the shell connects', (protocol, port, security) => {
    expect(mailSecurityForPort(protocol, port)).toBe(security);
    const account = accountFromForm({ ...emptyAccountForm(), protocol, label: 'm', host: 'h', port: String(port), username: 'u' }, () => 'acct-n');
    expect(account).toEqual({ id: 'acct-n', protocol, label: 'm', username: 'u', host: 'h', port, tls: security });
  });

  it.each<[string, boolean]>([
    ['https://dav.example.test/', false],
    ['http://dav.example.test/', true],
    ['HTTP://192.168.1.5:5232/', true],
    ['http://localhost:5232/', false],
    ['http://127.0.0.1:5232/', false],
    ['http://127.8.0.1/', false],
    ['http://[::1]:5232/', false],
    ['http://localhost.evil.test/', true],
  ])('%s: unencrypted-password warning %s', (serverUrl, warns) => {
    expect(insecureUrlWarning({ protocol: 'caldav', serverUrl }) !== null).toBe(warns);
    expect(validateAccountForm(dav({ serverUrl }))).toBeNull();
  });

  it('lists an account by its URL, else by host and port', () => {
    expect(accountLine(caldav)).toBe('me · https://dav.x.test/');
    expect(accountLine(imap)).toBe('me · imap.x.test:993');
  });
});

describe('DAV toolkit', () => {
  it.each([
    ['ascii', 'user', 'pass', 'Basic dXNlcjpwYXNz'],
    ['umlauts as UTF-8', 'jürgen', 'pässwörd', `Basic ${Buffer.from('jürgen:pässwörd', 'utf8').toString('base64')}`],
    ['astral characters', 'u', '🔑', `Basic ${Buffer.from('u:🔑', 'utf8').toString('base64')}`],
    ['colon in the password', 'u', 'a:b', `Basic ${Buffer.from('u:a:b').toString('base64')}`],
  ])('basic header: %s', (_, user, password, expected) => {
    expect(basicAuthHeader(user, password)).toBe(expected);
  });

  it.each([
    ['https://x.test/dav/', '/cal/home/', 'https://x.test/cal/home/'],
    ['https://x.test/dav/user/', 'work/', 'https://x.test/dav/user/work/'],
    ['https://x.test/dav/', 'https://other.test/a', 'https://other.test/a'],
    ['not a url', 'relative/', 'relative/'],
  ])('resolveHref(%s, %s)', (base, ref, expected) => {
    expect(resolveHref(base, ref)).toBe(expected);
  });

  it('sends through the proxy with nulls for absent parts and folds reply headers by lower-case name', async () => {
    const shell = await installFakeShell({
      dav: () => ({ status: 207, headers: [['ETag', '"1"'], ['Set-Cookie', 'a'], ['set-cookie', 'b']], body: 'x' }),
    });
    const reply = await davRequest('PROPFIND', 'https://x.test/');
    expect(shell.dav[0]).toEqual({ method: 'PROPFIND', url: 'https://x.test/', headers: null, body: null });
    expect(reply).toEqual({ status: 207, headers: { etag: '"1"', 'set-cookie': 'b' }, body: 'x' });
  });

  it('refuses outside local mode and passes transport failures on', async () => {
    const shell = await installFakeShell({ mode: 'server' });
    await expect(davRequest('GET', 'https://x.test/')).rejects.toThrow('davRequest is only available in local mode');
    expect(shell.dav).toEqual([]);
    const local = await installFakeShell();
    local.failing.set('native_dav_request', 'DAV request failed: error sending request');
    await expect(davRequest('GET', 'https://x.test/')).rejects.toThrow('DAV request failed: error sending request');
  });
});
