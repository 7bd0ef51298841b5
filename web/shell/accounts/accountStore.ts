// The user's own server accounts in local mode: the records in "accounts.json"
// in the shell's state directory, the passwords in the credential store and
// never in the file.
import { newLocalId } from './ids';
import { isLocalMode, readConfigFile, secretDelete, secretGet, secretSet, writeConfigFile } from './nativeAccess';

export type DavProtocol = 'caldav' | 'carddav';
export type MailProtocol = 'imap' | 'smtp';
export type AccountProtocol = DavProtocol | MailProtocol;
export type MailSecurity = 'tls' | 'starttls';

export interface DavAccount {
  id: string;
  protocol: DavProtocol;
  label: string;
  username: string;
  serverUrl: string;
}

export interface MailAccount {
  id: string;
  protocol: MailProtocol;
  label: string;
  username: string;
  host: string;
  port: number;
  tls: MailSecurity;
}

export type LocalAccount = DavAccount | MailAccount;

export const ACCOUNTS_FILE = 'accounts.json';
export const DEFAULT_SECRET_KIND = 'password';

export function isDavProtocol(protocol: string): protocol is DavProtocol {
  return protocol === 'caldav' || protocol === 'carddav';
}

export function isMailProtocol(protocol: string): protocol is MailProtocol {
  return protocol === 'imap' || protocol === 'smtp';
}

export function newAccountId(now?: () => number): string {
  return newLocalId('acct', now);
}

/** The record with exactly its transport's fields, in the order the file keeps. */
export function canonicalAccount(account: LocalAccount): LocalAccount {
  const { id, label, username } = account;
  if (account.protocol === 'caldav' || account.protocol === 'carddav') {
    return { id, protocol: account.protocol, label, username, serverUrl: account.serverUrl };
  }
  const mail = account as MailAccount;
  return { id, protocol: mail.protocol, label, username, host: mail.host, port: mail.port, tls: mail.tls };
}

/** The stored list; any text that is not a list of accounts reads as none. */
export function parseAccountsFile(text: string | null): LocalAccount[] {
  if (!text || !text.trim()) return [];
  try {
    const value: unknown = JSON.parse(text);
    if (typeof value !== 'object' || value === null) return [];
    const accounts = (value as { accounts?: unknown }).accounts;
    return Array.isArray(accounts) ? (accounts as LocalAccount[]) : [];
  } catch {
    return [];
  }
}

export function serializeAccountsFile(accounts: readonly LocalAccount[]): string {
  return JSON.stringify({ accounts }, null, 2);
}

// Counts finished changes of the accounts and their passwords, so that what
// was read of them before can be told stale.
let generation = 0;

export function accountsGeneration(): number {
  return generation;
}

function changing<T>(work: Promise<T>): Promise<T> {
  return work.finally(() => {
    generation += 1;
  });
}

// Read-modify-write of one file: two changes made at once must not lose one.
let queue: Promise<unknown> = Promise.resolve();

function serialized<T>(work: () => Promise<T>): Promise<T> {
  const run = queue.then(work, work);
  queue = run.catch(() => undefined);
  return run;
}

async function readAccounts(): Promise<LocalAccount[]> {
  return parseAccountsFile(await readConfigFile(ACCOUNTS_FILE));
}

export async function listAccounts(): Promise<LocalAccount[]> {
  if (!isLocalMode()) return [];
  return readAccounts();
}

export function saveAccount(account: LocalAccount): Promise<void> {
  return changing(serialized(async () => {
    const record = canonicalAccount(account);
    const accounts = await readAccounts();
    const at = accounts.findIndex((a) => a?.id === record.id);
    if (at >= 0) accounts[at] = record;
    else accounts.push(record);
    await writeConfigFile(ACCOUNTS_FILE, serializeAccountsFile(accounts));
  }));
}

export function removeAccount(id: string): Promise<void> {
  return changing(serialized(async () => {
    const accounts = await readAccounts();
    await writeConfigFile(ACCOUNTS_FILE, serializeAccountsFile(accounts.filter((a) => a?.id !== id)));
    try {
      await deleteAccountSecret(id);
    } catch {
      // the account is gone either way; a stale secret harms nobody
    }
  }));
}

function secretName(id: string, kind: string): string {
  return `${id}:${kind}`;
}

export function setAccountSecret(id: string, secret: string, kind = DEFAULT_SECRET_KIND): Promise<void> {
  return changing(secretSet(secretName(id, kind), secret));
}

export function getAccountSecret(id: string, kind = DEFAULT_SECRET_KIND): Promise<string | null> {
  return secretGet(secretName(id, kind));
}

export function deleteAccountSecret(id: string, kind = DEFAULT_SECRET_KIND): Promise<void> {
  return changing(secretDelete(secretName(id, kind)));
}
