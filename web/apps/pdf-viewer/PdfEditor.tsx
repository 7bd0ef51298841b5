// The PDF Editor: views a PDF and prepares a changed copy. Nothing touches the
// file until it is saved; saving builds a new PDF from the opened bytes and
// the recorded edits.
import { lazy, Suspense, useEffect, useRef, useState, type KeyboardEvent } from 'react';
import { useStore } from 'zustand';
import type { AppViewProps } from '../../shell/apps/appRecord';
import { HANDOVER, useHandover } from '../../shell/apps/handover';
import { errorMessage } from '../../shell/bridge';
import { loadFont } from '../../shell/fonts';
import { FilePicker } from '../../shell/widgets/filePicker';
import { BLANK_PAGE, fitWidthScale, insertPages, pageCountText, rotatePage, signaturePlacement, zoomStep, type ImageFormat, type PageEntry } from './editState';
import { createEditorStore, isDocumentChanged, sizeOfPage, whenFirstPainted, type EditorStore } from './editorStore';
import { fileNameOf, readFileBytes, writeFileBytes } from './files';
import { FormPanel } from './FormPanel';
import { useItemDrag } from './itemDrag';
import { PagesPanel } from './PagesPanel';
import { PageView } from './PageView';
import { loadPdfJs, openForViewing } from './pdfjs';
import type { ChosenSignature } from './SignatureDialog';
import { bytesToDataUrl, dataUrlToBytes, imageFormatOf, readSavedSignatures, withSignature, writeSavedSignatures } from './signatures';
import './pdfEditor.css';

// pdf-lib and its font support come with the first form read or save.
const saving = () => import('./pdfSave');

const SignatureDialog = lazy(() => import('./SignatureDialog').then((m) => ({ default: m.SignatureDialog })));

const PICKER_KEY = 'pdf-viewer';
const NARROW_QUERY = '(max-width: 768px)';

type PickerPurpose = 'open' | 'save' | 'image' | 'merge' | 'signature';

const PICKERS: Record<PickerPurpose, { mode: 'open' | 'save'; title: string; extensions: string[] }> = {
  open: { mode: 'open', title: 'Open PDF', extensions: ['pdf'] },
  save: { mode: 'save', title: 'Save PDF', extensions: ['pdf'] },
  image: { mode: 'open', title: 'Add image as page', extensions: ['png', 'jpg', 'jpeg'] },
  merge: { mode: 'open', title: 'Merge a PDF', extensions: ['pdf'] },
  signature: { mode: 'open', title: 'Choose signature image', extensions: ['png', 'jpg', 'jpeg'] },
};

const isNarrow = () => typeof window !== 'undefined' && typeof window.matchMedia === 'function' && window.matchMedia(NARROW_QUERY).matches;

function failure(error: unknown, fallback: string): string {
  return errorMessage(error).trim() || fallback;
}

/** An image's size in pixels; throws when the bytes do not decode. */
async function imageSize(bytes: Uint8Array, format: ImageFormat): Promise<{ width: number; height: number }> {
  const bitmap = await createImageBitmap(new Blob([bytes.slice()], { type: format === 'png' ? 'image/png' : 'image/jpeg' }));
  const size = { width: bitmap.width, height: bitmap.height };
  bitmap.close();
  if (!size.width || !size.height) throw new Error('empty image');
  return size;
}

function parseOpenRequest(value: unknown): { path: string; filename?: string } | null {
  if (typeof value !== 'object' || value === null) return null;
  const { path, filename } = value as { path?: unknown; filename?: unknown };
  if (typeof path !== 'string' || path.trim() === '') return null;
  return typeof filename === 'string' && filename !== '' ? { path, filename } : { path };
}

const EDITABLE = 'input, textarea, select, [contenteditable=""], [contenteditable="true"]';

