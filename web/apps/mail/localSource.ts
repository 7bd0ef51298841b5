// Mail over the user's own IMAP and SMTP servers, through the shell's mail
// commands. Only the first IMAP account with a host is shown; sending uses the
// first SMTP account with a host and files the copy in that IMAP account.
import type { LocalAccount, MailAccount } from '../../shell/accounts';
import type { MailCommand, MailInvoke } from '../../shell/services/mail';
import type { CommandArgs, CommandResult } from '../../shell/bridge';
import { markListingStep } from './listingMarks';
import {
  detailFromNative,
  mailboxFromNative,
  newestFirst,
  parseLocalMailboxId,
  summaryFromNative,
  type Address,
  type Mailbox,
  type MessageDetail,
  type MessageSummary,
  type NativeMessageFull,
} from './mailModel';

export interface OutgoingMessage {
  from: Address;
  to: Address[];
  cc: Address[];
  bcc: Address[];
  subject: string;
  textBody: string;
  inReplyTo?: string;
  references?: string[];
  /** Workspace files, by path. */
  attachments?: { filename: string; contentType: string; url: string }[];
}

/** What became of a sent message beside its delivery. */
export interface SendOutcome {
  /** Why no copy of it is in the Sent mailbox, when there is none. */
  missingCopy?: string;
}

export const NO_SENT_MAILBOX = 'the account has no Sent mailbox';

export interface LocalMailDeps {
  invoke: MailInvoke;
  isLocalMode: () => boolean;
  listAccounts: () => Promise<readonly LocalAccount[]>;
  getSecret: (accountId: string) => Promise<string | null>;
  /**
   * Changes whenever the accounts or their passwords change. With it, the
   * source keeps what it read of them until the next change (or a failed
   * command) instead of reading them again for every command.
   */
  accountsGeneration?: () => number;
}

export const LOCAL_ONLY = 'native mail is only available in local mode';
export const NOT_LOCAL = 'Not a local mailbox';
export const NO_ACCOUNT = 'IMAP account not found';
export const NO_SMTP = 'No outgoing mail (SMTP) account is configured. Add one in Settings → Accounts.';
export const NO_LOCAL_ATTACHMENTS = 'Sending attachments is not supported in local mode yet.';
export const NO_LOCAL_DRAFTS = 'Saving drafts is not supported in local mode yet.';

interface Wire {
  host: string;
  port: number;
  username: string;
  password: string;
}

