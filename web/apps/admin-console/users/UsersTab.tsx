import { useCallback, useEffect, useState } from 'react';
import { Dialog } from '../../../shell/ui/Dialog';
import { errorText, send, seg } from '../api';
import { defaultEmailDomain, DELETE_CANCELLED, deleteConfirmed, generatePassword, inviteMessage, refusalText, USER_ROLES } from './users';

interface User {
  id: string;
  username: string;
  displayName?: string;
  email?: string | null;
  roles?: string[];
  enabled?: boolean;
  storageConfig?: { nextcloudEnabled?: boolean; nextcloudQuota?: string };
}

interface Form {
  username: string;
  email: string;
  displayName: string;
  roles: string[];
  nextcloudEnabled: boolean;
  nextcloudQuota: string;
  setup: 'invite' | 'password';
  password: string;
}

const blankForm = (): Form => ({
  username: '',
  email: defaultEmailDomain(location.hostname),
  displayName: '',
  roles: [],
  nextcloudEnabled: true,
  nextcloudQuota: '5 GB',
  setup: 'invite',
  password: '',
});

type Pending = { kind: 'disable' | 'invite' | 'delete' | 'aliases'; user: User } | null;

const PENDING_TITLES = { disable: 'Disable user', invite: 'Send invitation', delete: 'Delete user', aliases: 'Aliases' } as const;

function UserForm({ initial, editing, onDone, onNote }: { initial: Form; editing: User | null; onDone(): void; onNote(t: string): void }) {
  const [f, setF] = useState(initial);
  const set = (p: Partial<Form>) => setF((x) => ({ ...x, ...p }));
  const submit = async () => {
    const storageConfig = { nextcloudEnabled: f.nextcloudEnabled, nextcloudQuota: f.nextcloudQuota };
    if (editing) {
      if (f.password) {
        const p = await send('POST', `/api/users/${seg(editing.id)}/password`, { password: f.password }, { base: 'page' });
        if (!p.ok) return onNote(`Password reset failed (${p.status})`);
      }
      const a = await send('PUT', `/api/users/${seg(editing.id)}`, { displayName: f.displayName, email: f.email, roles: f.roles, storageConfig }, { base: 'page' });
      if (!a.ok) return onNote(refusalText(a.status, a.body));
      onNote(`Saved ${editing.username}.`);
      return onDone();
    }
    const body: Record<string, unknown> = { username: f.username.trim(), email: f.email.trim(), displayName: f.displayName.trim(), roles: f.roles, storageConfig };
    let generated: string | null = null;
    if (f.setup === 'password') {
      generated = f.password ? null : generatePassword();
      body.password = f.password || generated;
    } else body.invite = { email: f.email.trim() };
    const a = await send('POST', '/api/users', body, { base: 'page' });
    if (!a.ok) return onNote(refusalText(a.status, a.body));
    onNote(generated ? `Created ${f.username}. Generated password: ${generated}` : `Created ${f.username}.`);
    onDone();
  };
  return (
    <form className="ow-admin__form" aria-label={editing ? `Edit ${editing.username}` : 'Create User'} onSubmit={(e) => (e.preventDefault(), void submit().catch((x) => onNote(errorText(x))))}>
      {!editing && (
        <label>
          User name
          <input required value={f.username} onChange={(e) => set({ username: e.target.value })} />
        </label>
      )}
      <label>
        E-mail
        <input value={f.email} onChange={(e) => set({ email: e.target.value })} />
      </label>
      <label>
        Display name
        <input value={f.displayName} onChange={(e) => set({ displayName: e.target.value })} />
      </label>
      <fieldset>
        <legend>Roles</legend>
        {USER_ROLES.map((r) => (
          <label key={r} className="ow-admin__check">
            <input type="checkbox" checked={f.roles.includes(r)} onChange={(e) => set({ roles: e.target.checked ? [...f.roles, r] : f.roles.filter((x) => x !== r) })} />
            {r}
          </label>
        ))}
      </fieldset>
      <label className="ow-admin__check">
        <input type="checkbox" checked={f.nextcloudEnabled} onChange={(e) => set({ nextcloudEnabled: e.target.checked })} />
        Nextcloud storage
      </label>
      <label>
        Quota
        <input value={f.nextcloudQuota} onChange={(e) => set({ nextcloudQuota: e.target.value })} />
      </label>
      {!editing && (
        <fieldset>
          <legend>Account setup</legend>
          <label className="ow-admin__check">
            <input type="radio" name="setup" checked={f.setup === 'invite'} onChange={() => set({ setup: 'invite' })} />
            Send an invitation
          </label>
          <label className="ow-admin__check">
            <input type="radio" name="setup" checked={f.setup === 'password'} onChange={() => set({ setup: 'password' })} />
            Set a password
          </label>
        </fieldset>
      )}
      {(editing || f.setup === 'password') && (
        <label>
          {editing ? 'New password' : 'Password'}
          <input type="password" autoComplete="new-password" placeholder={editing ? 'Leave blank to keep' : 'Leave blank to auto-generate'} value={f.password} onChange={(e) => set({ password: e.target.value })} />
        </label>
      )}
      <div className="ow-admin__actions">
        <button type="submit" className="ow-admin__primary">
          {editing ? 'Save' : 'Create User'}
        </button>
        <button type="button" onClick={onDone}>
          Cancel
        </button>
      </div>
    </form>
  );
}

