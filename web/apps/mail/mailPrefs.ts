// The Mail app's small preference store: JSON values by key, kept in the
// page's local storage on this device, or in the workspace server's
// preferences when signed in to one. Reading never fails: a missing key or
// an error gives the caller's default.
import { apiUrl, authHeaders, jsonHeaders } from '../../shell/server/serverClient';

export const MAIL_PREFS = {
  signatures: 'mailSignatures',
  legacySignature: 'mailSignature',
  savedSearches: 'mailSavedSearches',
  folderColors: 'mailFolderColors',
  rules: 'mailRules',
} as const;

export const LOCAL_PREFIX = 'ow.settings.';

export interface PreferenceStore {
  read<T>(key: string, fallback: T): Promise<T>;
  /** Throws the failure text; the dialog that saved shows it. */
  write(key: string, value: unknown): Promise<void>;
}

export function localPreferenceStore(storage: Pick<Storage, 'getItem' | 'setItem'>): PreferenceStore {
  return {
    async read<T>(key: string, fallback: T): Promise<T> {
      try {
        const raw = storage.getItem(LOCAL_PREFIX + key);
        return raw === null ? fallback : (JSON.parse(raw) as T);
      } catch {
        return fallback;
      }
    },
    async write(key, value) {
      storage.setItem(LOCAL_PREFIX + key, JSON.stringify(value));
    },
  };
}

export interface ServerPreferenceDeps {
  baseUrl: () => string;
  token: () => string | null;
  fetch?: typeof fetch;
}

export function serverPreferenceStore(deps: ServerPreferenceDeps): PreferenceStore {
  const doFetch = (url: string, init: RequestInit) => (deps.fetch ?? fetch)(url, init);
  const url = () => apiUrl(deps.baseUrl(), '/api/preferences');
  return {
    async read<T>(key: string, fallback: T): Promise<T> {
      try {
        const response = await doFetch(url(), { headers: authHeaders(deps.token()) });
        if (!response.ok) throw new Error(`failed to load preferences (${response.status})`);
        const all: unknown = await response.json();
        if (typeof all !== 'object' || all === null || !(key in all)) return fallback;
        const value = (all as Record<string, unknown>)[key];
        return value === undefined || value === null ? fallback : (value as T);
      } catch {
        return fallback;
      }
    },
    async write(key, value) {
      const response = await doFetch(url(), {
        method: 'PUT',
        headers: jsonHeaders(deps.token()),
        body: JSON.stringify({ [key]: value }),
      });
      if (!response.ok) throw new Error(`failed to save preferences (${response.status})`);
    },
  };
}
