// The account form of the Accounts panel as plain data: its defaults, the
// ordered checks before a save, and the record a save writes.
import {
  isDavProtocol,
  newAccountId,
  type AccountProtocol,
  type LocalAccount,
  type MailProtocol,
  type MailSecurity,
} from './accountStore';

export interface AccountForm {
  /** The id of the account being edited; null for a new one. */
  id: string | null;
  protocol: AccountProtocol;
  label: string;
  serverUrl: string;
  host: string;
  port: string;
  username: string;
  password: string;
}

export interface ProtocolOption {
  value: AccountProtocol;
  label: string;
  hint: string;
  badge: string;
}

export const PROTOCOL_OPTIONS: readonly ProtocolOption[] = [
  { value: 'caldav', label: 'Calendar (CalDAV)', hint: 'Syncs your calendar from a CalDAV server.', badge: 'CalDAV' },
  { value: 'carddav', label: 'Contacts (CardDAV)', hint: 'Syncs your contacts from a CardDAV server.', badge: 'CardDAV' },
  { value: 'imap', label: 'Mail — Incoming (IMAP)', hint: 'Reads your mail from an IMAP server.', badge: 'IMAP' },
  { value: 'smtp', label: 'Mail — Outgoing (SMTP)', hint: 'Sends your mail through an SMTP server.', badge: 'SMTP' },
];

/** The badge of a stored protocol; a value this version does not know is shown as it is. */
export function protocolBadge(protocol: string): string {
  return PROTOCOL_OPTIONS.find((o) => o.value === protocol)?.badge ?? protocol;
}

export const DEFAULT_PORTS: Record<MailProtocol, number> = { imap: 993, smtp: 587 };

export const SECURITY_LABELS: Record<MailSecurity, string> = {
  tls: 'TLS / SSL (implicit)',
  starttls: 'STARTTLS',
};

export const SECURITY_HINTS: Record<MailProtocol, string> = {
  imap: 'IMAP usually uses TLS on port 993.',
  smtp: 'SMTP usually uses STARTTLS on 587, or TLS on 465.',
};

export function emptyAccountForm(): AccountForm {
  return { id: null, protocol: 'caldav', label: '', serverUrl: '', host: '', port: '', username: '', password: '' };
}

/** The form filled from a stored account; the stored password is never read into it. */
export function formFromAccount(account: LocalAccount): AccountForm {
  const form = { ...emptyAccountForm(), id: account.id, protocol: account.protocol, label: account.label ?? '', username: account.username ?? '' };
  if (isDavProtocol(account.protocol)) return { ...form, serverUrl: 'serverUrl' in account ? account.serverUrl ?? '' : '' };
  return {
    ...form,
    host: 'host' in account ? account.host ?? '' : '',
    port: 'port' in account && account.port !== undefined && account.port !== null ? String(account.port) : '',
  };
}

/** Choosing a mail type fills in its usual port, unless a port was typed already. */
export function withProtocol(form: AccountForm, protocol: AccountProtocol): AccountForm {
  const next = { ...form, protocol };
  if (!isDavProtocol(protocol) && next.port === '') next.port = String(DEFAULT_PORTS[protocol]);
  return next;
}

/** The port field keeps digits only. */
export function portInput(text: string): string {
  return text.replace(/\D+/g, '');
}

/**
 * The shell decides the connection security from the port alone (IMAP is
 * always implicit TLS; SMTP is implicit TLS on 465 and STARTTLS elsewhere),
 * so the panel shows that and stores it rather than offering a choice the
 * connection would ignore.
 */
export function mailSecurityForPort(protocol: MailProtocol, port: number | string): MailSecurity {
  if (protocol === 'imap') return 'tls';
  return Number(port) === 465 ? 'tls' : 'starttls';
}

function validPort(text: string): number | null {
  const trimmed = text.trim();
  if (!/^\d+$/.test(trimmed)) return null;
  const port = Number(trimmed);
  return port >= 1 && port <= 65535 ? port : null;
}

/** The first failing check's text, or null when the form can be saved. */
export function validateAccountForm(form: AccountForm): string | null {
  if (!form.label.trim()) return 'Enter a name for this account.';
  if (isDavProtocol(form.protocol)) {
    const url = form.serverUrl.trim();
    if (!url) return 'Enter the server URL.';
    if (!/^https?:\/\//i.test(url)) return 'Server URL must start with http:// or https://.';
  } else {
    if (!form.host.trim()) return 'Enter the server host.';
    if (validPort(form.port) === null) return 'Enter a valid port (1–65535).';
  }
  if (!form.username.trim()) return 'Enter the username.';
  if (form.id === null && form.password === '') return 'Enter the password.';
  return null;
}

export const INSECURE_URL_WARNING =
  'This server URL uses http:// — your password will cross the network unencrypted.';

function isLoopbackHost(hostname: string): boolean {
  const host = hostname.toLowerCase();
  if (host === 'localhost' || host.endsWith('.localhost') || host === '[::1]') return true;
  return /^127\.\d{1,3}\.\d{1,3}\.\d{1,3}$/.test(host);
}

/**
 * Basic credentials over plain http are readable on the way, except on this
 * machine's loopback; such a URL is allowed (a home server may have no
 * certificate) but the panel says what it means.
 */
export function insecureUrlWarning(form: Pick<AccountForm, 'protocol' | 'serverUrl'>): string | null {
  if (!isDavProtocol(form.protocol)) return null;
  const url = form.serverUrl.trim();
  if (!/^http:\/\//i.test(url)) return null;
  try {
    return isLoopbackHost(new URL(url).hostname) ? null : INSECURE_URL_WARNING;
  } catch {
    return INSECURE_URL_WARNING;
  }
}

/** The record a save writes, built afresh: a changed type drops the other transport's fields. */
export function accountFromForm(form: AccountForm, newId: () => string = newAccountId): LocalAccount {
  const base = { id: form.id ?? newId(), label: form.label.trim(), username: form.username.trim() };
  if (isDavProtocol(form.protocol)) {
    return { id: base.id, protocol: form.protocol, label: base.label, username: base.username, serverUrl: form.serverUrl.trim() };
  }
  const port = Number(form.port.trim());
  return {
    id: base.id,
    protocol: form.protocol,
    label: base.label,
    username: base.username,
    host: form.host.trim(),
    port,
    tls: mailSecurityForPort(form.protocol, port),
  };
}

/** "<username> · <serverUrl>", or "<username> · <host>:<port>" for an account without a URL. */
export function accountLine(account: LocalAccount): string {
  const a = account as unknown as Partial<Record<string, unknown>>;
  if (typeof a.serverUrl === 'string' && a.serverUrl) return `${account.username} · ${a.serverUrl}`;
  return `${account.username} · ${String(a.host ?? '')}:${String(a.port ?? '')}`;
}

export function removeConfirmText(account: Pick<LocalAccount, 'label'>): string {
  return `Remove the account "${account.label}"? Its stored password will be deleted.`;
}

/** Saves the record, then the password only when one was typed (blank keeps the stored one). */
export async function saveAccountForm(
  form: AccountForm,
  store: {
    saveAccount(account: LocalAccount): Promise<void>;
    setAccountSecret(id: string, secret: string): Promise<void>;
  },
  newId?: () => string,
): Promise<LocalAccount> {
  const error = validateAccountForm(form);
  if (error) throw new Error(error);
  const account = accountFromForm(form, newId);
  await store.saveAccount(account);
  if (form.password !== '') await store.setAccountSecret(account.id, form.password);
  return account;
}
