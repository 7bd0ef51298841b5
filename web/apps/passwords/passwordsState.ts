// The app's page-wide state over the one vault store of the page: every
// Passwords window shows the same vault, locked or unlocked together.
import { create } from 'zustand';
import { isLocalMode } from '../../shell/bridge';
import { createLocalBackend, createServerBackend } from './backends';
import { folderOf, type Entry } from './entries';
import { readCollapsed, readGroups, writeCollapsed, writeGroups } from './groups';
import { WrongMasterPasswordError } from './vaultCrypto';
import { VaultRefusedError } from './vaultFormat';
import { createVaultStore, VAULT_EXISTS, type OpenReport, type VaultStore } from './vaultStore';

let vault: VaultStore | null = null;

/** The page's vault store, over the back end of the shell mode settled at start-up. */
export function pageVault(): VaultStore {
  vault ??= createVaultStore(isLocalMode() ? createLocalBackend() : createServerBackend());
  return vault;
}

export type Phase = 'loading' | 'create' | 'unlock' | 'ready';

export interface PasswordsState {
  phase: Phase;
  entries: Entry[];
  /** Records that did not decrypt; the rest of the vault is open. */
  corrupt: string[];
  canRemember: boolean;
  /** A vault file is there but cannot be read: the create screen says so. */
  damaged: boolean;
  /** What the opened vault tells the user once: a damaged file kept aside, a key that could not be remembered. */
  notices: string[];
  /** Group names the user created on this device. */
  groups: string[];
  collapsed: string[];
  start(): Promise<void>;
  create(password: string, remember: boolean): Promise<void>;
  unlock(password: string, remember: boolean): Promise<void>;
  lock(): void;
  save(entry: Entry): Promise<Entry>;
  remove(id: string): Promise<void>;
  sync(): Promise<void>;
  addGroup(name: string): void;
  deleteGroup(name: string): Promise<void>;
  toggleCollapsed(name: string): void;
}

export const DAMAGED_VAULT =
  'A vault already exists on this device, but its file cannot be read. Nothing in it is lost: creating a new vault keeps the damaged file aside under another name instead of writing over it.';
export const REMEMBER_FAILED = 'This device could not remember the vault (no keyring is available): you will be asked for the master password next time.';

/** What the unlock and create screens say about a failure. */
export function failureText(error: unknown): string {
  if (error instanceof WrongMasterPasswordError) return 'Incorrect master password.';
  if (error instanceof VaultRefusedError) return error.message;
  if (error instanceof Error && error.message === VAULT_EXISTS) return `${VAULT_EXISTS}.`;
  return 'Something went wrong. Please try again.';
}

let starting: Promise<void> | null = null;
let unsubscribe: (() => void) | null = null;

export const usePasswords = create<PasswordsState>((set, get) => {
  const opened = (report: OpenReport, notices: string[] = []) =>
    set({ phase: 'ready', entries: pageVault().list(), corrupt: report.corrupt, damaged: false, notices });

  /** Keeps the key on this device as asked; a refusal is told, the vault stays open either way. */
  async function keepKey(v: VaultStore, remember: boolean): Promise<string[]> {
    if (!v.canRemember) return [];
    try {
      await (remember ? v.remember() : v.forget());
      return [];
    } catch {
      return remember ? [REMEMBER_FAILED] : [];
    }
  }

  function watch(v: VaultStore) {
    unsubscribe ??= v.subscribe(() => set({ entries: v.list(), corrupt: v.corrupt() }));
  }

  return {
    phase: 'loading',
    entries: [],
    corrupt: [],
    canRemember: false,
    damaged: false,
    notices: [],
    groups: readGroups(),
    collapsed: readCollapsed(),

    start() {
      starting ??= (async () => {
        const v = pageVault();
        watch(v);
        set({ canRemember: v.canRemember, groups: readGroups(), collapsed: readCollapsed() });
        try {
          if (!(await v.exists())) {
            const damaged = (await v.backend.unreadable?.().catch(() => false)) ?? false;
            set({ phase: 'create', damaged });
            return;
          }
          const report = await v.tryUnlockRemembered();
          if (report) opened(report);
          else set({ phase: 'unlock' });
        } catch {
          set({ phase: 'unlock' });
        }
      })();
      return starting;
    },

    async create(password, remember) {
      const v = pageVault();
      const { setAside } = await v.create(password);
      const notices = setAside ? [`The damaged vault file was kept as ${setAside}, beside the new vault.`] : [];
      // The vault exists whether or not the key can be kept on this device.
      if (remember) notices.push(...(await keepKey(v, true)));
      opened({ corrupt: [] }, notices);
    },

    async unlock(password, remember) {
      const v = pageVault();
      const report = await v.unlock(password);
      opened(report, await keepKey(v, remember));
    },

    lock() {
      pageVault().lock();
      set({ phase: 'unlock', entries: [], corrupt: [], notices: [] });
    },

    save: (entry) => pageVault().save(entry),
    remove: (id) => pageVault().remove(id),

    async sync() {
      if (get().phase !== 'ready') return;
      await pageVault().sync();
    },

    addGroup(name) {
      const trimmed = name.trim();
      if (!trimmed || get().groups.includes(trimmed)) return;
      set({ groups: writeGroups([...get().groups, trimmed]) });
    },

    async deleteGroup(name) {
      set({ groups: writeGroups(get().groups.filter((g) => g !== name)) });
      const members = get().entries.filter((e) => folderOf(e) === name);
      for (const entry of members) await pageVault().save({ ...entry, folder: '' });
    },

    toggleCollapsed(name) {
      const collapsed = get().collapsed.includes(name) ? get().collapsed.filter((g) => g !== name) : [...get().collapsed, name];
      writeCollapsed(collapsed);
      set({ collapsed });
    },
  };
});
