// The unlocked vault: toolbar, grouped list and the detail pane.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { HANDOVER, postHandover } from '../../shell/apps/handover';
import { windows } from '../../shell/sdk/windows';
import { useContextMenu, type MenuItem } from '../../shell/ui/ContextMenu';
import { EntryDetail } from './EntryDetail';
import { folderOf, matchesSearch, newEntry, type Entry, type EntryType } from './entries';
import { allGroups, listSections } from './groups';
import { nextStamp } from './vaultStore';
import { usePasswords } from './passwordsState';
import { VaultList } from './VaultList';

const NOTICE_MS = 2200;

function useNotice(): [string | null, (text: string) => void] {
  const [notice, setNotice] = useState<string | null>(null);
  const timer = useRef<number | undefined>(undefined);
  useEffect(() => () => window.clearTimeout(timer.current), []);
  const show = useCallback((text: string) => {
    window.clearTimeout(timer.current);
    setNotice(text);
    timer.current = window.setTimeout(() => setNotice(null), NOTICE_MS);
  }, []);
  return [notice, show];
}

/**
 * The address waits in the Web Browser's channel, then the Browser is brought
 * forward. Bringing it forward takes the `windows.open` capability, which
 * Passwords holds only when granted; without it the Browser takes the
 * address when it next starts or, when it runs already, at once.
 */
function openInBrowser(url: string): void {
  const channel = HANDOVER.browserUrl;
  postHandover(channel, url);
  void windows.openApp(channel.appId, 'passwords').catch(() => undefined);
}

/** What the detail pane edits: a copy of a stored entry, or a new one not yet saved. */
interface Editing {
  draft: Entry;
  /** The stored version the draft started from; null for a new entry. */
  base: Entry | null;
}

function corruptText(n: number): string {
  return n === 1 ? '1 entry could not be decrypted and is not shown.' : `${n} entries could not be decrypted and are not shown.`;
}

export function VaultView() {
  const entries = usePasswords((s) => s.entries);
  const corrupt = usePasswords((s) => s.corrupt);
  const notices = usePasswords((s) => s.notices);
  const userGroups = usePasswords((s) => s.groups);
  const collapsed = usePasswords((s) => s.collapsed);
  const { save, remove, lock, sync, addGroup, deleteGroup, toggleCollapsed } = usePasswords.getState();
  const [query, setQuery] = useState('');
  const [editing, setEditing] = useState<Editing | null>(null);
  const [naming, setNaming] = useState(false);
  const [busy, setBusy] = useState(false);
  const [notice, notify] = useNotice();

  const groups = useMemo(() => allGroups(userGroups, entries), [userGroups, entries]);
  const shown = useMemo(() => entries.filter((e) => matchesSearch(e, query)), [entries, query]);
  const sections = useMemo(() => listSections(shown, groups, query.trim() ? [] : collapsed), [shown, groups, collapsed, query]);

  // What another window or device changed reaches an unedited draft; an
  // edited one is left alone so that no typing is lost.
  useEffect(() => {
    if (!editing?.base) return;
    const stored = entries.find((e) => e.id === editing.base!.id);
    if (stored === editing.base) return;
    const untouched = JSON.stringify(editing.draft) === JSON.stringify(editing.base);
    if (!untouched) return;
    setEditing(stored ? { draft: stored, base: stored } : null);
  }, [entries, editing]);

  // Changes made elsewhere are fetched when the user comes back to the page.
  useEffect(() => {
    const refresh = () => {
      if (document.visibilityState === 'visible') void sync().catch(() => undefined);
    };
    window.addEventListener('focus', refresh);
    document.addEventListener('visibilitychange', refresh);
    return () => {
      window.removeEventListener('focus', refresh);
      document.removeEventListener('visibilitychange', refresh);
    };
  }, [sync]);

  const add = (type: EntryType, folder?: string) => setEditing({ draft: newEntry(type, nextStamp(), folder), base: null });

  const onSave = async () => {
    if (!editing) return;
    if (!editing.draft.name.trim()) return notify('Give it a name first');
    setBusy(true);
    try {
      const saved = await save(editing.draft);
      setEditing({ draft: saved, base: saved });
      notify('Saved');
    } catch {
      notify('Something went wrong. Please try again.');
    } finally {
      setBusy(false);
    }
  };

  const onDelete = async () => {
    if (!editing?.base) return;
    setBusy(true);
    try {
      await remove(editing.base.id);
      setEditing(null);
    } catch {
      notify('Something went wrong. Please try again.');
    } finally {
      setBusy(false);
    }
  };

  const moveTo = (entryId: string, folder: string) => {
    const entry = entries.find((e) => e.id === entryId);
    if (!entry || folderOf(entry) === folder) return;
    void save({ ...entry, folder }).catch(() => notify('Something went wrong. Please try again.'));
  };

  const openMenu = (x: number, y: number, items: MenuItem[]) => useContextMenu.getState().open(x, y, items);
  const listMenu = (x: number, y: number) =>
    openMenu(x, y, [
      { label: 'New login', action: () => add('login') },
      { label: 'New note', action: () => add('note') },
      { label: 'New group', action: () => setNaming(true) },
    ]);
  const groupMenu = (group: string, x: number, y: number) =>
    openMenu(x, y, [
      { label: `New login in “${group}”`, action: () => add('login', group) },
      { label: `New note in “${group}”`, action: () => add('note', group) },
      {
        label: 'Delete group',
        danger: true,
        action: () => void deleteGroup(group).catch(() => notify('Something went wrong. Please try again.')),
      },
    ]);

  return (
    <div className="pw-vault">
      <div className="pw-toolbar" role="toolbar" aria-label="Vault">
        <input className="pw-input pw-toolbar__search" type="search" placeholder="Search vault" aria-label="Search vault" value={query} onChange={(e) => setQuery(e.target.value)} />
        <button type="button" className="pw-button" onClick={() => add('login')}>
          Add login
        </button>
        <button type="button" className="pw-button" onClick={() => add('note')}>
          Add secure note
        </button>
        <button type="button" className="pw-button" onClick={lock}>
          Lock the vault
        </button>
      </div>
      {corrupt.length > 0 && (
        <p className="pw-banner" role="status" data-testid="corrupt-notice">
          {corruptText(corrupt.length)}
        </p>
      )}
      {notices.map((text) => (
        <p key={text} className="pw-banner" role="status" data-testid="vault-notice">
          {text}
        </p>
      ))}
      <div className="pw-panes">
        <VaultList
          sections={sections}
          empty={entries.length === 0}
          searching={query.trim() !== ''}
          selectedId={editing?.base?.id ?? null}
          naming={naming}
          onSelect={(entry) => setEditing({ draft: entry, base: entry })}
          onToggle={toggleCollapsed}
          onMove={moveTo}
          onListMenu={listMenu}
          onGroupMenu={groupMenu}
          onNameGroup={(name) => {
            setNaming(false);
            if (name !== null) addGroup(name);
          }}
        />
        <div className="pw-pane">
          {editing ? (
            <EntryDetail
              key={editing.draft.id}
              draft={editing.draft}
              stored={editing.base !== null}
              groups={groups}
              busy={busy}
              onChange={(draft) => setEditing((current) => current && { ...current, draft })}
              onSave={() => void onSave()}
              onDelete={() => void onDelete()}
              notify={notify}
              openUrl={openInBrowser}
            />
          ) : (
            <p className="pw-pane__empty">Select an entry, or add a new one.</p>
          )}
        </div>
      </div>
      <div className="pw-notice" role="status" aria-live="polite">
        {notice}
      </div>
    </div>
  );
}
