// The Sheets window: the File tab, the formula bar, the grid of the active
// sheet and the sheet tabs.
import { useEffect, useRef, useState } from 'react';
import type { AppViewProps } from '../../shell/apps/appRecord';
import { HANDOVER, useHandover } from '../../shell/apps/handover';
import { documentWindowTitle, IMAGE_EXTENSIONS, printHtml } from '../../shell/office';
import { useDiscardGuard } from '../../shell/ui/useDiscardGuard';
import { useWindowTitle } from '../../shell/ui/windowTitle';
import { FilePicker, type FilePickerProps } from '../../shell/widgets/filePicker';
import { cellKey } from './cellAddress';
import * as cmd from './commands';
import { PivotPanel } from './PivotPanel';
import { SheetGrid } from './SheetGrid';
import { SheetTabs } from './SheetTabs';
import { buildPrintHtml, printTitle } from './sheetPrint';
import { useSheetsStore } from './sheetsStore';
import { Toolbar } from './Toolbar';
import { activeSheet } from './workbook';
import { csvExportName } from './workbookFile';
import './sheets.css';

type Dialog = 'open' | 'saveAs' | 'import' | 'export' | 'image';

const ARROW_STEPS: Record<string, [number, number]> = { ArrowDown: [1, 0], ArrowUp: [-1, 0], ArrowLeft: [0, -1], ArrowRight: [0, 1] };

const SAVE_FORMATS = [
  { extension: 'owsheet', label: 'Spreadsheet (.owsheet)' },
  { extension: 'json', label: 'JSON (.json)' },
] as const;
const CSV_FORMAT = [{ extension: 'csv', label: 'CSV (.csv)' }] as const;

/** What the file picker offers for each File command, given the document's name. */
const PICKERS: Record<Dialog, (filename: string) => Pick<FilePickerProps, 'mode' | 'extensions' | 'saveFormats' | 'defaultFilename'>> = {
  open: () => ({ mode: 'open', extensions: ['owsheet', 'json', 'csv'] }),
  saveAs: (filename) => ({ mode: 'save', saveFormats: SAVE_FORMATS, defaultFilename: filename }),
  import: () => ({ mode: 'open', extensions: ['csv'] }),
  export: (filename) => ({ mode: 'save', saveFormats: CSV_FORMAT, defaultFilename: csvExportName(filename) }),
  image: () => ({ mode: 'open', extensions: IMAGE_EXTENSIONS }),
};

const ACTIONS: Record<Dialog, (path: string) => Promise<void>> = {
  open: (path) => useSheetsStore.getState().open(path),
  saveAs: (path) => useSheetsStore.getState().save(path),
  import: (path) => useSheetsStore.getState().importCsv(path),
  export: (path) => useSheetsStore.getState().exportCsv(path),
  image: (path) => cmd.insertImage(path),
};

function pathOf(value: unknown): string | null {
  const path = typeof value === 'object' && value !== null ? (value as { path?: unknown }).path : undefined;
  return typeof path === 'string' && path !== '' ? path : null;
}