function Aliases({ user, onNote }: { user: User; onNote(t: string): void }) {
  const [aliases, setAliases] = useState<string[] | null>(null);
  const [off, setOff] = useState(false);
  const [draft, setDraft] = useState('');
  // eslint-disable-next-line @typescript-eslint/no-explicit-any -- the server's JSON, checked at each use
  const take = (a: { ok: boolean; status: number; body: any }) => {
    if (a.status === 501) return setOff(true);
    if (!a.ok) return onNote(refusalText(a.status, a.body));
    setAliases(Array.isArray(a.body?.aliases) ? a.body.aliases : []);
  };
  useEffect(() => {
    send('GET', `/api/users/${seg(user.id)}/aliases`, undefined, { base: 'page' }).then(take, (e) => onNote(errorText(e)));
    // eslint-style exhaustive deps would refetch on every note; the user is what matters.
  }, [user.id]); // eslint-disable-line react-hooks/exhaustive-deps
  if (off) return <p className="ow-admin__hint">Aliases are not enabled on this deployment.</p>;
  return (
    <div className="ow-admin__aliases" aria-label={`Aliases of ${user.username}`}>
      {(aliases ?? []).map((a) => (
        <span key={a} className="ow-admin__chip">
          {a}
          <button type="button" aria-label={`Remove ${a}`} onClick={() => void send('DELETE', `/api/users/${seg(user.id)}/aliases/${seg(a)}`, undefined, { base: 'page' }).then(take)}>
            ×
          </button>
        </span>
      ))}
      <input aria-label="New alias" placeholder="alias@example.org" value={draft} onChange={(e) => setDraft(e.target.value)} />
      <button type="button" disabled={!draft.trim()} onClick={() => void send('POST', `/api/users/${seg(user.id)}/aliases`, { alias: draft.trim() }, { base: 'page' }).then((a) => (take(a), setDraft('')))}>
        Add alias
      </button>
    </div>
  );
}