export default function PdfEditor(_props: AppViewProps) {
  const [store] = useState<EditorStore>(() => createEditorStore(isNarrow()));
  const doc = useStore(store, (s) => s.doc);
  const pages = useStore(store, (s) => s.history.present.pages);
  const flatten = useStore(store, (s) => s.history.present.flatten === true);
  const changed = useStore(store, isDocumentChanged);
  const canUndo = useStore(store, (s) => s.history.past.length > 0);
  const canRedo = useStore(store, (s) => s.history.future.length > 0);
  const scale = useStore(store, (s) => s.scale);
  const loading = useStore(store, (s) => s.loading);
  const status = useStore(store, (s) => s.status);
  const pagesPanel = useStore(store, (s) => s.pagesPanel);
  const formPanel = useStore(store, (s) => s.formPanel);
  const textTool = useStore(store, (s) => s.textTool);
  const selectedPageId = useStore(store, (s) => s.selectedPageId);
  const [picker, setPicker] = useState<PickerPurpose | null>(null);
  const [signatures, setSignatures] = useState(false);
  const scroller = useRef<HTMLDivElement>(null);
  const opening = useRef(0);
  const beginDrag = useItemDrag(store);

  const fillable = (doc?.fields ?? []).filter((f) => f.type !== 'unsupported').length;
  const hasFields = (doc?.fields.length ?? 0) > 0;

  const fitWidth = () => {
    const s = store.getState();
    const first = s.history.present.pages[0];
    const view = scroller.current;
    if (!first || !view) return;
    const size = sizeOfPage(s, first);
    const turned = (s.history.present.rotations[first.id] ?? 0) % 180 !== 0;
    s.set({ scale: fitWidthScale(view.clientWidth, turned ? size.height : size.width, isNarrow()) });
  };

  const openBytes = async (bytes: Uint8Array, name: string, path: string | null, ticket: number) => {
    const pdf = await openForViewing(bytes);
    if (ticket !== opening.current) {
      void pdf.destroy();
      return;
    }
    const first = (await pdf.getPage(1)).getViewport({ scale: 1 });
    const firstSize = { width: first.width, height: first.height };
    const sizes = Array.from({ length: pdf.numPages }, (_, i) => (i === 0 ? firstSize : null));
    store.getState().opened({ name, path, bytes, pageCount: pdf.numPages, pdf, sizes, firstSize, fields: [] });
    scroller.current?.scrollTo({ top: 0 });
    if (isNarrow()) {
      store.getState().set({ pagesPanel: false });
      fitWidth();
    }
    // The form is read (on this thread, by pdf-lib) once the first page is on
    // screen; a file whose form cannot be read simply has no fields.
    void whenFirstPainted(store)
      .then(() => (store.getState().doc?.bytes === bytes ? saving() : null))
      .then(async (lib) => (lib && store.getState().doc?.bytes === bytes ? lib.readFormFields(await lib.loadPdf(bytes)) : null))
      .then((fields) => {
        if (fields && store.getState().doc?.bytes === bytes) store.getState().setFields(fields);
      })
      .catch(() => undefined);
  };

  const openPath = async (path: string, filename?: string) => {
    const ticket = ++opening.current;
    store.getState().set({ loading: 'Loading PDF…', status: null });
    // pdf.js loads while the file is read.
    loadPdfJs().catch(() => undefined);
    try {
      const bytes = await readFileBytes(path);
      if (ticket !== opening.current) return;
      await openBytes(bytes, filename ?? fileNameOf(path), path, ticket);
    } catch (error) {
      if (ticket !== opening.current) return;
      store.getState().closeDocument();
      store.getState().set({ loading: null, status: failure(error, 'Failed to load PDF.') });
    }
  };

  useHandover(HANDOVER.pdfViewer, (value) => {
    const request = parseOpenRequest(value);
    if (request) void openPath(request.path, request.filename);
  });

  const saveTo = async (path: string) => {
    const s = store.getState();
    const current = s.doc;
    if (!current) return;
    const name = fileNameOf(path);
    s.set({ status: `Saving ${name}…` });
    try {
      const { buildSavedPdf } = await saving();
      const bytes = await buildSavedPdf({
        original: current.bytes,
        pageCount: current.pageCount,
        state: s.history.present,
        docs: new Map([...s.merged].map(([key, m]) => [key, m.bytes])),
        loadFont: () => loadFont('LiberationSans-Regular'),
      });
      await writeFileBytes(path, bytes);
      const ticket = ++opening.current;
      await openBytes(bytes, name, path, ticket);
      store.getState().set({ status: `Saved ${name}` });
    } catch (error) {
      store.getState().set({ status: failure(error, 'Save failed.') });
    }
  };

  const save = () => {
    const s = store.getState();
    if (!s.doc) return;
    if (!s.doc.path) setPicker('save');
    else if (isDocumentChanged(s)) void saveTo(s.doc.path);
  };

  const addPages = (entries: PageEntry[]) => {
    const s = store.getState();
    s.change((st) => insertPages(st, entries, s.selectedPageId));
  };

  const readImage = async (path: string, wrongType: string, unreadable: string) => {
    let bytes: Uint8Array;
    try {
      bytes = await readFileBytes(path);
    } catch {
      throw new Error(unreadable);
    }
    const format = imageFormatOf(bytes);
    if (!format) throw new Error(wrongType);
    try {
      return { bytes, format, ...(await imageSize(bytes, format)) };
    } catch {
      throw new Error(unreadable);
    }
  };

  const addImagePage = async (path: string) => {
    try {
      const image = await readImage(path, 'Only PNG and JPEG images can be added as pages.', 'Could not read that image.');
      addPages([{ id: store.getState().nextId('img'), kind: 'image', ...image }]);
    } catch (error) {
      store.getState().set({ status: failure(error, 'Could not read that image.') });
    }
  };

  const mergePdf = async (path: string) => {
    try {
      const bytes = await readFileBytes(path);
      const pdf = await openForViewing(bytes);
      const s = store.getState();
      const docKey = s.nextId('doc');
      const entries: PageEntry[] = [];
      for (let i = 0; i < pdf.numPages; i += 1) {
        const v = (await pdf.getPage(i + 1)).getViewport({ scale: 1 });
        entries.push({ id: s.nextId('pdfp'), kind: 'pdf', docKey, index: i, width: v.width, height: v.height });
      }
      s.addMerged(docKey, { bytes, pdf });
      addPages(entries);
    } catch {
      store.getState().set({ status: 'Could not read that PDF.' });
    }
  };

  /** The page whose centre is nearest the middle of the view, else the selected one, else the first. */
  const targetPage = (): PageEntry | undefined => {
    const s = store.getState();
    const view = scroller.current;
    if (view) {
      const middle = view.getBoundingClientRect().top + view.clientHeight / 2;
      let best: { id: string; distance: number } | null = null;
      for (const el of view.querySelectorAll<HTMLElement>('[data-page-id]')) {
        const r = el.getBoundingClientRect();
        const distance = Math.abs(r.top + r.height / 2 - middle);
        if (!best || distance < best.distance) best = { id: el.dataset.pageId!, distance };
      }
      const found = best && s.history.present.pages.find((p) => p.id === best.id);
      if (found) return found;
    }
    return s.history.present.pages.find((p) => p.id === s.selectedPageId) ?? s.history.present.pages[0];
  };

  const placeSignature = (chosen: ChosenSignature) => {
    setSignatures(false);
    const s = store.getState();
    const page = targetPage();
    if (!page) return;
    const size = sizeOfPage(s, page);
    const box = signaturePlacement(size.width / size.height, chosen.width / chosen.height);
    const id = s.nextId('sig');
    s.change((st) => ({ ...st, signatures: [...st.signatures, { id, pageId: page.id, bytes: dataUrlToBytes(chosen.dataUrl), format: chosen.format, ...box }] }));
    s.set({ selectedItemId: id, selectedPageId: page.id });
    scroller.current?.querySelector(`[data-page-id="${CSS.escape(page.id)}"]`)?.scrollIntoView({ block: 'nearest' });
    requestAnimationFrame(() => scroller.current?.querySelector(`[data-item-id="${CSS.escape(id)}"]`)?.scrollIntoView({ block: 'nearest' }));
    if (chosen.isNew) {
      const entry = { id: `sig-saved-${Date.now()}`, dataUrl: chosen.dataUrl, format: chosen.format, width: chosen.width, height: chosen.height };
      void readSavedSignatures()
        .then((list) => writeSavedSignatures(withSignature(list, entry)))
        .catch(() => undefined);
    }
  };

  const uploadSignature = async (path: string) => {
    try {
      const image = await readImage(path, 'A signature image must be a PNG or JPEG.', 'Could not read that signature image.');
      placeSignature({ dataUrl: bytesToDataUrl(image.bytes, image.format), format: image.format, width: image.width, height: image.height, isNew: true });
    } catch (error) {
      store.getState().set({ status: failure(error, 'Could not read that signature image.') });
    }
  };

  const onPicked = (path: string) => {
    const purpose = picker;
    setPicker(null);
    switch (purpose) {
      case 'open':
        void openPath(path);
        break;
      case 'save':
        void saveTo(path);
        break;
      case 'image':
        void addImagePage(path);
        break;
      case 'merge':
        void mergePdf(path);
        break;
      case 'signature':
        void uploadSignature(path);
        break;
    }
  };

  const onKeyDown = (e: KeyboardEvent) => {
    if (!(e.ctrlKey || e.metaKey) || e.altKey) return;
    if (e.target instanceof Element && e.target.closest(EDITABLE)) return;
    const key = e.key.toLowerCase();
    if (key === 'z' && !e.shiftKey) store.getState().undo();
    else if ((key === 'z' && e.shiftKey) || key === 'y') store.getState().redo();
    else return;
    e.preventDefault();
  };

  // Narrow layout: the view follows the window's width when the document opens.
  useEffect(() => {
    const media = typeof window.matchMedia === 'function' ? window.matchMedia(NARROW_QUERY) : null;
    if (!media) return;
    const onChange = () => media.matches && store.getState().set({ pagesPanel: false });
    media.addEventListener('change', onChange);
    return () => media.removeEventListener('change', onChange);
  }, [store]);

  useEffect(() => () => store.getState().closeDocument(), [store]);

  const rotate = (delta: number) => {
    const id = store.getState().selectedPageId;
    if (id) store.getState().change((s) => rotatePage(s, id, delta));
  };

  const pickerSpec = picker ? PICKERS[picker] : null;

  return (
    <div className="ow-pdf" onKeyDown={onKeyDown} tabIndex={-1}>
      <div className="ow-pdf__toolbar" role="toolbar" aria-label="PDF Editor">
        <button type="button" title="Open a PDF" aria-label="Open a PDF" onClick={() => setPicker('open')}>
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
        <button type="button" title="Fit page to width" aria-label="Fit page to width" disabled={!doc} onClick={fitWidth}>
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
        <button type="button" title="Signature — pick a saved one, draw, or upload" aria-label="Signature — pick a saved one, draw, or upload" disabled={!doc} onClick={() => setSignatures(true)}>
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
        <button type="button" className="ow-pdf__text-button" disabled={!doc || (doc.path !== null && !changed)} onClick={save}>
          Save
        </button>
        <button type="button" className="ow-pdf__text-button" title="Save a copy (Save As…)" disabled={!doc} onClick={() => setPicker('save')}>
          Save a copy (Save As…)
        </button>
      </div>
      <div className="ow-pdf__body">
        {doc && pagesPanel ? (
          <PagesPanel
            store={store}
            onAddBlank={() => addPages([{ id: store.getState().nextId('blank'), kind: 'blank', ...BLANK_PAGE }])}
            onAddImage={() => setPicker('image')}
            onMerge={() => setPicker('merge')}
          />
        ) : null}
        <div ref={scroller} className="ow-pdf__view" data-testid="pdf-view">
          {doc ? (
            pages.map((page, i) => <PageView key={page.id} store={store} page={page} number={i + 1} scrollRoot={scroller} beginDrag={beginDrag} />)
          ) : loading ? (
            <p className="ow-pdf__empty">{loading}</p>
          ) : (
            <div className="ow-pdf__empty">
              <p>No PDF open.</p>
              <button type="button" className="ow-pdf__primary" onClick={() => setPicker('open')}>
                Open a PDF…
              </button>
            </div>
          )}
        </div>
        {doc && formPanel ? <FormPanel store={store} /> : null}
      </div>
      <div className="ow-pdf__status" role="status" data-testid="pdf-status">
        {doc && loading ? loading : status}
      </div>
      {pickerSpec ? (
        <FilePicker
          mode={pickerSpec.mode}
          stateKey={PICKER_KEY}
          title={pickerSpec.title}
          extensions={pickerSpec.extensions}
          {...(picker === 'save' ? { defaultFilename: doc?.name ?? 'document.pdf' } : {})}
          onCancel={() => setPicker(null)}
          onConfirm={onPicked}
        />
      ) : null}
      {signatures ? (
        <Suspense fallback={null}>
          <SignatureDialog onClose={() => setSignatures(false)} onUse={placeSignature} onUpload={() => setPicker('signature')} />
        </Suspense>
      ) : null}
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
