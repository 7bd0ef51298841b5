// The open letter: its name, where it lives, whether it changed, the lines of
// the status bar, and the file operations. The editor holds the content; the
// view attaches it here so that the operations can replace and read it.
import type { Editor, JSONContent } from '@tiptap/core';
import { create } from 'zustand';
import { isNativeShell } from '../../shell/bridge';
import { fileNameOf, openFailureMessage, readDocumentText, writeDocumentBytes, writeDocumentText } from '../../shell/office';
import { fs } from '../../shell/sdk';
import { resolveFileBaseUrl, storedSessionToken } from '../../shell/server/serverClient';
import { EMPTY_CONTENT, loadDraft, saveDraft } from './draft';
import { dataUrlOf, imageMediaType } from './fileTypes';
import { cleanImportedHtml } from './importHtml';
import { bodyHtmlOf, completeLetterName, completePdfName, isLettersDocument, letterFileText, UNTITLED } from './letterFile';

export const APP_ID = 'letters';
export const DRAFT_REFUSED = 'The draft could not be kept: there is no room left for drafts. Save the letter to keep your changes.';

export interface ImportPrompt {
  path: string;
  name: string;
  html: string;
}

interface LettersState {
  filename: string;
  sourcePath: string | null;
  changed: boolean;
  info: string | null;
  error: string | null;
  busy: boolean;
  importPrompt: ImportPrompt | null;
  /** A generated PDF waiting for the picker's answer, and what it could not show. */
  pendingPdf: { bytes: Uint8Array; unshowable: string[] } | null;
  draftRefused: boolean;
  generating: boolean;

  attach(editor: Editor | null): void;
  markChanged(): void;
  showInfo(text: string): void;
  showError(text: string): void;
  newDocument(): void;
  open(path: string): Promise<void>;
  confirmImport(): void;
  cancelImport(): void;
  save(path?: string): Promise<void>;
  generatePdf(): Promise<boolean>;
  /** Drops an export still being generated. */
  cancelPdf(): void;
  savePdf(path: string): Promise<void>;
  forgetPdf(): void;
  insertImage(path: string): Promise<void>;
}

function message(e: unknown, fallback: string): string {
  return e instanceof Error && e.message ? e.message : typeof e === 'string' && e ? e : fallback;
}

let editor: Editor | null = null;
let exportRun = 0;
const initial = loadDraft();

/** The editor's content when a window opens: the draft's, read again each time. */
export function draftContent(): string {
  try {
    return cleanImportedHtml(loadDraft().content) || EMPTY_CONTENT;
  } catch {
    return EMPTY_CONTENT;
  }
}

/**
 * Replaces the content. Our own documents keep their spaces as typed (Tab
 * writes four); a foreign page's layout white space is collapsed as a
 * browser would show it.
 */
function setContent(html: string, ownDocument = true): void {
  if (!editor) return;
  editor.commands.setContent(html === '' ? EMPTY_CONTENT : html, { emitUpdate: false, parseOptions: { preserveWhitespace: ownDocument } });
  scheduleDraft();
}

