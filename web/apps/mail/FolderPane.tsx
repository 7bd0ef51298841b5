// The mailbox side of the Mail window: the folder tree with its menus and
// in-place names, the smart mailboxes and tags, and the settings buttons.
import { useMemo, useRef, useState } from 'react';
import { useStore } from 'zustand';
import { openContextMenu, type MenuItem } from '../../shell/ui/ContextMenu';
import { FOLDER_PALETTE, NO_COLOUR, setFolderColor } from './folderColors';
import { decodeMessageDrag, emptyPrefill, MAIL_MESSAGE_DRAG_TYPE, mailboxTree, ROLE_LABELS, type Mailbox } from './mailModel';
import { vacationActive } from './mailServerApi';
import type { MailStore } from './mailStore';
import { SmartMailboxes } from './SmartMailboxes';

function FolderRow({
  mailbox,
  label,
  depth,
  selected,
  color,
  onSelect,
  onMenu,
  onDropMessage,
}: {
  mailbox: Mailbox;
  label: string;
  depth: number;
  selected: boolean;
  color: string | undefined;
  onSelect: () => void;
  onMenu: (e: React.MouseEvent) => void;
  /** Takes a dragged message; only user folders do. */
  onDropMessage?: ((dragged: { mailboxId: string; uid: string }) => void) | undefined;
}) {
  const [over, setOver] = useState(false);
  const accepts = (e: React.DragEvent) => onDropMessage !== undefined && e.dataTransfer.types.includes(MAIL_MESSAGE_DRAG_TYPE);
  return (
    <li>
      <button
        type="button"
        className={`ow-mail__folder${selected ? ' is-selected' : ''}${over ? ' is-drop-target' : ''}`}
        onDragOver={(e) => {
          if (!accepts(e)) return;
          e.preventDefault();
          e.dataTransfer.dropEffect = 'move';
          setOver(true);
        }}
        onDragLeave={() => setOver(false)}
        onDrop={(e) => {
          setOver(false);
          if (!accepts(e)) return;
          e.preventDefault();
          const dragged = decodeMessageDrag(e.dataTransfer.getData(MAIL_MESSAGE_DRAG_TYPE));
          if (dragged) onDropMessage?.(dragged);
        }}
        style={{ paddingInlineStart: 12 + depth * 14 }}
        aria-current={selected ? 'true' : undefined}
        disabled={!mailbox.selectable}
        onClick={onSelect}
        onContextMenu={onMenu}
      >
        <span className="ow-mail__folder-dot" style={color ? { background: color } : undefined} aria-hidden="true" />
        <span className="ow-mail__folder-name">{label}</span>
        {(mailbox.unread ?? 0) > 0 && <span className="ow-mail__count">{mailbox.unread}</span>}
      </button>
    </li>
  );
}

function FolderEditor({ initial, onCommit, onCancel }: { initial: string; onCommit: (name: string) => void; onCancel: () => void }) {
  const [value, setValue] = useState(initial);
  const done = useRef(false);
  const finish = (commit: boolean) => {
    if (done.current) return;
    done.current = true;
    if (commit) onCommit(value.trim());
    else onCancel();
  };
  return (
    <li>
      <input
        className="ow-mail__folder-edit"
        aria-label="Folder name"
        autoFocus
        value={value}
        onFocus={(e) => e.target.select()}
        onChange={(e) => setValue(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === 'Enter') finish(true);
          if (e.key === 'Escape') {
            e.stopPropagation();
            finish(false);
          }
        }}
        onBlur={() => finish(true)}
      />
    </li>
  );
}

