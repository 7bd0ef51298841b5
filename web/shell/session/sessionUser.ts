// Who is signed in, as far as the desktop needs it: the name and initial of
// the user button, the sign-in facts of its menu, and the token that the
// preference sync sends. In local shell mode the operating-system user is the
// workspace user; otherwise the stored session is read. Sign-in proper
// replaces this store's contents when it signs a user in or out.
import { create } from 'zustand';
import { provideSessionToken } from '../server/serverClient';
import { readJson, readString, removeKey, STORAGE_KEYS } from '../storage';

export interface SessionUser {
  id: string;
  username: string;
  displayName: string;
  roles: string[];
}

export interface AuthCapabilities {
  mfaRequired: boolean;
  webauthnEnabled: boolean;
  smartcardEnabled: boolean;
}

export interface SessionState {
  token: string | null;
  user: SessionUser | null;
  authProvider: string | null;
  mfaSatisfied: boolean | null;
  webauthnSatisfied: boolean | null;
  smartcardSatisfied: boolean | null;
  authCapabilities: AuthCapabilities | null;
  signOut(reason?: string): void;
}

/** A user as the server sends one: the three names as text and the roles as a list of text. */
export function isSessionUser(v: unknown): v is SessionUser {
  if (typeof v !== 'object' || v === null) return false;
  const u = v as Record<string, unknown>;
  return (
    typeof u.id === 'string' &&
    typeof u.username === 'string' &&
    typeof u.displayName === 'string' &&
    Array.isArray(u.roles) &&
    u.roles.every((r) => typeof r === 'string')
  );
}

const boolOrNull = (v: unknown) => (typeof v === 'boolean' ? v : null);

/** The local user: the shell's user name, else the home folder's name, else "local". */
export function localUser(userName: string | null, homeDirectory: string | null): SessionUser {
  const fromHome = (homeDirectory ?? '').split(/[\\/]/).filter(Boolean).pop() ?? '';
  const name = (userName ?? '').trim() || fromHome || 'local';
  return { id: `local-${name}`, username: name, displayName: name, roles: ['user'] };
}

/** The stored session: the record when it holds a token, else the bare token. */
export function storedSession(): Pick<SessionState, 'token' | 'user' | 'authProvider' | 'mfaSatisfied' | 'webauthnSatisfied' | 'smartcardSatisfied'> {
  const record = readJson<unknown>(STORAGE_KEYS.authSession, null);
  if (typeof record === 'object' && record !== null) {
    const r = record as Record<string, unknown>;
    if (typeof r.token === 'string' && r.token.trim()) {
      return {
        token: r.token,
        user: isSessionUser(r.user) ? r.user : null,
        authProvider: typeof r.authProvider === 'string' ? r.authProvider : null,
        mfaSatisfied: boolOrNull(r.mfaSatisfied),
        webauthnSatisfied: boolOrNull(r.webauthnSatisfied),
        smartcardSatisfied: boolOrNull(r.smartcardSatisfied),
      };
    }
  }
  const token = (readString(STORAGE_KEYS.authToken) ?? '').trim();
  return { token: token || null, user: null, authProvider: null, mfaSatisfied: null, webauthnSatisfied: null, smartcardSatisfied: null };
}

/**
 * The signed-in user's mail address with their names, from the stored session:
 * the server's user record may carry an `email`, else the user name may be an
 * address. Null when neither is one.
 */
export function sessionAddress(): { email: string; displayName: string; username: string } | null {
  const stored = readJson<unknown>(STORAGE_KEYS.authSession, null);
  const raw = typeof stored === 'object' && stored !== null ? (stored as { user?: unknown }).user : null;
  const user = typeof raw === 'object' && raw !== null ? (raw as Record<string, unknown>) : {};
  const text = (v: unknown) => (typeof v === 'string' ? v.trim() : '');
  const email = [text(user.email), text(user.username)].find((v) => v.includes('@'));
  return email ? { email, displayName: text(user.displayName), username: text(user.username) } : null;
}

const signOutListeners = new Set<() => void>();

/**
 * Runs the listener after each sign-out, once the stored session is gone: the
 * desktop, which sits above the session, clears its windows this way.
 */
export function onSignOut(listener: () => void): () => void {
  signOutListeners.add(listener);
  return () => signOutListeners.delete(listener);
}

export const useSession = create<SessionState>((set) => ({
  token: null,
  user: null,
  authProvider: null,
  mfaSatisfied: null,
  webauthnSatisfied: null,
  smartcardSatisfied: null,
  authCapabilities: null,
  signOut: () => {
    removeKey(STORAGE_KEYS.authSession);
    removeKey(STORAGE_KEYS.authToken);
    for (const listener of signOutListeners) listener();
    set({ token: null, user: null, authProvider: null, mfaSatisfied: null, webauthnSatisfied: null, smartcardSatisfied: null, authCapabilities: null });
  },
}));

// The server client sits below the session and asks it for the token at each request.
provideSessionToken(() => useSession.getState().token);

/** The first letter of the display name, else the user name, else "User", in capitals. */
export function userInitial(user: SessionUser | null): string {
  return displayNameOf(user).charAt(0).toUpperCase();
}

export function displayNameOf(user: SessionUser | null): string {
  return user?.displayName?.trim() || user?.username?.trim() || 'User';
}

const ROLE_TITLES: Record<string, string> = {
  admin: 'Platform Admin',
  security_admin: 'Security Admin',
  policy_admin: 'Policy Admin',
  app_registry_admin: 'App Registry Admin',
  global_operator: 'Global Operator',
  country_admin: 'Country Admin',
  auditor: 'Global Auditor',
  app_approver: 'Global App Approver',
  organization_admin: 'Organization Admin',
  site_admin: 'Site Admin',
  department_admin: 'Department Admin',
  user_admin: 'User Admin',
  organization_auditor: 'Organization Auditor',
  site_auditor: 'Site Auditor',
  department_auditor: 'Department Auditor',
  user_auditor: 'User Auditor',
  organization_app_approver: 'Organization App Approver',
  site_app_approver: 'Site App Approver',
  department_app_approver: 'Department App Approver',
  user_app_approver: 'User App Approver',
};

/** A role for display: its title, with the scope id after " · " when it has one. */
export function roleTitle(role: string): string {
  const colon = role.indexOf(':');
  const name = colon < 0 ? role : role.slice(0, colon);
  const scope = colon < 0 ? '' : role.slice(colon + 1);
  const title =
    ROLE_TITLES[name] ??
    name
      .split('_')
      .filter(Boolean)
      .map((w) => w.charAt(0).toUpperCase() + w.slice(1))
      .join(' ');
  return scope ? `${title} · ${scope}` : title;
}