export const useLettersStore = create<LettersState>((set, get) => {
  const load = (text: string, path: string, info: (name: string) => string, ownDocument: boolean) => {
    const name = fileNameOf(path) || UNTITLED;
    setContent(cleanImportedHtml(bodyHtmlOf(text)), ownDocument);
    set({ filename: name, sourcePath: path, changed: false, info: info(name), error: null });
  };

  return {
    filename: initial.filename,
    sourcePath: initial.sourcePath,
    changed: false,
    info: null,
    error: null,
    busy: false,
    importPrompt: null,
    pendingPdf: null,
    draftRefused: false,
    generating: false,

    attach: (e) => {
      editor = e;
    },
    markChanged: () => {
      if (!get().changed) set({ changed: true });
      scheduleDraft();
    },
    showInfo: (text) => set({ info: text, error: null }),
    showError: (text) => set({ error: text }),

    newDocument: () => {
      setContent(EMPTY_CONTENT);
      set({ filename: UNTITLED, sourcePath: null, changed: false, info: 'Started a new document.', error: null, importPrompt: null });
    },

    open: async (path) => {
      set({ busy: true, error: null });
      try {
        const text = await readDocumentText(path, APP_ID);
        if (isLettersDocument(text)) load(text, path, (name) => `Opened ${name}.`, true);
        else set({ importPrompt: { path, name: fileNameOf(path) || UNTITLED, html: text } });
      } catch (e) {
        set({ error: openFailureMessage(fileNameOf(path) || UNTITLED, e, 'Failed to open the document.') });
      } finally {
        set({ busy: false });
      }
    },

    confirmImport: () => {
      const prompt = get().importPrompt;
      if (!prompt) return;
      set({ importPrompt: null });
      try {
        load(prompt.html, prompt.path, (name) => `Imported ${name} — formatting was simplified to what Letters supports.`, false);
      } catch (e) {
        set({ error: message(e, 'Failed to open the document.') });
      }
    },
    cancelImport: () => set({ importPrompt: null }),

    save: async (chosen) => {
      const path = chosen ?? get().sourcePath;
      if (path === null || !editor) return;
      const name = completeLetterName(fileNameOf(path));
      const target = name === fileNameOf(path) ? path : `${path}${name.slice(fileNameOf(path).length)}`;
      set({ busy: true, error: null });
      try {
        await writeDocumentText(target, letterFileText(editor.getHTML(), name), APP_ID);
        set({ filename: name, sourcePath: target, changed: false, info: `Saved ${name}.` });
        scheduleDraft();
      } catch (e) {
        set({ error: message(e, 'Save failed.') });
      } finally {
        set({ busy: false });
      }
    },

    generatePdf: async () => {
      if (!editor) return false;
      const run = ++exportRun;
      set({ busy: true, generating: true, error: null, info: 'Generating PDF…', pendingPdf: null });
      try {
        const { generateLettersPdf } = await import('./pdf/lettersPdf');
        const result = await generateLettersPdf(editor.getJSON() as JSONContent);
        if (run !== exportRun) return false;
        set({ pendingPdf: result, info: null });
        return true;
      } catch (e) {
        if (run === exportRun) set({ error: message(e, 'PDF export failed.'), info: null });
        return false;
      } finally {
        if (run === exportRun) set({ busy: false, generating: false });
      }
    },
    cancelPdf: () => {
      exportRun++;
      set({ busy: false, generating: false, info: null, pendingPdf: null });
    },

    savePdf: async (chosen) => {
      const pending = get().pendingPdf;
      if (!pending) return;
      const name = completePdfName(fileNameOf(chosen));
      const target = name === fileNameOf(chosen) ? chosen : `${chosen}.pdf`;
      set({ busy: true, error: null });
      try {
        await writeDocumentBytes(target, pending.bytes, APP_ID);
        const note = pending.unshowable.length > 0 ? ` These characters have no glyph in the PDF fonts and were left blank: ${pending.unshowable.join(' ')}` : '';
        set({ pendingPdf: null, info: `Saved ${name}.${note}` });
      } catch (e) {
        set({ error: message(e, 'Could not save the PDF.') });
      } finally {
        set({ busy: false });
      }
    },
    forgetPdf: () => set({ pendingPdf: null }),

    insertImage: async (path) => {
      if (!editor) return;
      const name = fileNameOf(path);
      set({ busy: true, error: null });
      try {
        const bytes = await readImageBytes(path);
        if (bytes.length === 0) throw new Error('The image was empty.');
        let src: string;
        try {
          src = dataUrlOf(bytes, imageMediaType(name));
        } catch {
          throw new Error('Could not read the image.');
        }
        editor.chain().focus().setImage({ src, alt: name }).run();
        set({ info: `Inserted ${name || 'image'}.` });
      } catch (e) {
        set({ error: message(e, 'Could not insert the image.') });
      } finally {
        set({ busy: false });
      }
    },
  };
});

async function readImageBytes(path: string): Promise<Uint8Array> {
  if (isNativeShell()) return fs.readFileBytes(path, APP_ID);
  const token = storedSessionToken();
  if (!token) throw new Error('Not signed in — cannot read the image.');
  const response = await fetch(`${resolveFileBaseUrl()}/api/files/download?path=${encodeURIComponent(path)}`, { headers: { authorization: `Bearer ${token}` } });
  if (!response.ok) throw new Error(`Could not load the image (${response.status}).`);
  return new Uint8Array(await response.arrayBuffer());
}

// The draft follows the content, the name and the path; a burst of changes is
// written once. A refusal (full storage) is told once, until a write succeeds.
let draftTimer: ReturnType<typeof setTimeout> | null = null;

function writeDraftNow(): void {
  draftTimer = null;
  if (!editor) return;
  const { filename, sourcePath, draftRefused } = useLettersStore.getState();
  const kept = saveDraft({ content: editor.getHTML(), filename, sourcePath });
  if (kept === !draftRefused) return;
  useLettersStore.setState(kept ? { draftRefused: false } : { draftRefused: true, error: DRAFT_REFUSED });
}

export function scheduleDraft(): void {
  if (draftTimer !== null) return;
  draftTimer = setTimeout(writeDraftNow, 150);
}

/** Writes a pending draft at once (the window is closing). */
export function flushDraft(): void {
  if (draftTimer === null) return;
  clearTimeout(draftTimer);
  writeDraftNow();
}

useLettersStore.subscribe((state, previous) => {
  if (state.filename !== previous.filename || state.sourcePath !== previous.sourcePath) scheduleDraft();
});
