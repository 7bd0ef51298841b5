// The sheet tabs: activate, add, rename inline, duplicate, colour, delete
// (confirmed when the sheet holds cells) and reorder by dragging.
import { useState } from 'react';
import { openContextMenu } from '../../shell/ui/ContextMenu';
import { Dialog } from '../../shell/ui/Dialog';
import * as cmd from './commands';
import { useSheetsStore } from './sheetsStore';

export function SheetTabs() {
  const workbook = useSheetsStore((s) => s.workbook);
  const store = useSheetsStore.getState;
  const [renaming, setRenaming] = useState<string | null>(null);
  const [confirming, setConfirming] = useState<string | null>(null);
  const [dragged, setDragged] = useState<string | null>(null);
  const confirmSheet = workbook.sheets.find((s) => s.id === confirming);

  const askDelete = (id: string) => {
    cmd.deleteSheet(id, () => {
      setConfirming(id);
      return false;
    });
  };

  return (
    <div className="ow-sheets__tabs" role="tablist" aria-label="Sheets">
      {workbook.sheets.map((s) =>
        renaming === s.id ? (
          <input
            key={s.id}
            className="ow-sheets__tab-rename"
            aria-label="Sheet name"
            defaultValue={s.name}
            autoFocus
            onFocus={(e) => e.target.select()}
            onKeyDown={(e) => {
              if (e.key === 'Enter') (e.target as HTMLInputElement).blur();
              else if (e.key === 'Escape') setRenaming(null);
            }}
            onBlur={(e) => {
              if (renaming === s.id) cmd.renameSheet(s.id, e.target.value);
              setRenaming(null);
            }}
          />
        ) : (
          <div
            key={s.id}
            className={`ow-sheets__tab${s.id === workbook.activeId ? ' is-active' : ''}`}
            style={s.color ? { boxShadow: `inset 0 -3px 0 ${s.color}` } : undefined}
            draggable
            onDragStart={(e) => {
              setDragged(s.id);
              e.dataTransfer.setData('text/plain', s.name);
              e.dataTransfer.effectAllowed = 'move';
            }}
            onDragOver={(e) => dragged && e.preventDefault()}
            onDrop={(e) => {
              e.preventDefault();
              if (!dragged) return;
              const box = e.currentTarget.getBoundingClientRect();
              cmd.moveSheet(dragged, s.id, e.clientX > box.left + box.width / 2);
              setDragged(null);
            }}
            onDragEnd={() => setDragged(null)}
            onContextMenu={(e) =>
              openContextMenu(e, [
                { label: 'Rename', action: () => setRenaming(s.id) },
                { label: 'Duplicate', action: () => cmd.duplicateSheet(s.id) },
                {
                  label: 'Tab colour',
                  submenu: [
                    ...cmd.TAB_COLOURS.map((c) => ({ label: c, active: s.color === c, action: () => cmd.setTabColour(s.id, c) })),
                    { label: 'None', active: !s.color, action: () => cmd.setTabColour(s.id, null) },
                  ],
                },
                'divider',
                { label: 'Delete', danger: true, disabled: workbook.sheets.length <= 1, action: () => askDelete(s.id) },
              ])
            }
          >
            <button
              type="button"
              role="tab"
              aria-selected={s.id === workbook.activeId}
              onMouseDown={(e) => e.preventDefault()}
              onClick={() => store().activateSheet(s.id)}
              onDoubleClick={() => setRenaming(s.id)}
            >
              {s.name}
            </button>
            {workbook.sheets.length > 1 && (
              <button type="button" className="ow-sheets__tab-close" aria-label={`Delete sheet ${s.name}`} onClick={() => askDelete(s.id)}>
                ×
              </button>
            )}
          </div>
        ),
      )}
      <button type="button" className="ow-sheets__add" aria-label="Add sheet" title="Add sheet" onClick={() => store().addSheet()}>
        +
      </button>
      {confirmSheet && (
        <Dialog
          title="Delete sheet"
          role="alertdialog"
          onClose={() => setConfirming(null)}
          className="ow-sheets__dialog"
          initialFocus=".ow-dialog__buttons button"
          buttons={
            <>
              <button type="button" onClick={() => setConfirming(null)}>Cancel</button>
              <button
                type="button"
                className="is-danger"
                onClick={() => {
                  setConfirming(null);
                  cmd.deleteSheet(confirmSheet.id, () => true);
                }}
              >
                Delete
              </button>
            </>
          }
        >
          <p>{`Delete sheet "${confirmSheet.name}"? This can't be undone.`}</p>
        </Dialog>
      )}
    </div>
  );
}
