// The state of the Accounts panel: the list, the one open form, and whether a
// save or removal is running.
import { create } from 'zustand';
import { listAccounts, removeAccount, saveAccount, setAccountSecret, type AccountProtocol, type LocalAccount } from '../../shell/accounts';
import { emptyAccountForm, formFromAccount, portInput, saveAccountForm, validateAccountForm, withProtocol, type AccountForm } from '../../shell/accounts';

function messageOf(error: unknown, fallback: string): string {
  const text = error instanceof Error ? error.message : typeof error === 'string' ? error : '';
  return text || fallback;
}

export type EditableField = 'label' | 'serverUrl' | 'host' | 'port' | 'username' | 'password';

export interface AccountsPanelState {
  loading: boolean;
  accounts: LocalAccount[];
  /** The open form, or null. */
  form: AccountForm | null;
  busy: boolean;
  /** The message under the form, or of a failed removal. */
  error: string | null;
  load(): Promise<void>;
  openNew(): void;
  openEdit(account: LocalAccount): void;
  closeForm(): void;
  setProtocol(protocol: AccountProtocol): void;
  setField(field: EditableField, value: string): void;
  save(): Promise<void>;
  remove(account: LocalAccount): Promise<void>;
}

export const useAccountsPanel = create<AccountsPanelState>((set, get) => ({
  loading: true,
  accounts: [],
  form: null,
  busy: false,
  error: null,

  async load() {
    set({ loading: true });
    try {
      set({ accounts: await listAccounts(), loading: false });
    } catch (error) {
      set({ accounts: [], loading: false, error: messageOf(error, 'Could not load the accounts.') });
    }
  },

  openNew: () => set({ form: emptyAccountForm(), error: null }),
  openEdit: (account) => set({ form: formFromAccount(account), error: null }),
  closeForm: () => set({ form: null, error: null }),

  setProtocol(protocol) {
    const form = get().form;
    if (form) set({ form: withProtocol(form, protocol) });
  },

  setField(field, value) {
    const form = get().form;
    if (form) set({ form: { ...form, [field]: field === 'port' ? portInput(value) : value } });
  },

  async save() {
    const form = get().form;
    if (!form || get().busy) return;
    const invalid = validateAccountForm(form);
    if (invalid) {
      set({ error: invalid });
      return;
    }
    set({ busy: true, error: null });
    try {
      await saveAccountForm(form, { saveAccount, setAccountSecret });
      set({ accounts: await listAccounts(), form: null, busy: false });
    } catch (error) {
      set({ busy: false, error: messageOf(error, 'Could not save the account.') });
    }
  },

  async remove(account) {
    if (get().busy) return;
    set({ busy: true, error: null });
    try {
      await removeAccount(account.id);
      const form = get().form;
      set({ accounts: await listAccounts(), busy: false, form: form?.id === account.id ? null : form });
    } catch (error) {
      set({ busy: false, error: messageOf(error, 'Could not remove the account.') });
    }
  },
}));