function FolderTree({ store }: { store: MailStore }) {
  const mailboxes = useStore(store, (s) => s.mailboxes);
  const loadedBoxes = useStore(store, (s) => s.loadedBoxes);
  const selectedId = useStore(store, (s) => s.selectedId);
  const editing = useStore(store, (s) => s.editing);
  const folderColors = useStore(store, (s) => s.folderColors);
  const tree = useMemo(() => mailboxTree(mailboxes), [mailboxes]);

  function folderMenu(e: React.MouseEvent, box: Mailbox) {
    const ops = store.getState();
    const current = folderColors[box.path];
    const colour = (color: string | null) => void ops.saveFolderColors(setFolderColor(folderColors, box.path, color));
    const items: MenuItem[] = [{ label: `New subfolder in “${box.name}”…`, action: () => void ops.newFolder(box) }];
    // Inbox, Sent and the other system mailboxes keep their own look: only the user's folders take a colour.
    if (box.role === 'user') {
      items.push({
        label: 'Colour',
        submenu: [
          ...FOLDER_PALETTE.map((c) => ({ label: c.name, active: current === c.color, action: () => colour(c.color) })),
          'divider' as const,
          { label: NO_COLOUR, active: !current, action: () => colour(null) },
        ],
      });
      items.push({ label: 'Rename…', action: () => ops.startRename(box) });
      items.push({ label: 'Delete folder…', danger: true, action: () => ops.askDeleteFolder(box) });
    }
    openContextMenu(e, items);
  }

  const renderFolder = (box: Mailbox, label: string, depth: number) =>
    editing?.id === box.id ? (
      <FolderEditor
        key={box.id}
        initial={editing.name}
        onCommit={(n) => void store.getState().renameFolder(box, n)}
        onCancel={() => store.getState().startRename(null)}
      />
    ) : (
      <FolderRow
        key={box.id}
        mailbox={box}
        label={label}
        depth={depth}
        selected={box.id === selectedId}
        color={box.role === 'user' ? folderColors[box.path] : undefined}
        onSelect={() => store.getState().selectMailbox(box.id)}
        onMenu={(e) => folderMenu(e, box)}
        onDropMessage={box.role === 'user' && box.selectable ? (dragged) => void store.getState().moveDropped(dragged, box.id) : undefined}
      />
    );

  if (loadedBoxes && mailboxes.length === 0) return <p className="ow-mail__empty">No mailboxes</p>;
  return (
    <ul className="ow-mail__tree">
      {tree.system.map((box) => renderFolder(box, ROLE_LABELS[box.role], 0))}
      {tree.user.length > 0 && tree.system.length > 0 && <li className="ow-mail__divider" role="separator" />}
      {tree.user.map(({ mailbox, depth }) => renderFolder(mailbox, mailbox.name, depth))}
    </ul>
  );
}

export function FolderPane({ store }: { store: MailStore }) {
  const { local } = store.getState();
  const vacation = useStore(store, (s) => s.vacation);
  const confirmDeleteFolder = useStore(store, (s) => s.confirmDeleteFolder);
  const ops = store.getState();
  return (
    <nav className="ow-mail__folders" aria-label="Mailboxes">
      <div className="ow-mail__pane-head">
        <button type="button" className="ow-mail__primary" onClick={() => ops.setCompose(emptyPrefill())}>
          New Message
        </button>
        <button type="button" aria-label="New folder" title="New folder" onClick={() => void ops.newFolder(null)}>
          +
        </button>
      </div>
      <FolderTree store={store} />
      <SmartMailboxes store={store} />
      <div className="ow-mail__settings">
        <button type="button" onClick={() => ops.setDialog('signatures')}>
          Signatures…
        </button>
        <button type="button" onClick={() => ops.editRule(null)}>
          Rules…
        </button>
      </div>
      {!local && (
        <div className="ow-mail__away" data-testid="mail-away">
          <span>Away{vacation && vacationActive(vacation) ? ' · On' : ''}</span>
          <button type="button" onClick={() => ops.setDialog('away')}>
            {vacation && vacationActive(vacation) ? 'Edit…' : 'Set up…'}
          </button>
        </div>
      )}
      {confirmDeleteFolder && (
        <div className="ow-mail__confirm" role="alertdialog" aria-label="Delete folder">
          <p>Delete “{confirmDeleteFolder.name}” and everything in it</p>
          <button type="button" className="ow-mail__danger" onClick={() => void ops.deleteFolder(confirmDeleteFolder)}>
            Delete
          </button>
          <button type="button" onClick={() => ops.askDeleteFolder(null)}>
            Cancel
          </button>
        </div>
      )}
    </nav>
  );
}
