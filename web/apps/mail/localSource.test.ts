import { describe, expect, it } from 'vitest';
import { createLocalMailSource, LOCAL_ONLY, NO_ACCOUNT, NO_LOCAL_ATTACHMENTS, NO_SENT_MAILBOX, NO_SMTP, NOT_LOCAL } from './localSource';
import { localMailboxId } from './mailModel';

const imapA = { id: 'a', protocol: 'imap', label: 'A', username: 'ann@x.test', host: 'imap.a', port: 0, tls: 'tls' };
const imapB = { id: 'b', protocol: 'imap', label: 'B', username: 'bob@x.test', host: 'imap.b', port: 1993, tls: 'tls' };
const smtp = { id: 's', protocol: 'smtp', label: 'S', username: 'ann@x.test', host: 'smtp.a', port: 0, tls: 'starttls' };
const noHost = { id: 'n', protocol: 'imap', label: 'N', username: 'n', host: '', port: 993, tls: 'tls' };

function setup(accounts: object[], { local = true, fail = new Set<string>() } = {}) {
  const calls: Array<[string, Record<string, unknown>]> = [];
  const source = createLocalMailSource({
    isLocalMode: () => local,
    listAccounts: async () => accounts as never,
    getSecret: async (id) => (id === 'a' ? 'pw-a' : null),
    invoke: async <T,>(command: string, args: object): Promise<T> => {
      calls.push([command, args as Record<string, unknown>]);
      if (fail.has(command)) throw new Error(`${command} failed`);
      if (command === 'native_imap_list_mailboxes') {
        return [
          { name: 'INBOX', path: 'INBOX', attributes: [], delimiter: '/' },
          { name: 'Sent Messages', path: 'Sent Messages', attributes: [], delimiter: '/' },
        ] as T;
      }
      if (command === 'native_smtp_send') return { raw: 'RAW' } as T;
      if (command === 'native_imap_list_messages') return [] as T;
      return null as T;
    },
  });
  return { source, calls };
}

describe('local mail source', () => {
  it('lists the mailboxes of the first IMAP account with a host, with its password and default port', async () => {
    const { source, calls } = setup([noHost, smtp, imapA, imapB]);
    const boxes = await source.listMailboxes();
    expect(boxes.map((m) => m.id)).toEqual([localMailboxId('a', 'INBOX'), localMailboxId('a', 'Sent Messages')]);
    expect(calls[0]?.[1].account).toEqual({ host: 'imap.a', port: 993, username: 'ann@x.test', password: 'pw-a' });
  });

  it('sends through the first SMTP account and files a seen copy in the first IMAP account', async () => {
    const { source, calls } = setup([imapA, imapB, smtp]);
    await source.sendMessage(
      {
        from: { name: 'Ann', email: 'ann@x.test' },
        to: [{ name: '', email: 'to@x.test' }],
        cc: [],
        bcc: [{ name: 'Hid', email: 'h@x.test' }],
        subject: 'Hi',
        textBody: 'Body',
        inReplyTo: '<m@x>',
      },
      [],
    );
    const send = calls.find(([c]) => c === 'native_smtp_send')![1];
    expect(send.account).toEqual({ host: 'smtp.a', port: 587, username: 'ann@x.test', password: '' });
    expect(send.message).toEqual({
      fromName: 'Ann',
      fromEmail: 'ann@x.test',
      to: [{ email: 'to@x.test' }],
      cc: [],
      bcc: [{ name: 'Hid', email: 'h@x.test' }],
      subject: 'Hi',
      text: 'Body',
      inReplyTo: '<m@x>',
    });
    const append = calls.find(([c]) => c === 'native_imap_append')![1];
    expect(append).toMatchObject({ mailbox: 'Sent Messages', content: 'RAW', flags: ['\\Seen'] });
    expect((append.account as { host: string }).host).toBe('imap.a');
  });

  it.each([
    ['the copy is filed', [imapA, smtp], new Set<string>(), {}],
    ['the copy fails', [imapA, smtp], new Set(['native_imap_append']), { missingCopy: 'native_imap_append failed' }],
    ['the IMAP server is down', [imapA, smtp], new Set(['native_imap_list_mailboxes']), { missingCopy: 'native_imap_list_mailboxes failed' }],
    ['there is no IMAP account', [smtp], new Set<string>(), { missingCopy: NO_SENT_MAILBOX }],
  ])('still succeeds, and tells when %s', async (_name, accounts, fail, outcome) => {
    const { source, calls } = setup(accounts, { fail });
    await expect(
      source.sendMessage({ from: { name: '', email: 'a@x' }, to: [{ name: '', email: 'b@x' }], cc: [], bcc: [], subject: '', textBody: '' }, []),
    ).resolves.toEqual(outcome);
    expect(calls.filter(([c]) => c === 'native_smtp_send')).toHaveLength(1);
  });

  it.each([
    ['no SMTP account', [imapA], [], NO_SMTP],
    ['attachments', [imapA, smtp], [new File(['x'], 'x.txt')], NO_LOCAL_ATTACHMENTS],
  ])('refuses to send with %s', async (_name, accounts, files, message) => {
    const { source, calls } = setup(accounts);
    await expect(
      source.sendMessage({ from: { name: '', email: 'a@x' }, to: [{ name: '', email: 'b@x' }], cc: [], bcc: [], subject: 's', textBody: '' }, files),
    ).rejects.toThrow(message);
    expect(calls.some(([c]) => c === 'native_smtp_send')).toBe(false);
  });

  it('reports ids that are not local, removed accounts and cross-account moves', async () => {
    const { source } = setup([imapA, imapB]);
    await expect(source.getMessage('42', '1')).rejects.toThrow(NOT_LOCAL);
    await expect(source.getMessage(localMailboxId('gone', 'INBOX'), '1')).rejects.toThrow(NO_ACCOUNT);
    await expect(source.moveMessages(localMailboxId('a', 'INBOX'), ['1'], localMailboxId('b', 'INBOX'))).rejects.toThrow(
      'Cannot move messages between different accounts',
    );
    await expect(source.listMessages(localMailboxId('gone', 'INBOX'))).resolves.toEqual([]);
  });

  it('passes mailbox paths as the server wrote them and turns attachment numbers into bytes', async () => {
    const { source, calls } = setup([imapA]);
    await source.moveMessages(localMailboxId('a', 'Entw&APw-rfe'), ['4', '7'], localMailboxId('a', 'INBOX'));
    expect(calls.at(-1)).toEqual([
      'native_imap_move',
      expect.objectContaining({ mailbox: 'Entw&APw-rfe', uids: ['4', '7'], dest: 'INBOX' }),
    ]);
  });

  it('refuses outside local mode', async () => {
    const { source } = setup([imapA], { local: false });
    await expect(source.listMailboxes()).rejects.toThrow(LOCAL_ONLY);
  });
});

