// Mail over the workspace server's "/api/mail" (server mode and the browser).
// Its answers are read defensively into the app's own records: a field of
// the wrong type takes its empty value instead of breaking the list.
import { BackendNotConnectedError } from '../../shell/server/serverClient';
import type { Imip } from './invitation';
import type { OutgoingMessage, SendOutcome } from './localSource';
import {
  isoDate,
  lastSegment,
  mailboxRole,
  snippetOf,
  SYSTEM_ROLES,
  type Address,
  type Mailbox,
  type MailboxRole,
  type MessageDetail,
  type MessagePart,
  type MessageSummary,
} from './mailModel';

export const BACKEND_NOT_CONNECTED_TEXT = 'Mail backend not connected. Sign in to connect.';

export interface ServerMailDeps {
  token: () => string | null;
  /** Prefix of every path; "" keeps them relative to the page. */
  baseUrl?: () => string;
  fetch?: typeof fetch;
}

type Json = Record<string, unknown>;

const obj = (v: unknown): Json => (typeof v === 'object' && v !== null && !Array.isArray(v) ? (v as Json) : {});
const str = (v: unknown, fallback = ''): string => (typeof v === 'string' ? v : typeof v === 'number' ? String(v) : fallback);
const num = (v: unknown): number | undefined => (typeof v === 'number' && Number.isFinite(v) ? v : undefined);
const strings = (v: unknown): string[] => (Array.isArray(v) ? v.filter((x): x is string => typeof x === 'string') : []);
const seg = encodeURIComponent;

function addressOf(v: unknown): Address {
  if (typeof v === 'string') return { name: '', email: v };
  const a = obj(v);
  return { name: str(a.name), email: str(a.email) };
}

function addresses(v: unknown): Address[] {
  return (Array.isArray(v) ? v : []).map(addressOf).filter((a) => a.email !== '' || a.name !== '');
}

export function mailboxFromServer(v: unknown): Mailbox | null {
  const m = obj(v);
  const id = str(m.id);
  if (!id) return null;
  const path = str(m.path) || str(m.name) || id;
  const delimiter = str(m.delimiter) || undefined;
  const role: MailboxRole =
    typeof m.role === 'string' && (SYSTEM_ROLES as readonly string[]).concat('user').includes(m.role)
      ? (m.role as MailboxRole)
      : mailboxRole(path, strings(m.attributes), delimiter);
  const total = num(m.total);
  const unread = num(m.unread);
  const uidValidity = num(m.uidValidity);
  return {
    id,
    name: str(m.name) ? lastSegment(str(m.name), delimiter) : lastSegment(path, delimiter),
    path,
    ...(delimiter ? { delimiter } : {}),
    role,
    selectable: m.selectable !== false,
    ...(total !== undefined ? { total } : {}),
    ...(unread !== undefined ? { unread } : {}),
    ...(uidValidity !== undefined ? { uidValidity } : {}),
  };
}

export function summaryFromServer(v: unknown, mailboxId: string): MessageSummary | null {
  const m = obj(v);
  const uid = str(m.uid);
  if (!uid) return null;
  const cc = addresses(m.cc);
  const replyTo = addresses(m.replyTo);
  const references = strings(m.references);
  const flags = strings(m.flags);
  return {
    uid,
    mailboxId,
    messageId: str(m.messageId) || null,
    inReplyTo: str(m.inReplyTo) || null,
    from: addressOf(m.from),
    to: addresses(m.to),
    ...(cc.length > 0 ? { cc } : {}),
    subject: str(m.subject),
    date: isoDate(str(m.date)),
    size: num(m.size) ?? 0,
    flags: flags.filter((f) => f !== '\\Recent'),
    keywords: strings(m.keywords),
    hasAttachments: m.hasAttachments === true,
    hasImip: m.hasImip === true,
    ...(typeof m.snippet === 'string' ? { snippet: m.snippet } : {}),
    ...(references.length > 0 ? { references } : {}),
    ...(replyTo.length > 0 ? { replyTo } : {}),
  };
}