export default function UsersTab() {
  const [users, setUsers] = useState<User[] | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [note, setNote] = useState<string | null>(null);
  const [form, setForm] = useState<{ user: User | null } | null>(null);
  const [pending, setPending] = useState<Pending>(null);
  const [typed, setTyped] = useState('');

  const load = useCallback(async () => {
    try {
      const a = await send('GET', '/api/users', undefined, { base: 'page' });
      if (!a.ok) throw new Error(refusalText(a.status, a.body));
      setUsers(Array.isArray(a.body) ? a.body : Array.isArray(a.body?.users) ? a.body.users : []);
      setError(null);
    } catch (e) {
      setError(errorText(e));
    }
  }, []);
  useEffect(() => void load(), [load]);

  const act = async (run: () => Promise<string>) => {
    try {
      setNote(await run());
    } catch (e) {
      setNote(errorText(e));
    }
    setPending(null);
    setTyped('');
    void load();
  };
  const setEnabled = (u: User, enabled: boolean) =>
    act(async () => {
      const a = await send('POST', `/api/users/${seg(u.id)}/${enabled ? 'enable' : 'disable'}`, undefined, { base: 'page' });
      return a.ok ? `${u.username} ${enabled ? 'enabled' : 'disabled'}.` : refusalText(a.status, a.body);
    });
  const invite = (u: User, email: string) =>
    act(async () => {
      const a = await send('POST', `/api/users/${seg(u.id)}/invite`, { email }, { base: 'page' });
      return inviteMessage(a.status, email, a.body);
    });
  const remove = (u: User) =>
    act(async () => {
      if (!deleteConfirmed(typed, u.username)) return DELETE_CANCELLED;
      const a = await send('DELETE', `/api/users/${seg(u.id)}`, undefined, { base: 'page', headers: { 'x-delete-mode': 'permanent' } });
      return a.ok ? `${u.username} permanently deleted.` : refusalText(a.status, a.body);
    });

  const editForm = (u: User): Form => ({
    ...blankForm(),
    username: u.username,
    email: u.email ?? '',
    displayName: u.displayName ?? '',
    roles: u.roles ?? [],
    nextcloudEnabled: u.storageConfig?.nextcloudEnabled !== false,
    nextcloudQuota: u.storageConfig?.nextcloudQuota ?? '5 GB',
  });

  return (
    <section className="ow-admin__panel" aria-label="Users">
      <div className="ow-admin__actions">
        <button type="button" className="ow-admin__primary" onClick={() => setForm({ user: null })}>
          Create User
        </button>
        <button type="button" onClick={() => void load()}>
          Refresh
        </button>
      </div>
      {note && <p className="ow-admin__note" role="status">{note}</p>}
      {error && <p className="ow-admin__error" role="alert">{error}</p>}
      {form && <UserForm key={form.user?.id ?? 'new'} initial={form.user ? editForm(form.user) : blankForm()} editing={form.user} onNote={setNote} onDone={() => (setForm(null), void load())} />}
      {pending && (
        <Dialog
          title={PENDING_TITLES[pending.kind]}
          onClose={() => (setPending(null), setTyped(''))}
          className="ow-admin__confirm"
          buttons={
            <>
              <button type="button" onClick={() => (setPending(null), setTyped(''))}>
                {pending.kind === 'aliases' ? 'Close' : 'Cancel'}
              </button>
              {pending.kind === 'disable' && (
                <button type="button" className="ow-admin__danger" onClick={() => void setEnabled(pending.user, false)}>
                  Disable
                </button>
              )}
              {pending.kind === 'invite' && (
                <button type="button" className="ow-dialog__primary" disabled={!typed.trim()} onClick={() => void invite(pending.user, typed.trim())}>
                  Send Invite
                </button>
              )}
              {pending.kind === 'delete' && (
                <button type="button" className="ow-admin__danger" onClick={() => void remove(pending.user)}>
                  Delete permanently
                </button>
              )}
            </>
          }
        >
          {pending.kind === 'disable' && <p>Disable {pending.user.username}? Their data is kept and the account can be enabled again.</p>}
          {pending.kind === 'invite' && (
            <label className="ow-dialog__field">
              Send an invitation to
              <input type="email" value={typed} onChange={(e) => setTyped(e.target.value)} />
            </label>
          )}
          {pending.kind === 'delete' && (
            <>
              <p>This permanently deletes {pending.user.username} and their data. Type the user name to confirm.</p>
              <input aria-label="User name to delete" value={typed} onChange={(e) => setTyped(e.target.value)} />
            </>
          )}
          {pending.kind === 'aliases' && <Aliases user={pending.user} onNote={setNote} />}
        </Dialog>
      )}
      {users && (
        <table className="ow-admin__table">
          <thead>
            <tr>
              <th>User</th>
              <th>E-mail</th>
              <th>Roles</th>
              <th>Status</th>
              <th />
            </tr>
          </thead>
          <tbody>
            {users.map((u) => (
              <tr key={u.id} data-user={u.username}>
                <td>
                  <strong>{u.displayName || u.username}</strong>
                  <div className="ow-admin__hint">{u.username}</div>
                </td>
                <td>{u.email ?? ''}</td>
                <td>{(u.roles ?? []).join(', ')}</td>
                <td>{u.enabled === false ? 'Disabled' : 'Active'}</td>
                <td className="ow-admin__row-actions">
                  <button type="button" onClick={() => setForm({ user: u })}>Edit</button>
                  {u.enabled === false ? (
                    <button type="button" onClick={() => void setEnabled(u, true)}>Enable</button>
                  ) : (
                    <button type="button" onClick={() => setPending({ kind: 'disable', user: u })}>Disable</button>
                  )}
                  <button type="button" onClick={() => (setTyped(u.email ?? ''), setPending({ kind: 'invite', user: u }))}>Invite</button>
                  <button type="button" onClick={() => setPending({ kind: 'aliases', user: u })}>Aliases</button>
                  <button type="button" className="ow-admin__danger" onClick={() => (setTyped(''), setPending({ kind: 'delete', user: u }))}>Delete</button>
                </td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
    </section>
  );
}
