// The workspace server's password vault on the loopback stand-in: it stores
// what clients push (ciphertext only), numbers every change with a revision,
// and keeps the newer of two versions of a record by the clients' stamps.
import type { TestServer } from './testServer';

interface StoredRecord {
  id: string;
  ciphertext: unknown;
  rev: number;
  updatedAt: number;
  deleted: boolean;
}

export interface PasswordsVault {
  header: unknown;
  rev: number;
  records: Map<string, StoredRecord>;
}

interface Change {
  id?: unknown;
  ciphertext?: unknown;
  updatedAt?: unknown;
  deleted?: unknown;
}

/** Registers GET and PUT /api/passwords; requests without the token get 401. */
export function servePasswords(server: TestServer, token: string): PasswordsVault {
  const vault: PasswordsVault = { header: null, rev: 0, records: new Map() };
  const authorised = (headers: Record<string, unknown>) => headers.authorization === `Bearer ${token}`;
  server.on('GET', '/api/passwords', (req) => {
    if (!authorised(req.headers)) return { status: 401, body: { error: 'sign in first' } };
    const since = Number(req.query.get('since') ?? '0') || 0;
    const records = [...vault.records.values()].filter((r) => r.rev > since);
    return { body: { header: vault.header, rev: vault.rev, records } };
  });
  server.on('PUT', '/api/passwords', (req) => {
    if (!authorised(req.headers)) return { status: 401, body: { error: 'sign in first' } };
    const body = req.json() as { changes?: Change[]; header?: unknown };
    if (body.header !== undefined) {
      if (vault.header !== null) return { status: 409, body: { error: 'a vault exists' } };
      vault.header = body.header;
    }
    const results = (body.changes ?? []).map((change) => {
      const id = String(change.id);
      const updatedAt = Number(change.updatedAt);
      const existing = vault.records.get(id);
      if (existing && existing.updatedAt > updatedAt) return { id, accepted: false, record: existing };
      const deleted = change.deleted === true;
      vault.rev += 1;
      const record = { id, ciphertext: deleted ? null : (change.ciphertext ?? null), rev: vault.rev, updatedAt, deleted };
      vault.records.set(id, record);
      return { id, accepted: true, record };
    });
    return { body: { rev: vault.rev, results } };
  });
  return vault;
}