function partOf(v: unknown): MessagePart | null {
  const p = obj(v);
  const partId = str(p.partId);
  if (!partId) return null;
  return {
    partId,
    contentType: str(p.contentType),
    filename: typeof p.filename === 'string' && p.filename ? p.filename : null,
    size: num(p.size) ?? 0,
    disposition: str(p.disposition).toLowerCase(),
  };
}

function imipOf(v: unknown): Imip | null {
  if (typeof v !== 'object' || v === null) return null;
  const i = obj(v);
  const ics = str(i.ics);
  if (!ics) return null;
  const organizer = i.organizer ? addressOf(i.organizer) : null;
  return {
    method: str(i.method, 'PUBLISH').toUpperCase(),
    summary: str(i.summary),
    dtstart: str(i.dtstart),
    dtend: str(i.dtend),
    location: str(i.location),
    organizer: organizer && organizer.email ? organizer : null,
    uid: str(i.uid),
    ics,
  };
}

export type ServerMessageDetail = MessageDetail & { imip?: Imip };

export function detailFromServer(v: unknown, mailboxId: string): ServerMessageDetail | null {
  const summary = summaryFromServer(v, mailboxId);
  if (!summary) return null;
  const m = obj(v);
  const body = obj(m.body);
  const text = typeof body.text === 'string' ? body.text : null;
  const html = typeof body.html === 'string' && body.html ? body.html : null;
  const parts = (Array.isArray(m.parts) ? m.parts : []).map(partOf).filter((p): p is MessagePart => p !== null);
  const imip = imipOf(m.imip);
  return {
    ...summary,
    body: { text, html },
    parts,
    snippet: typeof m.snippet === 'string' ? m.snippet : snippetOf(text),
    ...(imip ? { imip } : {}),
  };
}

/** A listing is either the rows themselves or an object holding them (with a total). */
function listingRows(body: unknown): unknown[] {
  if (Array.isArray(body)) return body;
  const b = obj(body);
  return Array.isArray(b.messages) ? b.messages : Array.isArray(b.items) ? b.items : [];
}

/** The JSON body of a message going out: the compose record, with workspace files as attachments. */
export function outgoingBody(message: OutgoingMessage): Json {
  return { ...message };
}