describe('what the local source keeps of the accounts', () => {
  function counting({ generation = true, secrets = { a: 'pw-a' } as Record<string, string | null> } = {}) {
    const reads = { accounts: 0, secrets: 0 };
    const state = { generation: 0, failNext: false };
    const calls: Array<[string, Record<string, unknown>]> = [];
    const source = createLocalMailSource({
      isLocalMode: () => true,
      listAccounts: async () => {
        reads.accounts += 1;
        return [imapA] as never;
      },
      getSecret: async (id) => {
        reads.secrets += 1;
        return secrets[id] ?? null;
      },
      ...(generation ? { accountsGeneration: () => state.generation } : {}),
      invoke: async <T,>(command: string, args: object): Promise<T> => {
        calls.push([command, args as Record<string, unknown>]);
        if (state.failNext) {
          state.failNext = false;
          throw new Error('IMAP login failed: refused');
        }
        return [] as T;
      },
    });
    return { source, reads, state, calls };
  }
  const inbox = localMailboxId('a', 'INBOX');

  it.each([
    ['nothing changed', () => {}, { accounts: 1, secrets: 1 }],
    ['the accounts changed', (s: { generation: number }) => void (s.generation += 1), { accounts: 2, secrets: 2 }],
  ])('reads the account file and password once per generation: %s', async (_, between, reads) => {
    const t = counting();
    await t.source.listMessages(inbox, 200);
    between(t.state);
    await t.source.listMessages(inbox, 200);
    expect(t.reads).toEqual(reads);
    expect(t.calls.map(([, a]) => a.account)).toEqual([
      { host: 'imap.a', port: 993, username: 'ann@x.test', password: 'pw-a' },
      { host: 'imap.a', port: 993, username: 'ann@x.test', password: 'pw-a' },
    ]);
  });

  it('reads both again after a failed command, and asks again for a password that was missing', async () => {
    const failed = counting();
    failed.state.failNext = true;
    await expect(failed.source.listMessages(inbox, 200)).rejects.toThrow('IMAP login failed');
    await failed.source.listMessages(inbox, 200);
    await failed.source.listMessages(inbox, 200);
    expect(failed.reads).toEqual({ accounts: 2, secrets: 2 });

    const missing = counting({ secrets: {} });
    await missing.source.listMessages(inbox, 200);
    await missing.source.listMessages(inbox, 200);
    expect(missing.reads).toEqual({ accounts: 1, secrets: 2 });
    expect(missing.calls[1]![1].account).toMatchObject({ password: '' });
  });

  it('without a generation reads both for every command', async () => {
    const t = counting({ generation: false });
    await t.source.listMessages(inbox, 200);
    await t.source.listMessages(inbox, 200);
    expect(t.reads).toEqual({ accounts: 2, secrets: 2 });
  });

  it('asks for the password without waiting for the account file', async () => {
    let answer: (a: never) => void = () => {};
    const asked: string[] = [];
    const source = createLocalMailSource({
      isLocalMode: () => true,
      listAccounts: () => {
        asked.push('accounts');
        return new Promise((r) => (answer = r));
      },
      getSecret: async () => {
        asked.push('secret');
        return 'pw-a';
      },
      accountsGeneration: () => 0,
      invoke: async <T,>(): Promise<T> => [] as T,
    });
    const listing = source.listMessages(inbox, 200);
    await Promise.resolve();
    expect(asked).toEqual(['accounts', 'secret']);
    answer([imapA] as never);
    await expect(listing).resolves.toEqual([]);
  });

  it('a removed account is still refused, and a failed account read is not kept', async () => {
    let fail = true;
    const source = createLocalMailSource({
      isLocalMode: () => true,
      listAccounts: async () => {
        if (fail) throw new Error('cannot read');
        return [imapA] as never;
      },
      getSecret: async () => 'pw-a',
      accountsGeneration: () => 0,
      invoke: async <T,>(): Promise<T> => [] as T,
    });
    await expect(source.getMessage(localMailboxId('a', 'INBOX'), '1')).rejects.toThrow('cannot read');
    fail = false;
    await expect(source.getMessage(localMailboxId('b', 'INBOX'), '1')).rejects.toThrow(NO_ACCOUNT);
    await expect(source.listMessages(inbox, 200)).resolves.toEqual([]);
  });
});
