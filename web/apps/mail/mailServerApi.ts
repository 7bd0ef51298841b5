// The workspace server's mail tags, rules and away reply.
import { apiUrl, authHeaders, failureDetail, jsonHeaders, pathSegment, requestFailed } from '../../shell/server/serverClient';
import type { MailRule } from './rules';

export interface MailTag {
  id: string;
  keyword: string;
  displayName: string;
  color: string;
}

export interface VacationPart {
  enabled: boolean;
  subject: string;
  message: string;
}

export interface Vacation {
  days: number;
  internal: VacationPart;
  external: VacationPart;
}

export function defaultVacation(): Vacation {
  return {
    days: 7,
    internal: { enabled: false, subject: '', message: '' },
    external: { enabled: false, subject: '', message: '' },
  };
}

export function vacationActive(v: Vacation): boolean {
  return v.internal.enabled || v.external.enabled;
}

/** 1..365; a non-number reads as 1. */
export function clampDays(value: unknown): number {
  const n = typeof value === 'number' ? value : Number.parseInt(String(value), 10);
  if (!Number.isFinite(n)) return 1;
  return Math.min(365, Math.max(1, Math.round(n)));
}

export function canSaveVacation(v: Vacation): boolean {
  return [v.internal, v.external].every((part) => !part.enabled || part.message.trim() !== '');
}

export const TAG_KEYWORD = /^[A-Za-z0-9_-]{1,64}$/;

export class MailRulesNotSupportedError extends Error {
  constructor() {
    super('mail rules are not available on this server');
    this.name = 'MailRulesNotSupportedError';
  }
}
export class MailVacationNotSupportedError extends Error {
  constructor() {
    super('the away auto-reply is not available on this server');
    this.name = 'MailVacationNotSupportedError';
  }
}
export class MailRulesError extends Error {
  constructor(
    readonly status: number,
    message: string,
  ) {
    super(message);
    this.name = 'MailRulesError';
  }
}
export class MailVacationError extends Error {
  constructor(
    readonly status: number,
    message: string,
  ) {
    super(message);
    this.name = 'MailVacationError';
  }
}

/** The reply's JSON `message`, else its `error`, else "HTTP <status>". */
export function replyMessage(status: number, text: string): string {
  try {
    const body: unknown = JSON.parse(text);
    if (typeof body === 'object' && body !== null) {
      const b = body as Record<string, unknown>;
      if (typeof b.message === 'string' && b.message) return b.message;
      if (typeof b.error === 'string' && b.error) return b.error;
    }
  } catch {
    // not JSON
  }
  return `HTTP ${status}`;
}

export interface MailServerDeps {
  baseUrl: () => string;
  token: () => string | null;
  fetch?: typeof fetch;
}

export function createMailServerApi(deps: MailServerDeps) {
  const doFetch = (url: string, init: RequestInit) => (deps.fetch ?? fetch)(url, init);
  const url = (path: string) => apiUrl(deps.baseUrl(), path);

  async function call(path: string, method: string, body?: unknown): Promise<{ status: number; ok: boolean; text: string }> {
    const init: RequestInit = { method, headers: body === undefined ? authHeaders(deps.token()) : jsonHeaders(deps.token()) };
    if (body !== undefined) init.body = JSON.stringify(body);
    const response = await doFetch(url(path), init);
    return { status: response.status, ok: response.ok, text: await response.text() };
  }

  function json(text: string): Record<string, unknown> {
    try {
      const value: unknown = JSON.parse(text);
      return typeof value === 'object' && value !== null ? (value as Record<string, unknown>) : {};
    } catch {
      return {};
    }
  }

  async function tagCall(path: string, method: string, operation: string, body?: unknown) {
    const reply = await call(path, method, body);
    if (!reply.ok) throw requestFailed(operation, reply.status, failureDetail(reply.text) || undefined);
    return reply.text.trim() ? (JSON.parse(reply.text) as unknown) : null;
  }

  async function rulesCall(method: string, body?: unknown): Promise<Record<string, unknown>> {
    const reply = await call('/api/mail/rules', method, body);
    if (reply.status === 404) throw new MailRulesNotSupportedError();
    if (!reply.ok) throw new MailRulesError(reply.status, replyMessage(reply.status, reply.text));
    return json(reply.text);
  }

  async function vacationCall(method: string, body?: unknown): Promise<Record<string, unknown>> {
    const reply = await call('/api/mail/vacation', method, body);
    if (reply.status === 404) throw new MailVacationNotSupportedError();
    if (!reply.ok) throw new MailVacationError(reply.status, replyMessage(reply.status, reply.text));
    return json(reply.text);
  }

  return {
    async listTags(): Promise<MailTag[]> {
      const value = await tagCall('/api/mail/tags', 'GET', 'list mail tags');
      return Array.isArray(value) ? (value as MailTag[]) : [];
    },
    async createTag(tag: Omit<MailTag, 'id'>): Promise<MailTag> {
      return (await tagCall('/api/mail/tags', 'POST', 'create mail tag', tag)) as MailTag;
    },
    async updateTag(id: string, patch: Pick<MailTag, 'displayName' | 'color'>): Promise<MailTag> {
      return (await tagCall(`/api/mail/tags/${pathSegment(id)}`, 'PATCH', 'update mail tag', patch)) as MailTag;
    },
    async deleteTag(id: string): Promise<void> {
      await tagCall(`/api/mail/tags/${pathSegment(id)}`, 'DELETE', 'delete mail tag');
    },
    async getRules(): Promise<MailRule[]> {
      const body = await rulesCall('GET');
      return Array.isArray(body.rules) ? (body.rules as MailRule[]) : [];
    },
    async saveRules(rules: MailRule[]): Promise<MailRule[]> {
      const body = await rulesCall('PUT', { rules });
      return Array.isArray(body.rules) ? (body.rules as MailRule[]) : rules;
    },
    async getVacation(): Promise<Vacation> {
      const body = await vacationCall('GET');
      return readVacation(body.vacation);
    },
    async saveVacation(vacation: Vacation): Promise<Vacation> {
      const body = await vacationCall('PUT', { vacation });
      return body.vacation === undefined ? vacation : readVacation(body.vacation);
    },
  };
}

export type MailServerApi = ReturnType<typeof createMailServerApi>;

function readPart(value: unknown): VacationPart {
  const v = typeof value === 'object' && value !== null ? (value as Record<string, unknown>) : {};
  return {
    enabled: v.enabled === true,
    subject: typeof v.subject === 'string' ? v.subject : '',
    message: typeof v.message === 'string' ? v.message : '',
  };
}

export function readVacation(value: unknown): Vacation {
  if (typeof value !== 'object' || value === null) return defaultVacation();
  const v = value as Record<string, unknown>;
  return { days: v.days === undefined ? 7 : clampDays(v.days), internal: readPart(v.internal), external: readPart(v.external) };
}
