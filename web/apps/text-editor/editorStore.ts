// The open document of a Text Editor window and what the window shows about
// it. The text lives as CodeMirror's immutable Text, so that a keystroke in a
// large file costs no copy; it becomes a string only to be saved or kept.
import { Text } from '@codemirror/state';
import { createStore, type StoreApi } from 'zustand/vanilla';
import { readBool, readString, removeKey, STORAGE_KEYS, writeBool, writeString } from '../../shell/storage';
import { DRAFT_LIMIT, lastSegment, parseDraft, serialiseDraft, type DocumentFields } from './document';

export interface EditorState {
  doc: Text;
  savedDoc: Text;
  filename: string;
  sourcePath: string | null;
  dirty: boolean;
  /** Changes whenever another document replaces the one in the editor. */
  loadId: number;
  status: string;
  preview: boolean;
  wordWrap: boolean;
}

export interface EditorOperations {
  /** Another document: its text is both the editor's and the saved one unless told otherwise. */
  replaceDocument(fields: Partial<Omit<DocumentFields, 'content'>> & { content: string | Text; filename: string }, status: string): void;
  edited(doc: Text): void;
  /** `written` went to the file (typing may have gone on meanwhile); a new path comes with Save As. */
  saved(written: Text, status: string, path?: string): void;
  setStatus(status: string): void;
  setPreview(preview: boolean): void;
  toggleWordWrap(): void;
}

export type EditorStore = EditorState & EditorOperations;

const textOf = (content: string | Text) => (typeof content === 'string' ? Text.of(content.split(/\r\n|\r|\n/)) : content);

export function createEditorStore(): StoreApi<EditorStore> {
  const draft = parseDraft(readString(STORAGE_KEYS.textEditorDraft));
  const doc = textOf(draft.content);
  const savedDoc = textOf(draft.savedContent);
  return createStore<EditorStore>((set, get) => ({
    doc,
    savedDoc,
    filename: draft.filename,
    sourcePath: draft.sourcePath,
    dirty: !doc.eq(savedDoc),
    loadId: 0,
    status: '',
    preview: false,
    wordWrap: readBool(STORAGE_KEYS.textEditorWordWrap, true),

    replaceDocument: (fields, status) => {
      const next = textOf(fields.content);
      const saved = fields.savedContent === undefined ? next : textOf(fields.savedContent);
      set((s) => ({
        doc: next,
        savedDoc: saved,
        filename: fields.filename,
        sourcePath: fields.sourcePath ?? null,
        dirty: !next.eq(saved),
        loadId: s.loadId + 1,
        status,
        preview: false,
      }));
    },
    edited: (next) => set((s) => ({ doc: next, dirty: !next.eq(s.savedDoc) })),
    saved: (written, status, path) => {
      const changes: Partial<EditorState> = { savedDoc: written, dirty: !get().doc.eq(written), status };
      if (path !== undefined) {
        changes.sourcePath = path;
        changes.filename = lastSegment(path);
      }
      set(changes);
    },
    setStatus: (status) => set({ status }),
    setPreview: (preview) => set({ preview }),
    toggleWordWrap: () => {
      const wordWrap = !get().wordWrap;
      writeBool(STORAGE_KEYS.textEditorWordWrap, wordWrap);
      set({ wordWrap });
    },
  }));
}

export const DRAFT_DELAY_MS = 500;

/** The draft as stored now; a document too large to keep has none, rather than an outdated one. */
export function writeDraft(state: EditorState): void {
  if (state.doc.length > DRAFT_LIMIT || state.savedDoc.length > DRAFT_LIMIT) {
    removeKey(STORAGE_KEYS.textEditorDraft);
    return;
  }
  const fields: DocumentFields = {
    content: state.doc.toString(),
    filename: state.filename,
    sourcePath: state.sourcePath,
    savedContent: state.savedDoc.toString(),
  };
  if (!writeString(STORAGE_KEYS.textEditorDraft, serialiseDraft(fields))) removeKey(STORAGE_KEYS.textEditorDraft);
}

/**
 * Keeps the draft once typing pauses, and at once when the window goes.
 * Returns the function that stops it.
 */
export function keepDraft(store: StoreApi<EditorStore>, delay = DRAFT_DELAY_MS): () => void {
  let timer: ReturnType<typeof setTimeout> | null = null;
  const flush = () => {
    if (timer === null) return;
    clearTimeout(timer);
    timer = null;
    writeDraft(store.getState());
  };
  const unsubscribe = store.subscribe((s, before) => {
    if (s.doc === before.doc && s.savedDoc === before.savedDoc && s.filename === before.filename && s.sourcePath === before.sourcePath) return;
    if (timer !== null) clearTimeout(timer);
    timer = setTimeout(() => {
      timer = null;
      writeDraft(store.getState());
    }, delay);
  });
  window.addEventListener('pagehide', flush);
  return () => {
    unsubscribe();
    window.removeEventListener('pagehide', flush);
    flush();
  };
}