export function createLocalMailSource(deps: LocalMailDeps) {
  // What was read of the accounts and their passwords, for one generation of
  // them. Kept in memory only, so that a command that has them sends at once
  // rather than after two more round trips; a failed read is not kept, and a
  // missing password is asked for again.
  interface Known {
    generation: number;
    accounts: Promise<readonly LocalAccount[]>;
    secrets: Map<string, Promise<string | null>>;
  }
  let known: Known | null = null;

  function current(): Known | null {
    const generation = deps.accountsGeneration?.();
    if (generation === undefined) return null;
    if (known && known.generation === generation) return known;
    const next: Known = { generation, accounts: deps.listAccounts(), secrets: new Map() };
    next.accounts.catch(() => {
      if (known === next) known = null;
    });
    known = next;
    return next;
  }

  function accounts(): Promise<readonly LocalAccount[]> {
    return current()?.accounts ?? deps.listAccounts();
  }

  function secret(accountId: string): Promise<string | null> {
    const at = current();
    if (!at) return deps.getSecret(accountId);
    let value = at.secrets.get(accountId);
    if (!value) {
      const asked = deps.getSecret(accountId);
      const forget = () => {
        if (at.secrets.get(accountId) === asked) at.secrets.delete(accountId);
      };
      asked.then((v) => v === null && forget(), forget);
      at.secrets.set(accountId, asked);
      value = asked;
    }
    return value;
  }

  async function call<N extends MailCommand>(command: N, args: CommandArgs<N>): Promise<CommandResult<N>> {
    if (!deps.isLocalMode()) throw new Error(LOCAL_ONLY);
    try {
      return await deps.invoke(command, args);
    } catch (e) {
      // A refused login may mean a password changed elsewhere: read both again next time.
      known = null;
      throw e;
    }
  }

  async function mailAccounts(protocol: 'imap' | 'smtp'): Promise<MailAccount[]> {
    const all = await accounts();
    return all.filter((a): a is MailAccount => a.protocol === protocol && Boolean(a.host));
  }

  async function wire(account: MailAccount, defaultPort: number, password = secret(account.id)): Promise<Wire> {
    return {
      host: account.host,
      port: account.port || defaultPort,
      username: account.username,
      password: (await password) ?? '',
    };
  }

  /** The account and path of a local mailbox id; throws the user-facing reason. */
  async function resolve(id: string): Promise<{ account: Wire; accountId: string; path: string }> {
    const parsed = parseLocalMailboxId(id);
    if (!parsed) throw new Error(NOT_LOCAL);
    // The mailbox id names the account, so its password is asked for beside the account file.
    const password = secret(parsed.accountId);
    password.catch(() => undefined);
    const account = (await mailAccounts('imap')).find((a) => a.id === parsed.accountId);
    if (!account) throw new Error(NO_ACCOUNT);
    return { account: await wire(account, 993, password), accountId: account.id, path: parsed.path };
  }

  async function tryResolve(id: string) {
    try {
      return await resolve(id);
    } catch {
      return null;
    }
  }

  async function listMailboxes(): Promise<Mailbox[]> {
    const [first] = await mailAccounts('imap');
    if (!first) return [];
    const native = await call('native_imap_list_mailboxes', { account: await wire(first, 993) });
    return native.map((n) => mailboxFromNative(first.id, n));
  }

  async function listMessages(id: string, limit = 50): Promise<MessageSummary[]> {
    const target = await tryResolve(id);
    if (!target) return [];
    const headers = await call('native_imap_list_messages', {
      account: target.account,
      mailbox: target.path,
      limit,
    });
    markListingStep('ow-mail:listing-received');
    // The server answers in arrival order; a list is read by date.
    return newestFirst(headers.map((h) => summaryFromNative(h, id)));
  }

  async function fetchFull(id: string, uid: string): Promise<NativeMessageFull> {
    const { account, path } = await resolve(id);
    return call('native_imap_fetch_message', { account, mailbox: path, uid });
  }

  async function getMessage(id: string, uid: string): Promise<MessageDetail> {
    return detailFromNative(await fetchFull(id, uid), id);
  }

  async function getSource(id: string, uid: string): Promise<string> {
    return (await fetchFull(id, uid)).raw;
  }

  async function getAttachment(id: string, uid: string, partId: string): Promise<Uint8Array> {
    const { account, path } = await resolve(id);
    const bytes = await call('native_imap_fetch_attachment', { account, mailbox: path, uid, partId });
    return Uint8Array.from(bytes);
  }

  async function setFlags(id: string, uids: string[], add: string[], remove: string[]): Promise<void> {
    const target = await tryResolve(id);
    if (!target) return;
    await call('native_imap_store_flags', { account: target.account, mailbox: target.path, uids, add, remove });
  }

  // Keywords are IMAP flags.
  const setKeywords = setFlags;

  async function expungeMailbox(id: string): Promise<void> {
    const target = await tryResolve(id);
    if (!target) return;
    await call('native_imap_expunge', { account: target.account, mailbox: target.path });
  }

  async function moveMessages(id: string, uids: string[], destId: string): Promise<void> {
    const from = parseLocalMailboxId(id);
    const to = parseLocalMailboxId(destId);
    if (!from || !to) throw new Error(NOT_LOCAL);
    if (from.accountId !== to.accountId) throw new Error('Cannot move messages between different accounts');
    const { account, path } = await resolve(id);
    await call('native_imap_move', { account, mailbox: path, uids, dest: to.path });
  }

  async function createMailbox(path: string, accountId: string | null): Promise<void> {
    if (!accountId) throw new Error('local folder create needs an account');
    const account = (await mailAccounts('imap')).find((a) => a.id === accountId);
    if (!account) throw new Error(NO_ACCOUNT);
    await call('native_imap_create_mailbox', { account: await wire(account, 993), name: path });
  }

  async function renameMailbox(id: string, newPath: string): Promise<void> {
    const { account, path } = await resolve(id);
    await call('native_imap_rename_mailbox', { account, from: path, to: newPath });
  }

  async function deleteMailbox(id: string): Promise<void> {
    const { account, path } = await resolve(id);
    await call('native_imap_delete_mailbox', { account, name: path });
  }

  /** The sender identity: the user name of the first SMTP, else IMAP, account. */
  async function identityEmail(): Promise<string | null> {
    const [smtp] = await mailAccounts('smtp');
    if (smtp) return smtp.username;
    const [imap] = await mailAccounts('imap');
    return imap?.username ?? null;
  }

  async function sendMessage(message: OutgoingMessage, localFiles: readonly File[]): Promise<SendOutcome> {
    if (localFiles.length > 0 || (message.attachments?.length ?? 0) > 0) throw new Error(NO_LOCAL_ATTACHMENTS);
    const [smtp] = await mailAccounts('smtp');
    if (!smtp) throw new Error(NO_SMTP);
    const addresses = (list: Address[]) => list.map((a) => (a.name ? { name: a.name, email: a.email } : { email: a.email }));
    const sent = await call('native_smtp_send', {
      account: await wire(smtp, 587),
      message: {
        fromName: message.from.name,
        fromEmail: message.from.email,
        to: addresses(message.to),
        cc: addresses(message.cc),
        bcc: addresses(message.bcc),
        subject: message.subject,
        text: message.textBody,
        ...(message.inReplyTo ? { inReplyTo: message.inReplyTo } : {}),
      },
    });
    // The message has left whatever becomes of the copy: a failure to file it
    // is told beside the success, never as a failed send.
    if (!sent?.raw) return {};
    try {
      const sentBox = (await listMailboxes()).find((m) => m.role === 'sent');
      if (!sentBox) return { missingCopy: NO_SENT_MAILBOX };
      const target = await resolve(sentBox.id);
      await call('native_imap_append', {
        account: target.account,
        mailbox: target.path,
        content: sent.raw,
        flags: ['\\Seen'],
      });
      return {};
    } catch (e) {
      return { missingCopy: e instanceof Error && e.message ? e.message : String(e) };
    }
  }

  async function saveDraft(_message: OutgoingMessage, _localFiles: readonly File[]): Promise<void> {
    throw new Error(NO_LOCAL_DRAFTS);
  }

  return {
    listMailboxes,
    listMessages,
    getMessage,
    getSource,
    getAttachment,
    setFlags,
    setKeywords,
    expungeMailbox,
    moveMessages,
    createMailbox,
    renameMailbox,
    deleteMailbox,
    identityEmail,
    sendMessage,
    saveDraft,
    canSaveDrafts: false as boolean,
  };
}

/** Only the workspace server searches on its side; local searches filter the listing. */
export type MailSource = ReturnType<typeof createLocalMailSource> & {
  searchHeaders?: (id: string, criteria: object) => Promise<MessageSummary[]>;
};