function FormulaBar() {
  const workbook = useSheetsStore((s) => s.workbook);
  const selection = useSheetsStore((s) => s.selection);
  const edit = useSheetsStore((s) => s.edit);
  const store = useSheetsStore.getState;
  const sheet = activeSheet(workbook);
  const raw = sheet.cells[cellKey(selection.row, selection.col)]?.raw ?? '';
  const input = useRef<HTMLInputElement>(null);
  const name = edit ? cellKey(edit.row, edit.col) : cellKey(selection.row, selection.col);
  const focusGrid = () => (document.querySelector('[data-testid="sheets-grid"]') as HTMLElement | null)?.focus({ preventScroll: true });
  return (
    <div className="ow-sheets__formula">
      <span className="ow-sheets__name" data-testid="sheets-name-box">{name}</span>
      <span className="ow-sheets__fx" aria-hidden="true">fx</span>
      <input
        ref={input}
        data-testid="sheets-formula-input"
        aria-label="Formula"
        spellCheck={false}
        value={edit ? edit.text : raw}
        onFocus={() => {
          if (!store().edit) store().beginEdit(raw, { byTyping: false, place: 'bar' });
        }}
        onChange={(e) => {
          if (!store().edit) store().beginEdit(raw, { byTyping: false, place: 'bar' });
          store().setEditText(e.target.value);
        }}
        onKeyDown={(e) => {
          if (e.key === 'Enter') {
            e.preventDefault();
            store().commitEdit('none');
            focusGrid();
          } else if (e.key === 'Escape') {
            e.preventDefault();
            e.stopPropagation();
            store().cancelEdit();
            focusGrid();
          }
        }}
        onBlur={() => {
          const current = store().edit;
          if (current && current.place === 'bar' && !current.text.startsWith('=')) store().commitEdit('none');
        }}
      />
    </div>
  );
}

