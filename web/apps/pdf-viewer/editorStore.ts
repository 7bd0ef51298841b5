// One open document with its edits, its history and how it is shown.
import type { PDFDocumentProxy } from 'pdfjs-dist';
import { createStore } from 'zustand/vanilla';
import {
  commit,
  initialEditState,
  isChanged,
  newHistory,
  redo,
  undo,
  ZOOM,
  type EditState,
  type History,
  type PageEntry,
} from './editState';
import type { FormField } from './pdfSave';

export interface Size {
  width: number;
  height: number;
}

export interface OpenDocument {
  name: string;
  path: string | null;
  bytes: Uint8Array;
  pageCount: number;
  pdf: PDFDocumentProxy;
  /** Each original page as a reader sees it (its own rotation applied), in points; known once drawn. */
  sizes: (Size | null)[];
  firstSize: Size;
  fields: FormField[];
}

export interface MergedDocument {
  bytes: Uint8Array;
  pdf: PDFDocumentProxy;
}

export interface EditorState {
  doc: OpenDocument | null;
  loading: string | null;
  status: string | null;
  history: History;
  merged: Map<string, MergedDocument>;
  counter: number;
  selectedPageId: string | null;
  selectedItemId: string | null;
  scale: number;
  pagesPanel: boolean;
  formPanel: boolean;
  textTool: boolean;
  /** Page 1 of the open document is on screen: work that can wait for it starts then. */
  firstPainted: boolean;

  change(edit: (state: EditState) => EditState, group?: string | null): void;
  undo(): void;
  redo(): void;
  nextId(prefix: string): string;
  set(patch: Partial<Pick<EditorState, 'status' | 'loading' | 'selectedPageId' | 'selectedItemId' | 'scale' | 'pagesPanel' | 'formPanel' | 'textTool'>>): void;
  opened(doc: OpenDocument): void;
  closeDocument(): void;
  addMerged(key: string, merged: MergedDocument): void;
  pageSize(index: number, size: Size): void;
  setFields(fields: FormField[]): void;
  markFirstPainted(): void;
}

export type EditorStore = ReturnType<typeof createEditorStore>;

export const NO_FIELDS: readonly FormField[] = [];

function destroyAll(doc: OpenDocument | null, merged: Map<string, MergedDocument>): void {
  void doc?.pdf.destroy();
  for (const m of merged.values()) void m.pdf.destroy();
}

export function createEditorStore(narrow: boolean) {
  return createStore<EditorState>((set, get) => ({
    doc: null,
    loading: null,
    status: null,
    history: newHistory(initialEditState(0)),
    merged: new Map(),
    counter: 0,
    selectedPageId: null,
    selectedItemId: null,
    scale: ZOOM.initial,
    pagesPanel: !narrow,
    formPanel: false,
    textTool: false,
    firstPainted: false,

    change(edit, group = null) {
      const { history } = get();
      const next = edit(history.present);
      if (next !== history.present) set({ history: commit(history, next, group) });
    },
    undo() {
      set({ history: undo(get().history), selectedItemId: null });
    },
    redo() {
      set({ history: redo(get().history), selectedItemId: null });
    },
    nextId(prefix) {
      const counter = get().counter + 1;
      set({ counter });
      return `${prefix}-${counter}`;
    },
    set(patch) {
      set(patch);
    },
    opened(doc) {
      destroyAll(get().doc, get().merged);
      set({
        doc,
        loading: null,
        history: newHistory(initialEditState(doc.pageCount)),
        merged: new Map(),
        counter: 0,
        selectedPageId: null,
        selectedItemId: null,
        formPanel: false,
        textTool: false,
        firstPainted: false,
      });
    },
    closeDocument() {
      destroyAll(get().doc, get().merged);
      set({ doc: null, history: newHistory(initialEditState(0)), merged: new Map(), selectedPageId: null, selectedItemId: null });
    },
    addMerged(key, merged) {
      set({ merged: new Map(get().merged).set(key, merged) });
    },
    pageSize(index, size) {
      const doc = get().doc;
      const known = doc?.sizes[index];
      if (!doc || (known && known.width === size.width && known.height === size.height)) return;
      const sizes = doc.sizes.slice();
      sizes[index] = size;
      set({ doc: { ...doc, sizes } });
    },
    setFields(fields) {
      const doc = get().doc;
      if (doc) set({ doc: { ...doc, fields } });
    },
    markFirstPainted() {
      if (!get().firstPainted) set({ firstPainted: true });
    },
  }));
}

export function isDocumentChanged(s: EditorState): boolean {
  return s.doc !== null && isChanged(s.history.present, s.doc.pageCount);
}

/** A page's size as a reader sees it before any extra rotation, in points. */
export function sizeOfPage(s: EditorState, page: PageEntry): Size {
  switch (page.kind) {
    case 'original':
      return s.doc?.sizes[page.index] ?? s.doc?.firstSize ?? { width: 612, height: 792 };
    default:
      return { width: page.width, height: page.height };
  }
}

/** Resolves once page 1 of the open document is painted (or the document is gone), at the latest after `limitMs`. */
export function whenFirstPainted(store: EditorStore, limitMs = 5000): Promise<void> {
  return new Promise((resolve) => {
    const done = () => {
      clearTimeout(timer);
      stop();
      resolve();
    };
    const timer = setTimeout(done, limitMs);
    const stop = store.subscribe((s) => {
      if (s.firstPainted || !s.doc) done();
    });
    if (store.getState().firstPainted) done();
  });
}
