// The PDF Editor's toolbar: files, pages, zoom, the tools and saving.
import { useStore } from 'zustand';
import { pageCountText, rotatePage, zoomStep } from './editState';
import { isDocumentChanged, type EditorStore } from './editorStore';

export interface PdfToolbarProps {
  store: EditorStore;
  onPick(purpose: 'open' | 'save'): void;
  onSignature(): void;
  onFitWidth(): void;
  onSave(): void;
}

export function PdfToolbar({ store, onPick, onSignature, onFitWidth, onSave }: PdfToolbarProps) {
  const doc = useStore(store, (s) => s.doc);
  const pages = useStore(store, (s) => s.history.present.pages);
  const flatten = useStore(store, (s) => s.history.present.flatten === true);
  const changed = useStore(store, isDocumentChanged);
  const canUndo = useStore(store, (s) => s.history.past.length > 0);
  const canRedo = useStore(store, (s) => s.history.future.length > 0);
  const scale = useStore(store, (s) => s.scale);
  const pagesPanel = useStore(store, (s) => s.pagesPanel);
  const formPanel = useStore(store, (s) => s.formPanel);
  const textTool = useStore(store, (s) => s.textTool);
  const selectedPageId = useStore(store, (s) => s.selectedPageId);
  const fillable = (doc?.fields ?? []).filter((f) => f.type !== 'unsupported').length;
  const hasFields = (doc?.fields.length ?? 0) > 0;

  const rotate = (delta: number) => {
    const id = store.getState().selectedPageId;
    if (id) store.getState().change((s) => rotatePage(s, id, delta));
  };

  return (
    <div className="ow-pdf__toolbar" role="toolbar" aria-label="PDF Editor">
      <button type="button" title="Open a PDF" aria-label="Open a PDF" onClick={() => onPick('open')}>
        <Icon path="M3 7h6l2 2h8v9H3z" />
      </button>
      <button type="button" title="Pages" aria-label="Pages" aria-pressed={pagesPanel} disabled={!doc} onClick={() => store.getState().set({ pagesPanel: !pagesPanel })}>
        <Icon path="M4 4h6v7H4zM4 13h6v7H4zM13 4h7v16h-7" />
      </button>
      <span className="ow-pdf__name" title={doc?.name ?? 'PDF Editor'}>
        {doc?.name ?? 'PDF Editor'}
        {changed ? (
          <span className="ow-pdf__dirty" title="Unsaved changes" aria-label="Unsaved changes">
            ●
          </span>
        ) : null}
      </span>
      {doc ? <span className="ow-pdf__count">{pageCountText(pages.length)}</span> : null}
      <span className="ow-pdf__sep" />
      <button type="button" title="Undo" aria-label="Undo" disabled={!canUndo} onClick={() => store.getState().undo()}>
        <Icon path="M9 7L4 12l5 5M4 12h10a6 6 0 010 12" />
      </button>
      <button type="button" title="Redo" aria-label="Redo" disabled={!canRedo} onClick={() => store.getState().redo()}>
        <Icon path="M15 7l5 5-5 5M20 12H10a6 6 0 000 12" />
      </button>
      <span className="ow-pdf__sep" />
      <button type="button" title="Zoom out" aria-label="Zoom out" disabled={!doc} onClick={() => store.getState().set({ scale: zoomStep(scale, -1) })}>
        −
      </button>
      <span className="ow-pdf__zoom" aria-live="polite">
        {Math.round(scale * 100)}%
      </span>
      <button type="button" title="Zoom in" aria-label="Zoom in" disabled={!doc} onClick={() => store.getState().set({ scale: zoomStep(scale, 1) })}>
        +
      </button>
      <button type="button" title="Fit page to width" aria-label="Fit page to width" disabled={!doc} onClick={onFitWidth}>
        <Icon path="M3 12h18M7 8l-4 4 4 4M17 8l4 4-4 4" />
      </button>
      <span className="ow-pdf__sep" />
      <button
        type="button"
        className="ow-pdf__badged"
        title={fillable > 0 ? `Fill form fields (${fillable})` : 'This PDF has no fillable fields'}
        aria-label={fillable > 0 ? `Fill form fields (${fillable})` : 'This PDF has no fillable fields'}
        aria-pressed={formPanel}
        disabled={!doc}
        onClick={() => store.getState().set({ formPanel: !formPanel })}
      >
        <Icon path="M5 4h14v16H5zM8 8h8M8 12h8M8 16h4" />
        {fillable > 0 ? <span className="ow-pdf__badge">{fillable}</span> : null}
      </button>
      <button type="button" title="Signature — pick a saved one, draw, or upload" aria-label="Signature — pick a saved one, draw, or upload" disabled={!doc} onClick={() => onSignature()}>
        <Icon path="M3 18c3-6 5-9 7-9s-1 8 2 8 3-5 5-5 2 3 4 3M3 21h18" />
      </button>
      <button type="button" title="Rotate the selected page left" aria-label="Rotate the selected page left" disabled={!doc || !selectedPageId} onClick={() => rotate(-90)}>
        <Icon path="M4 9a8 8 0 1 1 1 8M4 4v5h5" />
      </button>
      <button type="button" title="Rotate the selected page right" aria-label="Rotate the selected page right" disabled={!doc || !selectedPageId} onClick={() => rotate(90)}>
        <Icon path="M20 9a8 8 0 1 0-1 8M20 4v5h-5" />
      </button>
      <button
        type="button"
        title={textTool ? 'Click a page to place text (click to cancel)' : 'Add free text — fills flat/scanned forms'}
        aria-label={textTool ? 'Click a page to place text (click to cancel)' : 'Add free text — fills flat/scanned forms'}
        aria-pressed={textTool}
        disabled={!doc}
        onClick={() => store.getState().set({ textTool: !textTool })}
      >
        <Icon path="M5 6V4h14v2M12 4v16M9 20h6" />
      </button>
      {hasFields ? (
        <button
          type="button"
          title="Flatten form fields — make the filled-in fields non-editable in the saved copy (signatures & text are always baked in)"
          aria-label="Flatten form fields — make the filled-in fields non-editable in the saved copy (signatures & text are always baked in)"
          aria-pressed={flatten}
          onClick={() => store.getState().change((s) => ({ ...s, flatten: !flatten }))}
        >
          <Icon path="M4 12h16M4 8h16M4 16h16" />
        </button>
      ) : null}
      <span className="ow-pdf__spacer" />
      <button type="button" className="ow-pdf__text-button" disabled={!doc || (doc.path !== null && !changed)} onClick={onSave}>
        Save
      </button>
      <button type="button" className="ow-pdf__text-button" title="Save a copy (Save As…)" disabled={!doc} onClick={() => onPick('save')}>
        Save a copy (Save As…)
      </button>
    </div>
  );
}

function Icon({ path }: { path: string }) {
  return (
    <svg viewBox="0 0 24 24" width="18" height="18" aria-hidden="true" fill="none" stroke="currentColor" strokeWidth="1.8" strokeLinecap="round" strokeLinejoin="round">
    <path d={path} />
    </svg>
  );
}
