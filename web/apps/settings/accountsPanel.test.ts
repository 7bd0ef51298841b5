import { createElement } from 'react';
import { renderToStaticMarkup } from 'react-dom/server';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { AccountsPanelView } from './AccountsPanel';
import { useAccountsPanel } from './accountsPanelStore';
import { installFakeShell, type FakeShell } from '../../shell/accounts/testing/fakeShell';

let shell: FakeShell;
const panel = () => useAccountsPanel.getState();
const draw = () => renderToStaticMarkup(createElement(AccountsPanelView, { panel: panel(), confirm: () => true }));

beforeEach(async () => {
  shell = await installFakeShell();
  useAccountsPanel.setState({ loading: true, accounts: [], form: null, busy: false, error: null });
});
afterEach(() => vi.unstubAllGlobals());

describe('the Accounts panel', () => {
  it('adds an account: checks first, then saves record and password and closes the form', async () => {
    await panel().load();
    panel().openNew();
    panel().setProtocol('imap');
    expect(panel().form).toMatchObject({ protocol: 'imap', port: '993' });
    panel().setField('label', 'Mail');
    panel().setField('host', 'imap.x.test');
    panel().setField('port', '99a3');
    panel().setField('username', 'me');
    await panel().save();
    expect(panel().error).toBe('Enter the password.');
    expect(shell.files.has('accounts.json')).toBe(false);
    panel().setField('password', 'pw');
    await panel().save();
    expect(panel()).toMatchObject({ form: null, error: null, busy: false });
    expect(panel().accounts).toMatchObject([{ protocol: 'imap', label: 'Mail', host: 'imap.x.test', port: 993, tls: 'tls' }]);
    expect(shell.secrets.get(`${panel().accounts[0]!.id}:password`)).toBe('pw');
  });

  it('shows a failed save or removal with its message, or the fallback text', async () => {
    panel().openNew();
    for (const f of ['label', 'serverUrl', 'username', 'password'] as const) panel().setField(f, f === 'serverUrl' ? 'https://x.test' : 'x');
    shell.failing.set('native_write_config_file', '');
    await panel().save();
    expect(panel().error).toBe('Could not save the account.');
    shell.failing.set('native_write_config_file', 'Failed to write config /h/accounts.json: denied');
    await panel().save();
    expect(panel().error).toBe('Failed to write config /h/accounts.json: denied');
    shell.failing.set('native_read_config_file', '');
    await panel().remove({ id: 'acct-1', protocol: 'caldav', label: 'x', username: 'x', serverUrl: 'https://x.test' });
    expect(panel().error).toBe('Could not remove the account.');
  });

  it('renders the list, the form and their texts', async () => {
    shell.files.set('accounts.json', JSON.stringify({ accounts: [
      { id: 'a1', protocol: 'carddav', label: 'Contacts', username: 'me', serverUrl: 'http://nas.lan/dav' },
      { id: 'a2', protocol: 'smtp', label: 'Out', username: 'me', host: 'smtp.x.test', port: 465, tls: 'tls' },
    ] }));
    await panel().load();
    panel().openEdit(panel().accounts[1]!);
    const html = draw();
    expect(html).toContain('CardDAV');
    expect(html).toContain('me · http://nas.lan/dav');
    expect(html).toContain('me · smtp.x.test:465');
    expect(html).toContain('Edit account');
    expect(html).toContain('TLS / SSL (implicit)');
    expect(html).toContain('SMTP usually uses STARTTLS on 587, or TLS on 465.');
    expect(html).toContain('Leave blank to keep current password');
    panel().openEdit(panel().accounts[0]!);
    expect(draw()).toContain('your password will cross the network unencrypted');
  });

  it('says so when there are no accounts, also for a file it cannot read', async () => {
    shell.files.set('accounts.json', '{"accounts": 7}');
    await panel().load();
    expect(draw()).toContain('No accounts yet. Add a calendar, contacts, or mail account to connect your own servers.');
  });
});
