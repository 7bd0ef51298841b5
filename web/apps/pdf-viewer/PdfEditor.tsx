// The PDF Editor: views a PDF and prepares a changed copy. Nothing touches the
// file until it is saved; saving builds a new PDF from the opened bytes and
// the recorded edits.
import { lazy, Suspense, useEffect, useRef, useState, type KeyboardEvent } from 'react';
import { useStore } from 'zustand';
import type { AppViewProps } from '../../shell/apps/appRecord';
import { HANDOVER, useHandover } from '../../shell/apps/handover';
import { loadFont } from '../../shell/fonts';
import { useDiscardGuard } from '../../shell/ui/useDiscardGuard';
import { FilePicker } from '../../shell/widgets/filePicker';
import { addImagePage, addPages, failure, mergePdf, readImage } from './addedPages';
import { BLANK_PAGE, fitWidthScale, signaturePlacement, type PageEntry } from './editState';
import { createEditorStore, isDocumentChanged, sizeOfPage, whenFirstPainted, type EditorStore } from './editorStore';
import { fileNameOf, readFileBytes, writeFileBytes } from './files';
import { FormPanel } from './FormPanel';
import { useItemDrag } from './itemDrag';
import { PagesPanel } from './PagesPanel';
import { PageView } from './PageView';
import { PdfToolbar } from './PdfToolbar';
import { loadPdfJs, openForViewing } from './pdfjs';
import type { ChosenSignature } from './SignatureDialog';
import { bytesToDataUrl, dataUrlToBytes, readSavedSignatures, withSignature, writeSavedSignatures } from './signatures';
import './pdfEditor.css';
import { openFailureMessage } from '../../shell/office/openFailure';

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
  const loading = useStore(store, (s) => s.loading);
  const status = useStore(store, (s) => s.status);
  const pagesPanel = useStore(store, (s) => s.pagesPanel);
  const formPanel = useStore(store, (s) => s.formPanel);
  const [picker, setPicker] = useState<PickerPurpose | null>(null);
  const [signatures, setSignatures] = useState(false);
  const scroller = useRef<HTMLDivElement>(null);
  const opening = useRef(0);
  const itemDrag = useItemDrag(store);

  /** Changed pages, stamps or fields are not thrown away without asking. */
  const { guard, question } = useDiscardGuard(() => isDocumentChanged(store.getState()), doc?.name ?? '', 'ow-pdf__dialog');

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
      // The document on screen, if any, stays as it was.
      store.getState().set({ loading: null, status: openFailureMessage(filename ?? fileNameOf(path), error, failure(error, 'Failed to load PDF.')) });
    }
  };

  useHandover(HANDOVER.pdfViewer, (value) => {
    const request = parseOpenRequest(value);
    if (request) guard(() => void openPath(request.path, request.filename));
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
        void addImagePage(store, path);
        break;
      case 'merge':
        void mergePdf(store, path);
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

  const pickerSpec = picker ? PICKERS[picker] : null;

  return (
    <div className="ow-pdf" onKeyDown={onKeyDown} tabIndex={-1}>
      <PdfToolbar store={store} onPick={(purpose) => (purpose === 'open' ? guard(() => setPicker('open')) : setPicker(purpose))} onSignature={() => setSignatures(true)} onFitWidth={fitWidth} onSave={save} />
      <div className="ow-pdf__body" {...itemDrag}>
        {doc && pagesPanel ? (
          <PagesPanel
            store={store}
            onAddBlank={() => addPages(store, [{ id: store.getState().nextId('blank'), kind: 'blank', ...BLANK_PAGE }])}
            onAddImage={() => setPicker('image')}
            onMerge={() => setPicker('merge')}
          />
        ) : null}
        <div ref={scroller} className="ow-pdf__view" data-testid="pdf-view">
          {doc ? (
            pages.map((page, i) => <PageView key={page.id} store={store} page={page} number={i + 1} scrollRoot={scroller} />)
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
      {question}
    </div>
  );
}
