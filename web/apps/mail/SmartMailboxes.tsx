// Saved searches beside the preset ones, and the tags to filter the list by.
import { useMemo, useState } from 'react';
import { useStore } from 'zustand';
import { openContextMenu } from '../../shell/ui/ContextMenu';
import { newSavedSearch, presetSearches, tagChoices, type SavedSearch } from './mailSearch';
import { errorText, type MailStore } from './mailStore';
import { safeTagColor } from './TagManager';

function SearchNamer({ store, onDone }: { store: MailStore; onDone: () => void }) {
  const [naming, setNaming] = useState('');
  return (
    <input
      className="ow-mail__folder-edit"
      aria-label="Search name"
      placeholder="Search name…"
      autoFocus
      value={naming}
      onChange={(e) => setNaming(e.target.value)}
      onKeyDown={(e) => {
        if (e.key === 'Escape') {
          e.stopPropagation();
          onDone();
        }
        if (e.key !== 'Enter') return;
        const { searchText, savedSearches, saveSearches, setError } = store.getState();
        try {
          const entry = newSavedSearch(naming, searchText);
          onDone();
          void saveSearches([...savedSearches, entry]);
        } catch (err) {
          setError(errorText(err));
        }
      }}
      onBlur={onDone}
    />
  );
}

function TagFilters({ store }: { store: MailStore }) {
  const tags = useStore(store, (s) => s.tags);
  const messages = useStore(store, (s) => s.messages);
  const tagFilter = useStore(store, (s) => s.tagFilter);
  const tagList = useMemo(() => tagChoices(tags, messages, tagFilter), [tags, messages, tagFilter]);
  if (tagList.length === 0) return null;
  return (
    <>
      <div className="ow-mail__section-head">
        <span>Tags</span>
      </div>
      <ul className="ow-mail__tree ow-mail__smart" aria-label="Tags">
        {tagList.map((tag) => (
          <li key={tag.keyword}>
            <button
              type="button"
              className={`ow-mail__folder${tag.keyword === tagFilter ? ' is-selected' : ''}`}
              aria-pressed={tag.keyword === tagFilter}
              title={tag.keyword}
              onClick={() => store.getState().toggleTagFilter(tag.keyword)}
            >
              <span
                className="ow-mail__folder-dot"
                style={{ background: (tag.color !== null ? safeTagColor(tag.color) : undefined) ?? 'var(--text-secondary)' }}
                aria-hidden="true"
              />
              <span className="ow-mail__tag-name">{tag.displayName}</span>
            </button>
          </li>
        ))}
      </ul>
    </>
  );
}

export function SmartMailboxes({ store }: { store: MailStore }) {
  const searchText = useStore(store, (s) => s.searchText);
  const query = useStore(store, (s) => s.query);
  const savedSearches = useStore(store, (s) => s.savedSearches);
  const [naming, setNaming] = useState(false);
  const [confirmSaved, setConfirmSaved] = useState<SavedSearch | null>(null);
  const presets = useMemo(() => presetSearches(new Date()), []);
  return (
    <>
      <div className="ow-mail__section-head">
        <span>Smart Mailboxes</span>
        <button type="button" aria-label="Save search" title="Save search" disabled={searchText.trim() === ''} onClick={() => setNaming(true)}>
          +
        </button>
      </div>
      {naming && <SearchNamer store={store} onDone={() => setNaming(false)} />}
      <ul className="ow-mail__tree ow-mail__smart" aria-label="Smart Mailboxes">
        {[...presets, ...savedSearches].map((saved) => {
          const preset = saved.id.startsWith('preset-');
          const active = query === saved.query && searchText === saved.query;
          return (
            <li key={saved.id} className="ow-mail__smart-row">
              <button
                type="button"
                className={`ow-mail__folder${active ? ' is-selected' : ''}`}
                title={saved.query}
                onClick={() => store.getState().chooseSearch(saved.query)}
                onContextMenu={(e) => {
                  if (!preset) openContextMenu(e, [{ label: 'Delete', danger: true, action: () => setConfirmSaved(saved) }]);
                }}
              >
                <span className="ow-mail__smart-name">{saved.name}</span>
              </button>
              {!preset && (
                <button type="button" className="ow-mail__smart-x" aria-label={`Delete ${saved.name}`} onClick={() => setConfirmSaved(saved)}>
                  ×
                </button>
              )}
            </li>
          );
        })}
      </ul>
      {confirmSaved && (
        <div className="ow-mail__confirm" role="alertdialog" aria-label="Delete saved search">
          <p>{`Delete saved search "${confirmSaved.name}"?`}</p>
          <button
            type="button"
            className="ow-mail__danger"
            onClick={() => {
              const gone = confirmSaved;
              setConfirmSaved(null);
              const { savedSearches: all, saveSearches } = store.getState();
              void saveSearches(all.filter((x) => x.id !== gone.id));
            }}
          >
            Delete
          </button>
          <button type="button" onClick={() => setConfirmSaved(null)}>
            Cancel
          </button>
        </div>
      )}
      <TagFilters store={store} />
    </>
  );
}