export default function SheetsApp(_props: AppViewProps) {
  const filename = useSheetsStore((s) => s.filename);
  const changed = useSheetsStore((s) => s.changed);
  const info = useSheetsStore((s) => s.info);
  const error = useSheetsStore((s) => s.error);
  const busy = useSheetsStore((s) => s.busy);
  const progress = useSheetsStore((s) => s.progress);
  const canUndo = useSheetsStore((s) => s.undoStack.length > 0);
  const canRedo = useSheetsStore((s) => s.redoStack.length > 0);
  const store = useSheetsStore.getState;
  const [dialog, setDialog] = useState<Dialog | null>(null);
  const { guard, question } = useDiscardGuard(() => store().changed, filename);

  useWindowTitle(documentWindowTitle(filename, 'Sheets', changed));
  useHandover(HANDOVER.sheets, (value) => {
    const path = pathOf(value);
    if (path) guard(() => void store().open(path));
  });

  const save = () => {
    if (store().sourcePath === null) setDialog('saveAs');
    else void store().save();
  };
  const exportCsv = () => {
    store().showInfo('Choose a .csv filename to export computed values.');
    setDialog('export');
  };

  // Ctrl/Cmd+S saves (with Shift: Save As); Ctrl/Cmd+Z and Shift+Z or Y undo and redo.
  const onKeyDown = (e: React.KeyboardEvent) => {
    const step = ARROW_STEPS[e.key];
    if (step && !e.ctrlKey && !e.metaKey && !e.altKey) {
      // Arrow keys reach the grid from anywhere in the window but fields.
      const target = e.target as HTMLElement;
      if (target.closest('input, textarea, select, [contenteditable="true"], [data-testid="sheets-grid"]') || store().edit) return;
      e.preventDefault();
      store().move(step[0], step[1], e.shiftKey);
      (root.current?.querySelector('[data-testid="sheets-grid"]') as HTMLElement | null)?.focus({ preventScroll: true });
      return;
    }
    if (!(e.ctrlKey || e.metaKey) || e.altKey) return;
    const key = e.key.toLowerCase();
    if (key === 's') {
      e.preventDefault();
      // What is being typed belongs to what is saved.
      if (store().edit) store().commitEdit('none');
      if (e.shiftKey) setDialog('saveAs');
      else save();
      return;
    }
    const inField = (e.target as HTMLElement).closest('input, textarea, select, [contenteditable="true"]');
    if (inField || store().edit) return;
    if (key === 'z' && !e.shiftKey) {
      e.preventDefault();
      store().undo();
    } else if ((key === 'z' && e.shiftKey) || key === 'y') {
      e.preventDefault();
      store().redo();
    }
  };

  const exportPdf = async () => {
    const s = store();
    if (s.edit) s.commitEdit('none');
    const { workbook, result, filename: name } = store();
    const sheet = activeSheet(workbook);
    const title = printTitle(name);
    try {
      await printHtml(buildPrintHtml(sheet, (r, c) => result.display(sheet.id, r, c), title), title);
      store().showInfo('Opened the print dialog — choose "Print to File".');
    } catch (e) {
      store().fail(e instanceof Error && e.message ? e.message : 'Export failed.');
    }
  };

  // Copy, cut and paste while focus is in the app but not in a field and no edit is open.
  const clipboardTarget = (e: React.ClipboardEvent) => !(e.target as HTMLElement).closest('input, textarea, select, [contenteditable="true"]') && !store().edit;
  const onCopy = (e: React.ClipboardEvent, cut: boolean) => {
    if (!clipboardTarget(e)) return;
    e.preventDefault();
    e.clipboardData.setData('text/plain', cmd.copySelection(cut));
  };

  const root = useRef<HTMLDivElement>(null);
  useEffect(() => {
    (root.current?.querySelector('[data-testid="sheets-grid"]') as HTMLElement | null)?.focus({ preventScroll: true });
  }, []);

  return (
    <div
      ref={root}
      className="ow-sheets"
      data-testid="sheets-app"
      onKeyDown={onKeyDown}
      onCopy={(e) => onCopy(e, false)}
      onCut={(e) => onCopy(e, true)}
      onPaste={(e) => {
        if (!clipboardTarget(e)) return;
        e.preventDefault();
        cmd.paste(e.clipboardData.getData('text/plain'));
      }}
    >
      <div className="ow-sheets__toolbar" role="toolbar" aria-label="File">
        <span className="ow-sheets__doc" data-testid="sheets-document" title={filename}>
          {changed && <span className="ow-sheets__dot" aria-label="Unsaved changes">● </span>}
          {filename}
        </span>
        <div className="ow-sheets__actions">
          <button type="button" onClick={() => store().undo()} disabled={!canUndo} aria-label="Undo" title="Undo">↶</button>
          <button type="button" onClick={() => store().redo()} disabled={!canRedo} aria-label="Redo" title="Redo">↷</button>
        </div>
        <div className="ow-sheets__status" aria-live="polite">
          {progress ? (
            <span className="ow-sheets__progress" data-testid="sheets-progress">
              {progress.label}
              <progress max={1} value={progress.fraction} aria-label={progress.label} />
              <button type="button" onClick={() => store().cancelRead()}>Cancel</button>
            </span>
          ) : error ? (
            <span className="ow-sheets__error" role="alert" data-testid="sheets-error">{error}</span>
          ) : info ? (
            <span className="ow-sheets__info" data-testid="sheets-info">{info}</span>
          ) : null}
        </div>
      </div>
      <Toolbar
        onInsertImage={() => setDialog('image')}
        file={
          <>
          <button type="button" onClick={() => guard(() => store().newDocument())} disabled={busy}>New</button>
          <button type="button" onClick={() => guard(() => setDialog('open'))} disabled={busy}>Open…</button>
          <button type="button" onClick={save} disabled={busy} data-testid="sheets-save">Save</button>
          <button type="button" onClick={() => setDialog('saveAs')} disabled={busy}>Save As…</button>
          <span className="ow-sheets__sep" aria-hidden="true" />
          <button type="button" onClick={() => setDialog('import')} disabled={busy}>Import CSV…</button>
          <button type="button" onClick={exportCsv} disabled={busy}>Export CSV…</button>
          <button type="button" onClick={() => void exportPdf()} disabled={busy} data-testid="sheets-export-pdf">Export PDF</button>
          </>
        }
      />
      <FormulaBar />
      <div className="ow-sheets__body">
        <SheetGrid />
        <PivotPanel />
      </div>
      <SheetTabs />
      {dialog && (
        <FilePicker
          {...PICKERS[dialog](filename)}
          stateKey={dialog === 'image' ? 'sheets-image' : 'sheets'}
          onCancel={() => setDialog(null)}
          onConfirm={(path) => {
            setDialog(null);
            void ACTIONS[dialog](path);
          }}
        />
      )}
      {question}
    </div>
  );
}
