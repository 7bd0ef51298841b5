// The signed-in session as this page keeps it. In a browser the record under
// one local-storage key holds everything, token included. Inside the desktop
// program the token lives only in the credential store: the record there keeps
// the user and the times, and the token is joined to it at start-up.
import { isSessionUser } from '../session/sessionUser';
import { readJson, readString, removeKey, STORAGE_KEYS, writeJson } from '../storage';

export type AuthProvider = 'password' | 'oidc' | 'saml';

export interface AuthUser {
  id: string;
  username: string;
  displayName: string;
  roles: string[];
  groups?: string[];
}

export interface FactorFlags {
  mfaSatisfied: boolean | null;
  webauthnSatisfied: boolean | null;
  smartcardSatisfied: boolean | null;
}

export interface AuthSession extends FactorFlags {
  token: string;
  user: AuthUser | null;
  issuedAt: string | null;
  expiresAt: string | null;
  authProvider: AuthProvider | null;
}

export const NO_FACTORS: FactorFlags = { mfaSatisfied: null, webauthnSatisfied: null, smartcardSatisfied: null };

export function isAuthUser(v: unknown): v is AuthUser {
  return isSessionUser(v);
}

/** The user as the server sent it; fields other parts read (an e-mail address) are kept. */
export function readUser(v: unknown): AuthUser | null {
  return isAuthUser(v) ? { ...v, roles: [...v.roles] } : null;
}

const textOrNull = (v: unknown) => (typeof v === 'string' ? v : null);
const boolOrNull = (v: unknown) => (typeof v === 'boolean' ? v : null);

export function readProvider(v: unknown): AuthProvider | null {
  return v === 'password' || v === 'oidc' || v === 'saml' ? v : null;
}

export function readFactors(r: Record<string, unknown>): FactorFlags {
  return {
    mfaSatisfied: boolOrNull(r.mfaSatisfied),
    webauthnSatisfied: boolOrNull(r.webauthnSatisfied),
    smartcardSatisfied: boolOrNull(r.smartcardSatisfied),
  };
}

/** The session fields of a record or an answer; the token is the caller's. */
export function sessionFields(raw: unknown, token: string): AuthSession {
  const r = (typeof raw === 'object' && raw !== null ? raw : {}) as Record<string, unknown>;
  return {
    token,
    user: readUser(r.user),
    issuedAt: textOrNull(r.issuedAt),
    expiresAt: textOrNull(r.expiresAt),
    authProvider: readProvider(r.authProvider),
    ...readFactors(r),
  };
}

export function tokenOnlySession(token: string, authProvider: AuthProvider | null = null): AuthSession {
  return { token, user: null, issuedAt: null, expiresAt: null, authProvider, ...NO_FACTORS };
}

/**
 * The stored session: a record with a non-blank token wins; else the bare
 * token key (an older page's) gives a session of the token alone. A blank bare
 * key is removed with the record.
 */
export function readStoredSession(): AuthSession | null {
  const record = readJson<unknown>(STORAGE_KEYS.authSession, null);
  const r = typeof record === 'object' && record !== null ? (record as Record<string, unknown>) : null;
  if (r && typeof r.token === 'string' && r.token.trim()) return sessionFields(r, r.token.trim());
  const bare = readString(STORAGE_KEYS.authToken);
  if (bare !== null && !bare.trim()) {
    removeKey(STORAGE_KEYS.authSession);
    removeKey(STORAGE_KEYS.authToken);
    return null;
  }
  return bare ? tokenOnlySession(bare.trim()) : null;
}

/** The stored record's user, times and flags without a token (the program's record). */
export function readStoredRecord(): Omit<AuthSession, 'token'> | null {
  const record = readJson<unknown>(STORAGE_KEYS.authSession, null);
  if (typeof record !== 'object' || record === null) return null;
  const { token: _t, ...rest } = sessionFields(record, '');
  return rest;
}

/**
 * Stores the session, or removes it when there is none. `withToken` false
 * keeps the token out of local storage (the program's credential store holds
 * it). The bare token key is never written: one copy of the token is enough.
 */
export function writeStoredSession(session: AuthSession | null, withToken = true): void {
  removeKey(STORAGE_KEYS.authToken);
  if (!session || !session.token.trim()) {
    removeKey(STORAGE_KEYS.authSession);
    return;
  }
  const { token, ...rest } = session;
  writeJson(STORAGE_KEYS.authSession, withToken ? { token, ...rest } : rest);
}
