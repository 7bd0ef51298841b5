// The list pane: entries by group, with group headers that fold, take
// dropped entries and carry their own context menu.
import { useEffect, useRef, useState, type MouseEvent as ReactMouseEvent, type ReactNode } from 'react';
import { createPortal } from 'react-dom';
import { rowSubtitle, rowTitle, type Entry } from './entries';
import type { ListSection } from './groups';
import { DROP_ATTRIBUTE, useEntryDrag, useLongPress } from './useGestures';

export interface VaultListProps {
  sections: ListSection[];
  /** The vault holds no entry at all. */
  empty: boolean;
  searching: boolean;
  selectedId: string | null;
  /** Whether the inline "New group name…" field is open. */
  naming: boolean;
  onSelect(entry: Entry): void;
  onToggle(group: string): void;
  onMove(entryId: string, folder: string): void;
  onListMenu(x: number, y: number): void;
  onGroupMenu(group: string, x: number, y: number): void;
  onNameGroup(name: string | null): void;
}

function NewGroupField({ onDone }: { onDone(name: string | null): void }) {
  const [name, setName] = useState('');
  const done = useRef(false);
  const finish = (value: string | null) => {
    if (done.current) return;
    done.current = true;
    onDone(value);
  };
  return (
    <input
      className="pw-input pw-list__new-group"
      placeholder="New group name…"
      aria-label="New group name"
      autoFocus
      value={name}
      onChange={(e) => setName(e.target.value)}
      onKeyDown={(e) => {
        if (e.key === 'Enter') finish(name);
        else if (e.key === 'Escape') {
          e.stopPropagation();
          finish(null);
        }
      }}
      onBlur={() => finish(name)}
    />
  );
}

/** At the pointer; from the keyboard's menu key (no pointer), at the element. */
function menuAt(e: ReactMouseEvent, open: (x: number, y: number) => void) {
  e.preventDefault();
  e.stopPropagation();
  if (e.clientX !== 0 || e.clientY !== 0) return open(e.clientX, e.clientY);
  const box = (e.target as Element).getBoundingClientRect();
  open(box.left + 16, box.top + Math.min(box.height, 24));
}

interface GroupHeaderProps {
  section: ListSection & { group: string };
  dropping: boolean;
  children: ReactNode;
  onToggle(group: string): void;
  onMenu(group: string, x: number, y: number): void;
}

function GroupHeader({ section, dropping, children, onToggle, onMenu }: GroupHeaderProps) {
  const group = section.group;
  const press = useLongPress((x, y) => onMenu(group, x, y));
  return (
    <section className="pw-section">
      <button
        type="button"
        className={`pw-section__header${dropping ? ' pw-section--drop' : ''}`}
        aria-expanded={!section.collapsed}
        data-testid="group-header"
        {...{ [DROP_ATTRIBUTE]: group }}
        onClick={() => onToggle(group)}
        onContextMenu={(e) => menuAt(e, (x, y) => onMenu(group, x, y))}
        {...press}
        onPointerDown={(e) => {
          // The list's own hold must not open its menu as well.
          e.stopPropagation();
          press.onPointerDown(e);
        }}
      >
        <span className="pw-section__fold" aria-hidden="true">
          {section.collapsed ? '▸' : '▾'}
        </span>
        <span className="pw-section__name">{group}</span>
        <span className="pw-section__count">{section.entries.length}</span>
      </button>
      {!section.collapsed && children}
    </section>
  );
}

export function VaultList(props: VaultListProps) {
  const { sections, empty, searching, selectedId, naming, onSelect, onToggle, onMove, onListMenu, onGroupMenu, onNameGroup } = props;
  const drag = useEntryDrag(onMove);
  const listPress = useLongPress(onListMenu);
  const selectedRef = useRef<HTMLButtonElement>(null);

  useEffect(() => {
    selectedRef.current?.scrollIntoView?.({ block: 'nearest' });
  }, [selectedId]);

  const grouped = sections.some((s) => s.group !== null);
  const matches = sections.reduce((n, s) => n + s.entries.length, 0);

  const rows = (entries: Entry[]) =>
    entries.map((entry) => (
      <button
        key={entry.id}
        ref={entry.id === selectedId ? selectedRef : undefined}
        type="button"
        className={`pw-row${entry.id === selectedId ? ' pw-row--selected' : ''}`}
        aria-current={entry.id === selectedId ? 'true' : undefined}
        data-testid="vault-row"
        data-entry-id={entry.id}
        data-entry-name={rowTitle(entry)}
        onClick={() => onSelect(entry)}
        {...drag.handlers}
        onPointerDown={(e) => {
          // A held finger drags the row; it does not open the list's menu.
          e.stopPropagation();
          drag.handlers.onPointerDown(e);
        }}
      >
        <span className="pw-row__title">{rowTitle(entry)}</span>
        <span className="pw-row__subtitle">{rowSubtitle(entry)}</span>
      </button>
    ));

  const over = drag.label?.over ?? null;

  return (
    <div className="pw-list" role="navigation" aria-label="Vault entries" onContextMenu={(e) => menuAt(e, onListMenu)} {...listPress}>
      {naming && <NewGroupField onDone={onNameGroup} />}
      {empty && <p className="pw-list__empty">No entries yet. Right-click here (or use the toolbar) to add a login or a group.</p>}
      {!empty && searching && matches === 0 && <p className="pw-list__empty">No matches.</p>}
      {sections.map((section) => {
        if (!grouped) return <div key="all">{rows(section.entries)}</div>;
        const group = section.group;
        const target = group ?? '';
        const dropProps = { [DROP_ATTRIBUTE]: target };
        const dropping = drag.label !== null && over === target;
        if (group === null) {
          return (
            <section key="ungrouped" className={`pw-section${dropping ? ' pw-section--drop' : ''}`} {...dropProps}>
              <h3 className="pw-section__header pw-section__header--plain">Ungrouped</h3>
              {rows(section.entries)}
            </section>
          );
        }
        return (
          <GroupHeader key={`g:${group}`} section={{ ...section, group }} dropping={dropping} onToggle={onToggle} onMenu={onGroupMenu}>
            {rows(section.entries)}
          </GroupHeader>
        );
      })}
      {drag.label &&
        // In the page's body: a window's own transform would move a fixed label.
        createPortal(
          <div className="pw-drag-label" style={{ left: drag.label.x + 12, top: drag.label.y + 8 }} aria-hidden="true">
            {drag.label.text}
          </div>,
          document.body,
        )}
    </div>
  );
}