export function createServerMailSource(deps: ServerMailDeps) {
  const doFetch = (url: string, init: RequestInit) => (deps.fetch ?? fetch)(url, init);
  const url = (path: string) => `${deps.baseUrl?.() ?? ''}${path}`;

  function headers(json: boolean): Record<string, string> {
    const h: Record<string, string> = {};
    const token = deps.token();
    if (token) h.authorization = `Bearer ${token}`;
    if (json) h['content-type'] = 'application/json';
    return h;
  }

  async function send(method: string, path: string, body?: unknown): Promise<Response> {
    const isForm = typeof FormData !== 'undefined' && body instanceof FormData;
    const init: RequestInit = { method, headers: headers(body !== undefined && !isForm) };
    if (body !== undefined) init.body = isForm ? body : JSON.stringify(body);
    return doFetch(url(path), init);
  }

  async function json(method: string, path: string, body?: unknown): Promise<unknown> {
    const response = await send(method, path, body);
    if (response.status === 204) return null;
    const text = await response.text();
    if (!response.ok) {
      if (response.status === 401) {
        let code: unknown = null;
        try {
          code = obj(JSON.parse(text)).error;
        } catch {
          // not JSON: an ordinary failure
        }
        if (code === 'backend_not_connected') throw new BackendNotConnectedError();
      }
      throw new Error(`mail request failed (${response.status}): ${text}`);
    }
    if (!text.trim()) return null;
    try {
      return JSON.parse(text) as unknown;
    } catch {
      throw new Error(`mail request failed (${response.status}): ${text}`);
    }
  }

  async function download(path: string): Promise<Response> {
    const response = await send('GET', path);
    if (response.status === 401) throw new Error('mail request failed (401): unauthorized');
    if (!response.ok) throw new Error(`mail request failed (${response.status}): ${await response.text()}`);
    return response;
  }

  const box = (id: string) => `/api/mail/mailboxes/${seg(id)}`;
  const msg = (id: string, uid: string) => `${box(id)}/messages/${seg(uid)}`;

  function outgoing(message: OutgoingMessage, localFiles: readonly File[]): unknown {
    if (localFiles.length === 0) return outgoingBody(message);
    const form = new FormData();
    form.append('message', JSON.stringify(outgoingBody(message)));
    for (const file of localFiles) form.append('file', file, file.name);
    return form;
  }

  return {
    async listMailboxes(): Promise<Mailbox[]> {
      const body = await json('GET', '/api/mail/mailboxes');
      const list = Array.isArray(body) ? body : Array.isArray(obj(body).mailboxes) ? (obj(body).mailboxes as unknown[]) : [];
      return list.map(mailboxFromServer).filter((m): m is Mailbox => m !== null);
    },
    async listMessages(id: string, limit = 200): Promise<MessageSummary[]> {
      const query = new URLSearchParams({ limit: String(limit), sort: 'date', direction: 'desc' });
      const body = await json('GET', `${box(id)}/messages?${query.toString()}`);
      return listingRows(body)
        .map((r) => summaryFromServer(r, id))
        .filter((m): m is MessageSummary => m !== null);
    },
    async searchHeaders(id: string, criteria: object): Promise<MessageSummary[]> {
      return listingRows(await json('POST', `${box(id)}/search/headers`, criteria))
        .map((r) => summaryFromServer(r, id))
        .filter((m): m is MessageSummary => m !== null);
    },
    async getMessage(id: string, uid: string): Promise<ServerMessageDetail> {
      const detail = detailFromServer(await json('GET', `${msg(id, uid)}?parts=full`), id);
      if (!detail) throw new Error('mail request failed (200): no message in the reply');
      return detail;
    },
    async getSource(id: string, uid: string): Promise<string> {
      return (await download(`${msg(id, uid)}/source`)).text();
    },
    async getAttachment(id: string, uid: string, partId: string): Promise<Uint8Array> {
      return new Uint8Array(await (await download(`${msg(id, uid)}/parts/${seg(partId)}`)).arrayBuffer());
    },
    async setFlags(id: string, uids: string[], add: string[], remove: string[]): Promise<void> {
      await json('POST', `${box(id)}/flags`, { uids, add, remove });
    },
    async setKeywords(id: string, uids: string[], add: string[], remove: string[]): Promise<void> {
      await json('POST', `${box(id)}/keywords`, { uids, add, remove });
    },
    async expungeMailbox(id: string): Promise<void> {
      await json('POST', `${box(id)}/expunge`);
    },
    async moveMessages(id: string, uids: string[], destId: string): Promise<void> {
      await json('POST', `${box(id)}/move`, { uids, destMailboxId: destId });
    },
    async createMailbox(path: string, _accountId: string | null): Promise<void> {
      await json('POST', '/api/mail/mailboxes', { name: path });
    },
    async renameMailbox(id: string, newPath: string): Promise<void> {
      await json('PATCH', box(id), { name: newPath });
    },
    async deleteMailbox(id: string): Promise<void> {
      await json('DELETE', box(id));
    },
    /** The identity comes from the signed-in session, not from the source. */
    async identityEmail(): Promise<string | null> {
      return null;
    },
    /** The server files the Sent copy itself. */
    async sendMessage(message: OutgoingMessage, localFiles: readonly File[]): Promise<SendOutcome> {
      await json('POST', '/api/mail/send', outgoing(message, localFiles));
      return {};
    },
    async saveDraft(message: OutgoingMessage, localFiles: readonly File[]): Promise<void> {
      await json('POST', '/api/mail/drafts', outgoing(message, localFiles));
    },
    canSaveDrafts: true as boolean,
  };
}
