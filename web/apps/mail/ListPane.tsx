// The message list of the Mail window: its title, the search box, the
// window's error and notice lines, and the rows with their menu.
import { useCallback, useMemo, useState, type RefObject } from 'react';
import { useStore } from 'zustand';
import { openContextMenu, type MenuItem } from '../../shell/ui/ContextMenu';
import { isFlagged, isUnread, ROLE_LABELS, type MessageSummary } from './mailModel';
import { afterServerSearch, emptyListText, filterMessages, headersOnlyNote, isEmptyCriteria, listTitle, SEARCH_HELP } from './mailSearch';
import { criteriaOf, searchesOnServer, selectedMailbox, type MailStore, type MailStoreState } from './mailStore';
import { MessageList } from './MessageList';

/** The rows the list shows: the listing, less what the criteria leave out here. */
export function visibleRows(s: Pick<MailStoreState, 'local' | 'messages' | 'query' | 'tagFilter'>): MessageSummary[] {
  const criteria = criteriaOf(s.query, s.tagFilter);
  return filterMessages(s.messages, searchesOnServer(s.local, criteria) ? afterServerSearch(criteria) : criteria);
}

function useVisibleRows(store: MailStore): MessageSummary[] {
  const messages = useStore(store, (s) => s.messages);
  const query = useStore(store, (s) => s.query);
  const tagFilter = useStore(store, (s) => s.tagFilter);
  const { local } = store.getState();
  return useMemo(() => visibleRows({ local, messages, query, tagFilter }), [local, messages, query, tagFilter]);
}

export const mailboxLabelOf = (s: MailStoreState): string | null => {
  const selected = selectedMailbox(s);
  return selected ? (selected.role === 'user' ? selected.name : ROLE_LABELS[selected.role]) : null;
};

function rowMenu(store: MailStore, e: React.MouseEvent, row: MessageSummary) {
  const ops = store.getState();
  const items: MenuItem[] = [
    isUnread(row)
      ? { label: 'Mark as read', action: () => void ops.setRead(row, true) }
      : { label: 'Mark as unread', action: () => void ops.setRead(row, false) },
    isFlagged(row) ? { label: 'Unflag', action: () => void ops.setFlagged(row, false) } : { label: 'Flag', action: () => void ops.setFlagged(row, true) },
    'divider',
  ];
  const folders = ops.mailboxes.filter((m) => m.role === 'user' && m.selectable && m.id !== row.mailboxId);
  if (folders.length > 0) {
    items.push({ label: 'Move to', submenu: folders.map((m) => ({ label: m.name, action: () => void ops.moveToMailbox(row, m.id) })) });
  }
  items.push({ label: 'Create rule from this message…', action: () => ops.ruleFrom(row) });
  items.push('divider');
  if (selectedMailbox(ops)?.role === 'trash') {
    items.push({ label: 'Move to Inbox', action: () => void ops.moveTo(row, 'inbox') });
    items.push({ label: 'Delete permanently', danger: true, action: () => void ops.purge(row) });
  } else {
    items.push({ label: 'Delete', danger: true, action: () => void ops.moveTo(row, 'trash') });
  }
  openContextMenu(e, items);
}

function SearchBox({ store, searchRef }: { store: MailStore; searchRef: RefObject<HTMLInputElement | null> }) {
  const searchText = useStore(store, (s) => s.searchText);
  const [showHelp, setShowHelp] = useState(false);
  const ops = store.getState();
  return (
    <>
      <div className="ow-mail__search" role="search">
        <input
          ref={searchRef}
          className="ow-mail__input"
          type="search"
          aria-label="Search mail"
          placeholder="Search"
          value={searchText}
          onChange={(e) => ops.typeSearch(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === 'Escape') {
              e.stopPropagation();
              ops.clearSearch();
            }
          }}
        />
        {searchText !== '' && (
          <button type="button" aria-label="Clear search" onClick={ops.clearSearch}>
            ×
          </button>
        )}
        <button type="button" aria-label="Search help" aria-expanded={showHelp} onClick={() => setShowHelp((v) => !v)}>
          ?
        </button>
      </div>
      {showHelp && (
        <dl className="ow-mail__search-help" aria-label="Search operators">
          {SEARCH_HELP.map(([op, what]) => (
            <div key={op}>
              <dt>{op}</dt>
              <dd>{what}</dd>
            </div>
          ))}
        </dl>
      )}
    </>
  );
}

