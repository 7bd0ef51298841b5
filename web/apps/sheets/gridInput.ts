// What the grid does with keys and context menus, and the bits of text and
// clipboard work behind them; the grid view wires them to its elements.
import { decodeDriveFileDrag, DRIVE_FILE_DRAG_TYPE } from '../../shell/apps/contracts';
import { openContextMenu, type MenuItem } from '../../shell/ui/ContextMenu';
import { cellKey } from './cellAddress';
import * as cmd from './commands';
import { HEADER_HEIGHT, HEADER_WIDTH } from './gridGeometry';
import { isImageName } from './sheetImages';
import { selectedRange, useSheetsStore, type Move } from './sheetsStore';
import { activeSheet, type Sheet } from './workbook';

const ARROWS: Record<string, Move> = { ArrowDown: 'down', ArrowUp: 'up', ArrowLeft: 'left', ArrowRight: 'right' };
const STEP: Record<Move, [number, number]> = { down: [1, 0], up: [-1, 0], left: [0, -1], right: [0, 1], none: [0, 0] };

const store = useSheetsStore.getState;

/**
 * The formula with a reference put at the caret: it replaces the selected
 * text, or, with no selection, a reference that ends just before the caret.
 */
export function insertReference(text: string, start: number, end: number, reference: string): { text: string; caret: number } {
  let head = text.slice(0, start);
  if (start === end) {
    const trailing = /(?:(?:'[^']*'|[A-Za-z_][A-Za-z0-9_]*)!)?[A-Za-z]+[0-9]+$/.exec(head);
    if (trailing) head = head.slice(0, trailing.index);
  }
  return { text: head + reference + text.slice(end), caret: head.length + reference.length };
}

/** Keys on the grid itself (not in its editor or objects): moving, editing, clearing. */
export function gridKeyDown(e: React.KeyboardEvent, grid: HTMLElement | null): void {
  if (e.target !== grid) return;
  const s = store();
  const arrow = ARROWS[e.key];
  if (arrow) {
    e.preventDefault();
    const [dr, dc] = STEP[arrow];
    s.move(dr, dc, e.shiftKey);
  } else if (e.key === 'Tab') {
    e.preventDefault();
    s.move(0, e.shiftKey ? -1 : 1);
  } else if (e.key === 'Enter' || e.key === 'F2') {
    e.preventDefault();
    const raw = activeSheet(s.workbook).cells[cellKey(s.selection.row, s.selection.col)]?.raw ?? '';
    s.beginEdit(raw, { byTyping: false, place: 'cell' });
  } else if (e.key === 'Delete' || e.key === 'Backspace') {
    e.preventDefault();
    if (s.selectedObject) cmd.deleteObject(s.selectedObject);
    else cmd.clearSelection();
  } else if (e.key.length === 1 && !e.ctrlKey && !e.metaKey && !e.altKey) {
    e.preventDefault();
    s.beginEdit(e.key, { byTyping: true, place: 'cell' });
  }
}

/** Keys in the cell editor: Enter, Tab and typed-in arrows commit and move; Escape cancels. */
export function editorKeyDown(e: React.KeyboardEvent<HTMLInputElement>, focusGrid: () => void): void {
  const s = store();
  const current = s.edit;
  if (!current) return;
  const arrow = ARROWS[e.key];
  if (e.key === 'Enter') {
    e.preventDefault();
    s.commitEdit(e.shiftKey ? 'up' : 'down');
    focusGrid();
  } else if (e.key === 'Tab') {
    e.preventDefault();
    s.commitEdit(e.shiftKey ? 'left' : 'right');
    focusGrid();
  } else if (e.key === 'Escape') {
    e.preventDefault();
    e.stopPropagation();
    s.cancelEdit();
    focusGrid();
  } else if (arrow && current.byTyping && !current.text.startsWith('=')) {
    e.preventDefault();
    s.commitEdit(arrow);
    focusGrid();
  }
}

/** The context menu of a cell: the clipboard, clearing, and the pivot table under it. */
export function cellMenu(e: React.MouseEvent, row: number, col: number): void {
  const s = store();
  const range = selectedRange(s);
  if (row < range.top || row > range.bottom || col < range.left || col > range.right) s.select({ row, col });
  const noClip = s.clip === null;
  const pivot = cmd.pivotAt(row, col);
  const items: MenuItem[] = [
    { label: 'Cut', action: () => void writeClipboard(cmd.copySelection(true)) },
    { label: 'Copy', action: () => void writeClipboard(cmd.copySelection(false)) },
    { label: 'Paste', action: () => void readClipboard().then((t) => cmd.paste(t)) },
    {
      label: 'Paste Special',
      disabled: noClip,
      submenu: [
        { label: 'Values only', action: () => cmd.paste(null, 'values') },
        { label: 'Formulas only', action: () => cmd.paste(null, 'formulas') },
        { label: 'Formatting only', action: () => cmd.paste(null, 'formatting') },
      ],
    },
    'divider',
    { label: 'Clear Contents', action: cmd.clearContents },
    { label: 'Clear Formatting', action: cmd.clearFormatting },
  ];
  if (pivot) {
    items.push(
      'divider',
      { label: 'Edit pivot table', action: () => store().set({ pivotPanel: pivot.id }) },
      { label: 'Refresh', action: () => cmd.refreshPivots(pivot.id) },
      { label: 'Delete pivot table', danger: true, action: () => cmd.deletePivotsAtCell(row, col) },
    );
  }
  openContextMenu(e, items);
}

export function columnMenu(e: React.MouseEvent, col: number, sheet: Sheet): void {
  openContextMenu(e, [
    { label: 'Insert column left', action: () => cmd.insertAt('col', col) },
    { label: 'Insert column right', action: () => cmd.insertAt('col', col + 1) },
    { label: 'Delete column', danger: true, disabled: sheet.cols <= 1, action: () => cmd.deleteAt('col', col) },
  ]);
}

export function rowMenu(e: React.MouseEvent, row: number, sheet: Sheet): void {
  openContextMenu(e, [
    { label: 'Insert row above', action: () => cmd.insertAt('row', row) },
    { label: 'Insert row below', action: () => cmd.insertAt('row', row + 1) },
    { label: 'Delete row', danger: true, disabled: sheet.rows <= 1, action: () => cmd.deleteAt('row', row) },
  ]);
}

// A picture dragged from the Files app lands where it is dropped.
export function fileDragOver(e: React.DragEvent): void {
  if (!e.dataTransfer.types.includes(DRIVE_FILE_DRAG_TYPE)) return;
  e.preventDefault();
  e.dataTransfer.dropEffect = 'copy';
}
export function dropFileOnGrid(e: React.DragEvent, el: HTMLElement): void {
  const data = e.dataTransfer.getData(DRIVE_FILE_DRAG_TYPE);
  if (!data) return;
  e.preventDefault();
  const ref = decodeDriveFileDrag(data);
  if (!ref || !isImageName(ref.name || ref.path)) {
    store().fail('Only image files can be dropped onto the sheet.');
    return;
  }
  // Without a source the drag means the drive the desktop runs on.
  const given = /"source"\s*:\s*"(local|workspace)"/.test(data);
  const box = el.getBoundingClientRect();
  const at = { x: e.clientX - box.left + el.scrollLeft - HEADER_WIDTH, y: e.clientY - box.top + el.scrollTop - HEADER_HEIGHT };
  void cmd.insertImage(ref.path, given ? ref.source : undefined, at);
}


export async function writeClipboard(text: string): Promise<void> {
  try {
    await navigator.clipboard?.writeText(text);
  } catch {
    // The internal clipboard still holds the cells.
  }
}

export async function readClipboard(): Promise<string | null> {
  try {
    return (await navigator.clipboard?.readText()) ?? null;
  } catch {
    return null;
  }
}