export function ListPane({ store, searchRef }: { store: MailStore; searchRef: RefObject<HTMLInputElement | null> }) {
  const rows = useVisibleRows(store);
  const selected = useStore(store, selectedMailbox);
  const mailboxLabel = useStore(store, mailboxLabelOf);
  const tags = useStore(store, (s) => s.tags);
  const tagFilter = useStore(store, (s) => s.tagFilter);
  const query = useStore(store, (s) => s.query);
  const error = useStore(store, (s) => s.error);
  const notice = useStore(store, (s) => s.notice);
  const listLoading = useStore(store, (s) => s.listLoading);
  const listFailed = useStore(store, (s) => s.listFailed);
  const empty = useStore(store, (s) => s.messages.length === 0);
  const selectedUid = useStore(store, (s) => s.selectedUid);
  const invite = useStore(store, (s) => s.invite);
  const invitation = useMemo(() => (invite?.imip.ics ? { key: invite.key, ics: invite.imip.ics, filename: invite.filename } : null), [invite]);
  const tagName = useMemo(() => (tagFilter === null ? null : (tags.find((t) => t.keyword === tagFilter)?.displayName || tagFilter)), [tags, tagFilter]);
  const criteria = useMemo(() => criteriaOf(query, tagFilter), [query, tagFilter]);
  const filtered = !isEmptyCriteria(criteria);
  const note = headersOnlyNote(store.getState().local, criteria);
  const ops = store.getState();
  const onRowOpen = useCallback((row: MessageSummary) => void store.getState().openMessage(row), [store]);
  const onRowMenu = useCallback((e: React.MouseEvent, row: MessageSummary) => rowMenu(store, e, row), [store]);

  return (
    <section className="ow-mail__list" aria-label="Messages">
      <div className="ow-mail__pane-head">
        <button type="button" className="ow-mail__back" onClick={() => ops.setPane('folders')} aria-label="Back to mailboxes">
          ‹
        </button>
        <h2 className="ow-mail__title">{listTitle(mailboxLabel, tagName)}</h2>
        <button type="button" aria-label="Refresh" title="Refresh" onClick={ops.reload}>
          ↻
        </button>
      </div>
      <SearchBox store={store} searchRef={searchRef} />
      {filtered ? (
        <p className="ow-mail__list-head">
          <button type="button" className="ow-mail__link" onClick={ops.clearFilter}>
            Clear filter
          </button>
        </p>
      ) : (
        selected?.total !== undefined && <p className="ow-mail__list-head">{`${selected.total} messages`}</p>
      )}
      {note && <p className="ow-mail__list-note">{note}</p>}
      {error && (
        <p className="ow-mail__error" role="alert">
          {error}
        </p>
      )}
      {notice && (
        <p className="ow-mail__status" role="status" data-testid="mail-rules-notice">
          {notice}
          <button type="button" aria-label="Dismiss" onClick={() => ops.setNotice(null)}>
            ×
          </button>
        </p>
      )}
      {listLoading && empty ? (
        <p className="ow-mail__empty">Loading…</p>
      ) : !selected || rows.length === 0 ? (
        !(listFailed && empty) && <p className="ow-mail__empty">{emptyListText(mailboxLabel, query, tagName)}</p>
      ) : (
        <MessageList rows={rows} selectedUid={selectedUid} invitation={invitation} tags={tags} onOpen={onRowOpen} onMenu={onRowMenu} />
      )}
    </section>
  );
}
